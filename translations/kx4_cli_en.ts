<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kx4::cli::SearchProgress</name>
    <message>
        <source>R/W検索中: %1 bit/s (%2/%3, 残り%4)</source>
        <translation>Searching for the R/W: %1 bit/s (%2/%3, %4 left)</translation>
    </message>
</context>
<context>
    <name>kx4::cli::TerminalPrompts</name>
    <message>
        <source>エラー: </source>
        <translation>Error: </translation>
    </message>
</context>
</TS>
