<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>DeviceServerListDialog</name>
    <message>
        <source>デバイスサーバーの検索</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>検索しています...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>選択</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NetworkSettingsDialog</name>
    <message>
        <source>ＰＣ側のＴＣＰ／ＩＰの設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ＰＣのTCP/IPの設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ネットワーク接続...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP動作モード（PC側）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>クライアント</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>サーバー</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ポート番号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接続先</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RWの通信スピード</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9600bps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>19.2kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>38.4kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>再書込み設定...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>検索...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接続</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RewriteSettingsDialog</name>
    <message>
        <source>書き込みエラー時の設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>再書き込みを行う</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>書き込みに失敗した場合
&#x3000;・上のチェックボックスにチェックをいれる
&#x3000;・R/Wの電源を入れ直す
&#x3000;・再度書き込みを行う

ベリファイに失敗した場合
&#x3000;・上のチェックボックスにチェックをいれない
&#x3000;・R/Wの電源を入れ直す
&#x3000;・再度書き込みを行う</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KX4ファームウェアアップデートツール</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TConfigDlg</name>
    <message>
        <source>環境設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>マイコン設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>マイコン</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROMサイズ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>入力周波数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>逓倍比１</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>逓倍比２</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通信スピード</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>リセット後の待ち時間</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>プログラム設定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R/Wスピード</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9600bps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>19.2kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>38.4kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>56.7kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>115.2kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>デバッグ表示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>デバッグ用表示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>送信ログの表示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>受信ログの表示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User&#x3000;Bootモード時</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>初期化</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>初期化（ScanMode&#x3000;N468PC）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>書き換える前に、元のファームウェアをバックアップフォルダに保存する</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TConfirm1Dlg</name>
    <message>
        <source>マイコンへの書き込み</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>確認</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TGuage1Dlg</name>
    <message>
        <source>変換実行中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TOptionsDlg</name>
    <message>
        <source>オプション</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>アップデート</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>書き換える前に、元のファームウェアをバックアップフォルダに保存する</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>バックアップフォルダ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参照...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>開く</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>複数のR/W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同時に更新するR/Wの数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>検索の待ち時間</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
