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
        <translation>Settings after a write error</translation>
    </message>
    <message>
        <source>再書き込みを行う</source>
        <translation>Re-write</translation>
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
        <translation>If writing failed:
  - tick the box above
  - switch the R/W off and on again
  - write once more

If the verify failed:
  - leave the box above unticked
  - switch the R/W off and on again
  - write once more</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>KX4ファームウェアアップデートツール</source>
        <translation>KX4 Firmware Update Tool</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TConfigDlg</name>
    <message>
        <source>環境設定</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>マイコン設定</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>マイコン</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>ROMサイズ</source>
        <translation>ROM size</translation>
    </message>
    <message>
        <source>入力周波数</source>
        <translation>Input clock</translation>
    </message>
    <message>
        <source>MHz</source>
        <translation>MHz</translation>
    </message>
    <message>
        <source>逓倍比１</source>
        <translation>Multiplier 1</translation>
    </message>
    <message>
        <source>逓倍比２</source>
        <translation>Multiplier 2</translation>
    </message>
    <message>
        <source>通信スピード</source>
        <translation>Serial speed</translation>
    </message>
    <message>
        <source>リセット後の待ち時間</source>
        <translation>Wait after reset</translation>
    </message>
    <message>
        <source>プログラム設定</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>R/Wスピード</source>
        <translation>R/W speed</translation>
    </message>
    <message>
        <source>9600bps</source>
        <translation>9600bps</translation>
    </message>
    <message>
        <source>19.2kbps</source>
        <translation>19.2kbps</translation>
    </message>
    <message>
        <source>38.4kbps</source>
        <translation>38.4kbps</translation>
    </message>
    <message>
        <source>56.7kbps</source>
        <translation>56.7kbps</translation>
    </message>
    <message>
        <source>115.2kbps</source>
        <translation>115.2kbps</translation>
    </message>
    <message>
        <source>デバッグ表示</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>デバッグ用表示</source>
        <translation>Debug output</translation>
    </message>
    <message>
        <source>送信ログの表示</source>
        <translation>Show sent bytes</translation>
    </message>
    <message>
        <source>受信ログの表示</source>
        <translation>Show received bytes</translation>
    </message>
    <message>
        <source>User&#x3000;Bootモード時</source>
        <translation>In User Boot mode</translation>
    </message>
    <message>
        <source>初期化</source>
        <translation>Initialise</translation>
    </message>
    <message>
        <source>初期化（ScanMode&#x3000;N468PC）</source>
        <translation>Initialise (ScanMode N468PC)</translation>
    </message>
    <message>
        <source>書き換える前に、元のファームウェアをバックアップフォルダに保存する</source>
        <translation>Save the old firmware in the backups folder before writing</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TConfirm1Dlg</name>
    <message>
        <source>マイコンへの書き込み</source>
        <translation>Writing the MCU</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TGuage1Dlg</name>
    <message>
        <source>変換実行中</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TOptionsDlg</name>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>アップデート</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>書き換える前に、元のファームウェアをバックアップフォルダに保存する</source>
        <translation>Save the old firmware in the backups folder before writing</translation>
    </message>
    <message>
        <source>バックアップフォルダ</source>
        <translation>Backups folder</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>複数のR/W</source>
        <translation>Several R/Ws</translation>
    </message>
    <message>
        <source>同時に更新するR/Wの数</source>
        <translation>R/Ws updated at once</translation>
    </message>
    <message>
        <source>検索の待ち時間</source>
        <translation>Search time</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>表示の言語</source>
        <translation>Language of the tool</translation>
    </message>
</context>
<context>
    <name>kx4::DesktopFolderOpener</name>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>フォルダを開けませんでした。
%1</source>
        <translation>The folder could not be opened.
%1</translation>
    </message>
</context>
<context>
    <name>kx4::DesktopNetworkPanelOpener</name>
    <message>
        <source>ネットワーク接続</source>
        <translation>Network connections</translation>
    </message>
    <message>
        <source>ネットワーク設定のプログラムが見つかりませんでした。
(%1)</source>
        <translation>No network settings program was found.
(%1)</translation>
    </message>
    <message>
        <source>%1 を起動できませんでした。</source>
        <translation>%1 could not be started.</translation>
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
    <name>kx4::MainWindow</name>
    <message>
        <source>KX4 ファームウェアアップデート</source>
        <translation>KX4 Firmware Update</translation>
    </message>
    <message>
        <source>書き込みが終わるまで終了できません。</source>
        <translation>Cannot exit until the writing has finished.</translation>
    </message>
    <message>
        <source>R/Wの確認中です。確認が終わってから書き込んでください。</source>
        <translation>Checking the R/W. Write when the check has finished.</translation>
    </message>
    <message>
        <source>書き込み中は接続先を変更できません。</source>
        <translation>The target cannot be changed while writing.</translation>
    </message>
    <message>
        <source>R/Wと通信中です。終わってから接続先を変更してください。</source>
        <translation>Talking to the R/W. Change the target when it has finished.</translation>
    </message>
    <message>
        <source>書き込み中はオプションを変更できません。</source>
        <translation>The options cannot be changed while writing.</translation>
    </message>
    <message>
        <source>R/Wと通信中です。終わってからオプションを変更してください。</source>
        <translation>Talking to the R/W. Change the options when it has finished.</translation>
    </message>
    <message>
        <source>設定の書き戻し</source>
        <translation>Restore settings</translation>
    </message>
    <message>
        <source>R/Wの設定を書き戻せませんでした。

更新前の設定のバックアップ:
%1

このバックアップを今すぐR/Wに書き戻しますか？</source>
        <translation>The R/W&apos;s settings could not be written back.

Backup of the settings before the update:
%1

Write this backup into the R/W now?</translation>
    </message>
    <message>
        <source>別のデバイスサーバーのR/Wの設定です。

バックアップ:
%1

バックアップを取ったデバイスサーバー: %2
接続中のデバイスサーバー: %3

このバックアップを接続中のR/Wに書き戻しますか？</source>
        <translation>These settings are from the R/W of another device server.

Backup:
%1

Device server of the backup: %2
Device server connected now: %3

Write this backup into the connected R/W?</translation>
    </message>
    <message>
        <source>R/Wの確認</source>
        <translation>R/W check</translation>
    </message>
    <message>
        <source>ROMデータ</source>
        <translation>ROM data</translation>
    </message>
    <message>
        <source>設定のバックアップ</source>
        <translation>Settings backup</translation>
    </message>
    <message>
        <source>プログラムモード</source>
        <translation>Program mode</translation>
    </message>
    <message>
        <source>書込設定</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>ID照合</source>
        <translation>ID check</translation>
    </message>
    <message>
        <source>リード</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>イレース</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>ライト</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>ベリファイ</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>リスタート</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>接続先: %1</source>
        <translation>Target: %1</translation>
    </message>
    <message>
        <source>接続先: %1（R/Wなし）</source>
        <translation>Target: %1 (no R/W)</translation>
    </message>
    <message>
        <source>設定のバックアップ (KX4-settings_*.txt);;すべてのファイル (*)</source>
        <translation>Settings backups (KX4-settings_*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>ファームアップデート</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>ファイル関連のコマンド</source>
        <translation>File commands</translation>
    </message>
    <message>
        <source>接続先の変更...</source>
        <translation>Change target...</translation>
    </message>
    <message>
        <source>接続先の変更|別のデバイスサーバーのR/Wに接続する</source>
        <translation>Change target|Connect to the R/W of another device server</translation>
    </message>
    <message>
        <source>複数のR/Wを更新...</source>
        <translation>Update several R/Ws...</translation>
    </message>
    <message>
        <source>複数のR/Wを更新|ネットワーク上のR/Wを探して、まとめて更新する</source>
        <translation>Update several R/Ws|Find the R/Ws on the network and update them together</translation>
    </message>
    <message>
        <source>設定の書き戻し...</source>
        <translation>Restore settings...</translation>
    </message>
    <message>
        <source>設定の書き戻し|バックアップしたR/Wの設定をR/Wに書き戻す</source>
        <translation>Restore settings|Write a backup of R/W settings back into the R/W</translation>
    </message>
    <message>
        <source>オプション...</source>
        <translation>Options...</translation>
    </message>
    <message>
        <source>オプション|元のファームウェアの保存、バックアップフォルダ、複数のR/Wの更新</source>
        <translation>Options|Keeping the old firmware, backups folder, updating several R/Ws</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>終了|アプリケーションの終了</source>
        <translation>Exit|Quit the application</translation>
    </message>
    <message>
        <source>コマンド</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>ファーム(&amp;E)</source>
        <translation>Firmwar&amp;e</translation>
    </message>
    <message>
        <source>アップデート</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ヘルプトピック</source>
        <translation>Help topics</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>バージョン情報|プログラム情報，バージョン番号，著作権の表示</source>
        <translation>About|Program information, version number and copyright</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>書込</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>環境設定...</source>
        <translation>Configuration...</translation>
    </message>
</context>
<context>
    <name>kx4::MaintenanceMenu</name>
    <message>
        <source>ビットレート合わせ込み</source>
        <translation>Bit rate matching</translation>
    </message>
    <message>
        <source>問い合わせコマンド</source>
        <translation>Inquiry commands</translation>
    </message>
    <message>
        <source>サポートデバイス</source>
        <translation>Supported device</translation>
    </message>
    <message>
        <source>デバイス選択</source>
        <translation>Device selection</translation>
    </message>
    <message>
        <source>クロックモード問い合わせ</source>
        <translation>Clock mode inquiry</translation>
    </message>
    <message>
        <source>クロックモード選択</source>
        <translation>Clock mode selection</translation>
    </message>
    <message>
        <source>逓倍比問い合わせ</source>
        <translation>Multiplier inquiry</translation>
    </message>
    <message>
        <source>動作周波数問い合わせ</source>
        <translation>Operating frequency inquiry</translation>
    </message>
    <message>
        <source>ブートモード領域情報問い合わせ</source>
        <translation>Boot area information inquiry</translation>
    </message>
    <message>
        <source>ユーザ領域情報問い合わせ</source>
        <translation>User area information inquiry</translation>
    </message>
    <message>
        <source>消去ブロック情報問い合わせ</source>
        <translation>Erase block information inquiry</translation>
    </message>
    <message>
        <source>書き込みサイズ問い合わせ</source>
        <translation>Programming size inquiry</translation>
    </message>
    <message>
        <source>データ領域有無問い合わせ</source>
        <translation>Data area availability inquiry</translation>
    </message>
    <message>
        <source>データ領域情報問い合わせ</source>
        <translation>Data area information inquiry</translation>
    </message>
    <message>
        <source>新ビットレート選択</source>
        <translation>New bit rate selection</translation>
    </message>
    <message>
        <source>書き込み消去ステータス遷移</source>
        <translation>Programming/erasure state transition</translation>
    </message>
    <message>
        <source>ブートプログラムステータス問い合わせ</source>
        <translation>Boot program status inquiry</translation>
    </message>
    <message>
        <source>ID コードチェック</source>
        <translation>ID code check</translation>
    </message>
    <message>
        <source>プログラム / イレーズホストコマンド</source>
        <translation>Program / erase host commands</translation>
    </message>
    <message>
        <source>ユーザブート領域書き込み選択</source>
        <translation>User boot area programming selection</translation>
    </message>
    <message>
        <source>ユーザ領域書き込み選択</source>
        <translation>User area programming selection</translation>
    </message>
    <message>
        <source>256バイト書き込み</source>
        <translation>256-byte programming</translation>
    </message>
    <message>
        <source>消去選択</source>
        <translation>Erasure selection</translation>
    </message>
    <message>
        <source>ブロック消去</source>
        <translation>Block erasure</translation>
    </message>
    <message>
        <source>メモリリード</source>
        <translation>Memory read</translation>
    </message>
    <message>
        <source>ユーザブート領域サムチェック</source>
        <translation>User boot area checksum</translation>
    </message>
    <message>
        <source>ユーザ領域サムチェック</source>
        <translation>User area checksum</translation>
    </message>
    <message>
        <source>データ領域チェックサム</source>
        <translation>Data area checksum</translation>
    </message>
    <message>
        <source>ユーザブート領域ブランクチェック</source>
        <translation>User boot area blank check</translation>
    </message>
    <message>
        <source>ユーザ領域ブランクチェック</source>
        <translation>User area blank check</translation>
    </message>
    <message>
        <source>リードロックビットステータス</source>
        <translation>Read lock bit status</translation>
    </message>
    <message>
        <source>ロックビットプログラム</source>
        <translation>Lock bit program</translation>
    </message>
    <message>
        <source>ロックビット有効</source>
        <translation>Lock bit enable</translation>
    </message>
    <message>
        <source>ロックビット無効</source>
        <translation>Lock bit disable</translation>
    </message>
    <message>
        <source>ステータスリード</source>
        <translation>Status read</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>Version information</translation>
    </message>
    <message>
        <source>全イレーズ</source>
        <translation>Erase all</translation>
    </message>
    <message>
        <source>ステータスクリア</source>
        <translation>Status clear</translation>
    </message>
    <message>
        <source>ＩＤチェック</source>
        <translation>ID check</translation>
    </message>
    <message>
        <source>プログラムモードへ移行</source>
        <translation>Enter program mode</translation>
    </message>
    <message>
        <source>リスタート</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>CRC計算</source>
        <translation>CRC calculation</translation>
    </message>
    <message>
        <source>コマンドチェック</source>
        <translation>Command check</translation>
    </message>
    <message>
        <source>COMポートの設定...</source>
        <translation>COM port settings...</translation>
    </message>
    <message>
        <source>Romバージョン取得</source>
        <translation>Get ROM version</translation>
    </message>
    <message>
        <source>Bootモードへ</source>
        <translation>To boot mode</translation>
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
    <name>kx4::OptionsDialog</name>
    <message>
        <source>バックアップフォルダ</source>
        <translation>Backups folder</translation>
    </message>
    <message>
        <source>フォルダを作れませんでした。
%1</source>
        <translation>The folder could not be made.
%1</translation>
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
<context>
    <name>kx4::WindowPrompts</name>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
</context>
<context>
    <name>kx4::main</name>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
</context>
</TS>
