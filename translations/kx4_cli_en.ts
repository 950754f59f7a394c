<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kx4::cli::TerminalPrompts</name>
    <message>
        <source>エラー: </source>
        <translation>Error: </translation>
    </message>
</context>
</TS>
