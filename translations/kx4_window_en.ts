<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>DeviceServerListDialog</name>
    <message>
        <source>デバイスサーバーの検索</source>
        <translation>Find device servers</translation>
    </message>
    <message>
        <source>検索しています...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>選択</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>NetworkSettingsDialog</name>
    <message>
        <source>ＰＣ側のＴＣＰ／ＩＰの設定</source>
        <translation>PC TCP/IP settings</translation>
    </message>
    <message>
        <source>ＰＣのTCP/IPの設定</source>
        <translation>PC TCP/IP settings</translation>
    </message>
    <message>
        <source>ネットワーク接続...</source>
        <translation>Network connections...</translation>
    </message>
    <message>
        <source>TCP/IP動作モード（PC側）</source>
        <translation>TCP/IP mode (PC side)</translation>
    </message>
    <message>
        <source>クライアント</source>
        <translation>Client</translation>
    </message>
    <message>
        <source>サーバー</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>ポート番号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>接続先</source>
        <translation>Connect to</translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>RWの通信スピード</source>
        <translation>R/W serial speed</translation>
    </message>
    <message>
        <source>再書込み設定...</source>
        <translation>Re-write settings...</translation>
    </message>
    <message>
        <source>検索...</source>
        <translation>Search...</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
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
        <translation type="unfinished">Cancel</translation>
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
        <translation type="unfinished">Cancel</translation>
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
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>kx4::DeviceServerListDialog</name>
    <message>
        <source>デバイスサーバーの検索</source>
        <translation>Find device servers</translation>
    </message>
    <message>
        <source>検索しています...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>%1 台のデバイスサーバーが見つかりました。接続先を選んでください。</source>
        <translation>Device servers found: %1. Choose the one to connect to.</translation>
    </message>
    <message>
        <source>デバイスサーバーが見つかりませんでした。</source>
        <translation>No device server found.</translation>
    </message>
</context>
<context>
    <name>kx4::NetworkSettingsDialog</name>
    <message>
        <source>ＰＣ側のＴＣＰ／ＩＰの設定</source>
        <translation>PC TCP/IP settings</translation>
    </message>
    <message>
        <source>ＰＣ側のＴＣＰ／ＩＰの設定（再書込みモード）</source>
        <translation>PC TCP/IP settings (re-write mode)</translation>
    </message>
</context>
<context>
    <name>kx4::Scenes</name>
    <message>
        <source>書込設定   </source>
        <translation>Setup      </translation>
    </message>
    <message>
        <source>ID照合     </source>
        <translation>ID check   </translation>
    </message>
    <message>
        <source>イレース   </source>
        <translation>Erase      </translation>
    </message>
    <message>
        <source>ライト     </source>
        <translation>Write      </translation>
    </message>
    <message>
        <source>ベリファイ </source>
        <translation>Verify     </translation>
    </message>
    <message>
        <source>書き込み中は、電源を切らないでください</source>
        <translation>Do not switch off while writing</translation>
    </message>
    <message>
        <source>ライト中...</source>
        <translation>Writing...</translation>
    </message>
    <message>
        <source>ライト</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>アップデートが正常に終了しました</source>
        <translation>The update finished successfully</translation>
    </message>
    <message>
        <source>アップデートに失敗しました</source>
        <translation>The update failed</translation>
    </message>
    <message>
        <source>アップデートが正常に終了しました。</source>
        <translation>The update finished successfully.</translation>
    </message>
    <message>
        <source>アップデートに失敗しました。</source>
        <translation>The update failed.</translation>
    </message>
    <message>
        <source>しばらくお待ちください</source>
        <translation>Please wait</translation>
    </message>
</context>
<context>
    <name>kx4::SiteDialog</name>
    <message>
        <source>範囲が正しくありません (例: 192.168.0.1-50, 192.168.0.0/24)。</source>
        <translation>The range is not valid (e.g. 192.168.0.1-50, 192.168.0.0/24).</translation>
    </message>
    <message>
        <source>範囲が広すぎます (最大 /%1)。</source>
        <translation>The range is too large (at most /%1).</translation>
    </message>
    <message>
        <source>この範囲には問い合わせできません。</source>
        <translation>This range cannot be queried.</translation>
    </message>
    <message>
        <source>複数のR/Wを更新</source>
        <translation>Update several R/Ws</translation>
    </message>
    <message>
        <source>検索先:</source>
        <translation>Search on:</translation>
    </message>
    <message>
        <source>または範囲:</source>
        <translation>or range:</translation>
    </message>
    <message>
        <source>ポート:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>調査</source>
        <translation>Survey</translation>
    </message>
    <message>
        <source>書き込むバージョン:</source>
        <translation>Version to write:</translation>
    </message>
    <message>
        <source>このバージョンでないR/Wにチェックを付けます</source>
        <translation>Ticks the R/Ws that do not run this version</translation>
    </message>
    <message>
        <source>アドレス</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>DSファーム</source>
        <translation>DS firmware</translation>
    </message>
    <message>
        <source>ROMバージョン</source>
        <translation>ROM version</translation>
    </message>
    <message>
        <source>機種</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>対処</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>選択したR/Wを更新</source>
        <translation>Update ticked R/Ws</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>実行中です。終わるまでお待ちください。</source>
        <translation>Running. Please wait until it has finished.</translation>
    </message>
    <message>
        <source>NGのR/Wは電源を入れ直してから「再書き込み」を押してください。</source>
        <translation>For an NG R/W, switch its power off and on, then press &quot;Write again&quot;.</translation>
    </message>
    <message>
        <source>レポート: %1</source>
        <translation>Report: %1</translation>
    </message>
    <message>
        <source>R/Wの更新中は閉じられません。「中止」を押すと、書き込み中のR/Wが終わってから止まります。</source>
        <translation>Cannot close while R/Ws are being updated. &quot;Stop&quot; stops once the R/Ws being written have finished.</translation>
    </message>
    <message>
        <source>再書き込み</source>
        <translation>Write again</translation>
    </message>
    <message>
        <source>設定の書き戻し</source>
        <translation>Restore settings</translation>
    </message>
    <message>
        <source>ログ</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>検索先のネットワークがありません。範囲を入力してください。</source>
        <translation>No network to search. Enter a range.</translation>
    </message>
    <message>
        <source>検索中...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>検索できませんでした (UDPポートを開けません)。</source>
        <translation>Cannot search (the UDP port cannot be opened).</translation>
    </message>
    <message>
        <source>デバイスサーバーが見つかりませんでした。</source>
        <translation>No device server found.</translation>
    </message>
    <message>
        <source>%1台のデバイスサーバーが見つかりました。</source>
        <translation>Device servers found: %1.</translation>
    </message>
    <message>
        <source>更新するR/Wにチェックを付けてください。</source>
        <translation>Tick the R/Ws to update.</translation>
    </message>
    <message>
        <source>中止します。書き込み中のR/Wが終わるまでお待ちください。</source>
        <translation>Stopping. Please wait until the R/Ws being written have finished.</translation>
    </message>
    <message>
        <source>書き込むファームウェアがありません。ファームウェアのファイルを読み込んでください。</source>
        <translation>No firmware to write. Load a firmware file.</translation>
    </message>
    <message>
        <source>ファームウェアを書き出せません: %1</source>
        <translation>Cannot write the firmware file: %1</translation>
    </message>
    <message>
        <source>記録用のフォルダを作れません: %1</source>
        <translation>Cannot create the log folder: %1</translation>
    </message>
    <message>
        <source>調査中...</source>
        <translation>Surveying...</translation>
    </message>
    <message>
        <source>更新中...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>レポートを書けません: %1</source>
        <translation>Cannot write the report: %1</translation>
    </message>
    <message>
        <source>設定を書き戻しました。</source>
        <translation>Settings restored.</translation>
    </message>
    <message>
        <source>設定の書き戻しに失敗しました。ログを確認してください。</source>
        <translation>Restoring the settings failed. Check the log.</translation>
    </message>
    <message>
        <source>設定の書き戻しを始められません: %1</source>
        <translation>Cannot start restoring the settings: %1</translation>
    </message>
    <message>
        <source>設定を書き戻しています...</source>
        <translation>Restoring the settings...</translation>
    </message>
    <message>
        <source>ログ - %1</source>
        <translation>Log - %1</translation>
    </message>
    <message>
        <source>ログを開けません: %1</source>
        <translation>Cannot open the log: %1</translation>
    </message>
</context>
</TS>
