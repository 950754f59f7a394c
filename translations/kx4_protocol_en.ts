<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kx4::BootProtocol</name>
    <message>
        <source>エラーコード: %1</source>
        <translation>Error code: %1</translation>
    </message>
</context>
<context>
    <name>kx4::BootReplyLines</name>
    <message>
        <source>デバイス数: %1</source>
        <translation>Devices: %1</translation>
    </message>
    <message>
        <source>文字数: %1</source>
        <translation>Characters: %1</translation>
    </message>
    <message>
        <source>デバイスコード: %1</source>
        <translation>Device code: %1</translation>
    </message>
    <message>
        <source>品名: %1</source>
        <translation>Product name: %1</translation>
    </message>
    <message>
        <source>クロックモード: %1</source>
        <translation>Clock mode: %1</translation>
    </message>
    <message>
        <source>クロック数: %1</source>
        <translation>Clocks: %1</translation>
    </message>
    <message>
        <source>逓倍比種類: %1</source>
        <translation>Multiplication ratios: %1</translation>
    </message>
    <message>
        <source>逓倍比: %1</source>
        <translation>Multiplication ratio: %1</translation>
    </message>
    <message>
        <source>最小周波数: %1</source>
        <translation>Minimum frequency: %1</translation>
    </message>
    <message>
        <source>最大周波数: %1</source>
        <translation>Maximum frequency: %1</translation>
    </message>
    <message>
        <source>領域数: %1</source>
        <translation>Areas: %1</translation>
    </message>
    <message>
        <source>領域先頭アドレス: 0x%1</source>
        <translation>Area start address: 0x%1</translation>
    </message>
    <message>
        <source>領域最終アドレス: 0x%1</source>
        <translation>Area end address: 0x%1</translation>
    </message>
    <message>
        <source>書き込みサイズ: %1</source>
        <translation>Programming size: %1</translation>
    </message>
    <message>
        <source>データ領域あり</source>
        <translation>Data area present</translation>
    </message>
    <message>
        <source>データ領域なし</source>
        <translation>No data area</translation>
    </message>
    <message>
        <source>データ領域先頭アドレス: 0x%1</source>
        <translation>Data area start address: 0x%1</translation>
    </message>
    <message>
        <source>データ領域最終アドレス: 0x%1</source>
        <translation>Data area end address: 0x%1</translation>
    </message>
    <message>
        <source>ステータス: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>エラー: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>サムチェック: 0x%1</source>
        <translation>Checksum: 0x%1</translation>
    </message>
    <message>
        <source>アンロック状態</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>ロック状態</source>
        <translation>Locked</translation>
    </message>
</context>
<context>
    <name>kx4::BootSetup</name>
    <message>
        <source>NG: ビットレート合わせ込み</source>
        <translation>NG: Bit rate matching</translation>
    </message>
    <message>
        <source>NG: デバイス選択</source>
        <translation>NG: Device selection</translation>
    </message>
    <message>
        <source>NG: クロックモード選択</source>
        <translation>NG: Clock mode selection</translation>
    </message>
    <message>
        <source>NG: 新ビットレート選択</source>
        <translation>NG: New bit rate selection</translation>
    </message>
    <message>
        <source>逓倍比１ :%1</source>
        <translation>Multiplication ratio 1 :%1</translation>
    </message>
    <message>
        <source>逓倍比２ :%1</source>
        <translation>Multiplication ratio 2 :%1</translation>
    </message>
    <message>
        <source>NG: ID コードチェック</source>
        <translation>NG: ID code check</translation>
    </message>
</context>
<context>
    <name>kx4::BootTexts</name>
    <message>
        <source>エラーなし</source>
        <translation>No error</translation>
    </message>
    <message>
        <source>サムチェックエラー</source>
        <translation>Checksum error</translation>
    </message>
    <message>
        <source>デバイスコード不一致エラー</source>
        <translation>Device code mismatch error</translation>
    </message>
    <message>
        <source>クロックモード不一致エラー</source>
        <translation>Clock mode mismatch error</translation>
    </message>
    <message>
        <source>ビットレート選択不可エラー</source>
        <translation>Bit rate not selectable error</translation>
    </message>
    <message>
        <source>入力周波数エラー</source>
        <translation>Input frequency error</translation>
    </message>
    <message>
        <source>逓倍比エラー</source>
        <translation>Multiplication ratio error</translation>
    </message>
    <message>
        <source>動作周波数エラー</source>
        <translation>Operating frequency error</translation>
    </message>
    <message>
        <source>ブロック番号エラー</source>
        <translation>Block number error</translation>
    </message>
    <message>
        <source>アドレスエラー</source>
        <translation>Address error</translation>
    </message>
    <message>
        <source>データ長エラー</source>
        <translation>Data length error</translation>
    </message>
    <message>
        <source>消去エラー</source>
        <translation>Erase error</translation>
    </message>
    <message>
        <source>未消去エラー</source>
        <translation>Not erased error</translation>
    </message>
    <message>
        <source>書き込みエラー</source>
        <translation>Programming error</translation>
    </message>
    <message>
        <source>選択処理エラー</source>
        <translation>Selection error</translation>
    </message>
    <message>
        <source>コマンドエラー</source>
        <translation>Command error</translation>
    </message>
    <message>
        <source>ビットレート合わせ込み確認エラー</source>
        <translation>Bit rate matching confirmation error</translation>
    </message>
    <message>
        <source>デバイス選択待ち</source>
        <translation>Waiting for device selection</translation>
    </message>
    <message>
        <source>クロックモード選択待ち</source>
        <translation>Waiting for clock mode selection</translation>
    </message>
    <message>
        <source>ビットレート選択待ち</source>
        <translation>Waiting for bit rate selection</translation>
    </message>
    <message>
        <source>書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）</source>
        <translation>Waiting to change to waiting for a program/erase host command (bit rate selected)</translation>
    </message>
    <message>
        <source>ユーザ領域の消去中/ユーザブート領域の消去中</source>
        <translation>Erasing user area/erasing user boot area</translation>
    </message>
    <message>
        <source>書き込み消去ホストコマンド待ち</source>
        <translation>Waiting for a program/erase host command</translation>
    </message>
    <message>
        <source>書き込みデータ受信待ち</source>
        <translation>Waiting for programming data</translation>
    </message>
    <message>
        <source>消去ブロック指定待ち</source>
        <translation>Waiting for the erase block number</translation>
    </message>
</context>
<context>
    <name>kx4::DeviceServerSpeedControl</name>
    <message>
        <source>UDPポート%1は他のプログラムが使用中のため、空いているポートから通信します。</source>
        <translation>UDP port %1 is in use by another program; using a free port instead.</translation>
    </message>
</context>
<context>
    <name>kx4::FirmwareFileLoader</name>
    <message>
        <source>データが、範囲外です！！</source>
        <translation>Data is out of range!</translation>
    </message>
    <message>
        <source>プログラムデータ読み込み終了[%1Bytes]</source>
        <translation>Program data loaded [%1Bytes]</translation>
    </message>
</context>
<context>
    <name>kx4::FirmwareFileWriter</name>
    <message>
        <source>%1: .mot か .hex のファイル名にしてください</source>
        <translation>%1: use a file name ending in .mot or .hex</translation>
    </message>
</context>
<context>
    <name>kx4::FlashOperations</name>
    <message>
        <source>NG: 消去選択</source>
        <translation>NG: Erase selection</translation>
    </message>
    <message>
        <source>OK: 消去</source>
        <translation>OK: Erase</translation>
    </message>
    <message>
        <source>NG: 消去</source>
        <translation>NG: Erase</translation>
    </message>
    <message>
        <source>%1Erase 失敗 : 0x%2</source>
        <translation>%1Erase failed : 0x%2</translation>
    </message>
    <message>
        <source>%1Erase 失敗</source>
        <translation>%1Erase failed</translation>
    </message>
    <message>
        <source>%1Erase 成功</source>
        <translation>%1Erase done</translation>
    </message>
    <message>
        <source>NG: ユーザ領域書き込み選択</source>
        <translation>NG: User area programming selection</translation>
    </message>
    <message>
        <source>Write 失敗</source>
        <translation>Write failed</translation>
    </message>
    <message>
        <source>Read 失敗</source>
        <translation>Read failed</translation>
    </message>
</context>
<context>
    <name>kx4::FolderHandle</name>
    <message>
        <source>フォルダがありません</source>
        <translation>No folder given</translation>
    </message>
    <message>
        <source>%1: フォルダを作れません</source>
        <translation>%1: cannot create the folder</translation>
    </message>
    <message>
        <source>%1: シンボリックリンクのフォルダには書き込みません</source>
        <translation>%1: will not write into a folder that is a symbolic link</translation>
    </message>
    <message>
        <source>%1: 書き込めません (%2)</source>
        <translation>%1: cannot write (%2)</translation>
    </message>
</context>
<context>
    <name>kx4::NewFile</name>
    <message>
        <source>既にあります</source>
        <translation>already exists</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>kx4::RwCommands</name>
    <message>
        <source>ＲＯＭのバージョン情報</source>
        <translation>ROM version information</translation>
    </message>
    <message>
        <source>機種名（ModelName）の取得</source>
        <translation>Getting the model name (ModelName)</translation>
    </message>
</context>
<context>
    <name>kx4::TFlashWrRXCont</name>
    <message>
        <source>ソケット処理中...</source>
        <translation>Socket busy...</translation>
    </message>
</context>
<context>
    <name>kx4::TXPortUDP</name>
    <message>
        <source>接続エラー</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>切断エラー</source>
        <translation>Disconnection error</translation>
    </message>
    <message>
        <source>レスポンス待ち&#x3000;タイムオーバー</source>
        <translation>Timed out waiting for a response</translation>
    </message>
</context>
<context>
    <name>kx4::TextLines</name>
    <message>
        <source>ファイルを読み込めません: %1
%2</source>
        <translation>Cannot read the file: %1
%2</translation>
    </message>
</context>
</TS>
