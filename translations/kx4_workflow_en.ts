<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kx4::BootMenuCommands</name>
    <message>
        <source>サポートデバイス問い合わせ </source>
        <translation>Supported device inquiry </translation>
    </message>
    <message>
        <source>クロックモード問い合わせ </source>
        <translation>Clock mode inquiry </translation>
    </message>
    <message>
        <source>逓倍比問い合わせ</source>
        <translation>Multiplication ratio inquiry</translation>
    </message>
    <message>
        <source>動作周波数問い合わせ</source>
        <translation>Operating frequency inquiry</translation>
    </message>
    <message>
        <source>ユーザブート領域情報問い合わせ</source>
        <translation>User boot area information inquiry</translation>
    </message>
    <message>
        <source>ユーザ領域情報問い合わせ ユーザ領域の個数</source>
        <translation>User area information inquiry: number of user areas</translation>
    </message>
    <message>
        <source>消去ブロック情報問い合わせ</source>
        <translation>Erasure block information inquiry</translation>
    </message>
    <message>
        <source>// 書き込みサイズ問い合わせ</source>
        <translation>// Programming size inquiry</translation>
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
        <source>ブートプログラムステータス問い合わせ</source>
        <translation>Boot program status inquiry</translation>
    </message>
    <message>
        <source>ユーザブート領域サムチェック</source>
        <translation>User boot area sum check</translation>
    </message>
    <message>
        <source>ユーザ領域サムチェック</source>
        <translation>User area sum check</translation>
    </message>
    <message>
        <source>データ領域チェックサム</source>
        <translation>Data area checksum</translation>
    </message>
    <message>
        <source>デバイス選択</source>
        <translation>Device selection</translation>
    </message>
    <message>
        <source>クロックモード選択</source>
        <translation>Clock mode selection</translation>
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
        <source>ユーザブート領域ブランクチェック</source>
        <translation>User boot area blank check</translation>
    </message>
    <message>
        <source>ユーザ領域ブランクチェック</source>
        <translation>User area blank check</translation>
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
        <source>メモリリード</source>
        <translation>Memory read</translation>
    </message>
    <message>
        <source>新ビットレート選択</source>
        <translation>New bit rate selection</translation>
    </message>
    <message>
        <source>書き込み消去ステータス遷移</source>
        <translation>Program/erase status transition</translation>
    </message>
    <message>
        <source>ID コードチェック</source>
        <translation>ID code check</translation>
    </message>
    <message>
        <source>リードロックビットステータス</source>
        <translation>Read lock bit status</translation>
    </message>
</context>
<context>
    <name>kx4::BootSession</name>
    <message>
        <source>書込設定中...</source>
        <translation>Setting up...</translation>
    </message>
    <message>
        <source>書込設定   </source>
        <translation>Setup      </translation>
    </message>
    <message>
        <source>ID照合中...</source>
        <translation>Checking the ID code...</translation>
    </message>
    <message>
        <source>ID照合</source>
        <translation>ID check</translation>
    </message>
    <message>
        <source>ID照合     </source>
        <translation>ID check   </translation>
    </message>
    <message>
        <source>リード中...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>リード</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>リード     </source>
        <translation>Read       </translation>
    </message>
    <message>
        <source>イレース中...</source>
        <translation>Erasing...</translation>
    </message>
    <message>
        <source>イレース</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>イレース   </source>
        <translation>Erase      </translation>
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
        <source>ライト     </source>
        <translation>Write      </translation>
    </message>
    <message>
        <source>ベリファイ中...</source>
        <translation>Verifying...</translation>
    </message>
    <message>
        <source>ベリファイ</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>ベリファイ </source>
        <translation>Verify     </translation>
    </message>
    <message>
        <source>%1: 中断</source>
        <translation>%1: Stopped</translation>
    </message>
</context>
<context>
    <name>kx4::FirmwareAcceptance</name>
    <message>
        <source>このファイルには、R/Wに書き込むデータがありません。</source>
        <translation>This file holds no data to write to the R/W.</translation>
    </message>
    <message>
        <source>このR/Wのファームウェアではありません（プログラムモード移行コードがありません）。書き込むとR/Wを再びアップデートできなくなります。</source>
        <translation>This is not firmware for this R/W (it has no program-mode entry code). Once written, the R/W could not be updated again.</translation>
    </message>
</context>
<context>
    <name>kx4::FirmwareCopy</name>
    <message>
        <source>保存先のフォルダがありません (HOME も XDG_DATA_HOME もありません)</source>
        <translation>No folder to save to (neither HOME nor XDG_DATA_HOME is set)</translation>
    </message>
    <message>
        <source>%1: R/Wのファームウェアを最後まで読み出せていないため、ファイルにしません</source>
        <translation>%1: not written, the R/W&apos;s firmware was not read to the end</translation>
    </message>
    <message>
        <source>%1: .mot か .hex のファイル名にしてください</source>
        <translation>%1: use a file name ending in .mot or .hex</translation>
    </message>
    <message>
        <source>%1: ファイルではないため、書き込めません</source>
        <translation>%1: not a file, cannot write it</translation>
    </message>
    <message>
        <source>%1: フォルダがありません</source>
        <translation>%1: no such folder</translation>
    </message>
</context>
<context>
    <name>kx4::FlashReadCommand</name>
    <message>
        <source>読み出し中は、電源を切らないでください</source>
        <translation>Do not switch off while reading</translation>
    </message>
    <message>
        <source>読み出し開始...</source>
        <translation>Starting the read...</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しが正常に終了しました。</source>
        <translation>The firmware was read successfully.</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しが正常に終了しました</source>
        <translation>The firmware was read successfully</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しに失敗しました。</source>
        <translation>Reading the firmware failed.</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しに失敗しました</source>
        <translation>Reading the firmware failed</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しを中断しました。</source>
        <translation>Reading the firmware was stopped.</translation>
    </message>
    <message>
        <source>ファームウェアの読み出しを中断しました</source>
        <translation>Reading the firmware was stopped</translation>
    </message>
    <message>
        <source>ファイルは作成していません。</source>
        <translation>No file was written.</translation>
    </message>
    <message>
        <source>R/Wの接続、設定を確認してください。</source>
        <translation>Check the R/W&apos;s connection and settings.</translation>
    </message>
    <message>
        <source>R/Wの電源を入れ直してください。</source>
        <translation>Switch the R/W off and on again.</translation>
    </message>
    <message>
        <source>R/Wのファームウェアを読み出せません (アドレス %1)</source>
        <translation>Cannot read the R/W&apos;s firmware (address %1)</translation>
    </message>
    <message>
        <source>ファイルに書き込めません: %1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
</context>
<context>
    <name>kx4::LiveUpdateSteps</name>
    <message>
        <source>R/Wの設定のバックアップを保存できません: %1</source>
        <translation>Cannot save the backup of the R/W&apos;s settings: %1</translation>
    </message>
    <message>
        <source>書き戻されていないR/Wの設定のバックアップがあります: %1 (このアップデートで書き戻します)</source>
        <translation>A backup of the R/W&apos;s settings was not restored yet: %1 (this update restores it)</translation>
    </message>
    <message>
        <source>R/Wのファームウェアを読み出せません (アドレス %1)</source>
        <translation>Cannot read the R/W&apos;s firmware (address %1)</translation>
    </message>
    <message>
        <source>R/Wのファームウェアを保存できません: %1</source>
        <translation>Cannot save the R/W&apos;s firmware: %1</translation>
    </message>
    <message>
        <source>元のファームウェア: %1</source>
        <translation>Old firmware: %1</translation>
    </message>
    <message>
        <source>書き戻すには: ウィンドウにこのファイルをドロップして［アップデート］、またはコマンドライン: %1</source>
        <translation>To write it back: drop this file on the window and press [Update], or on the command line: %1</translation>
    </message>
    <message>
        <source>R/Wの設定のバックアップ: %1</source>
        <translation>Backup of the R/W&apos;s settings: %1</translation>
    </message>
    <message>
        <source>書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、またはコマンドライン: %1</source>
        <translation>To restore them: the window&apos;s menu [File] → [Restore settings...], or on the command line: %1</translation>
    </message>
</context>
<context>
    <name>kx4::PendingSettings</name>
    <message>
        <source>%1: 内容が壊れています</source>
        <translation>%1: the content is damaged</translation>
    </message>
    <message>
        <source>書き戻されていないR/Wの設定のバックアップを使えません: %1
設定を書き戻すまで、このR/Wのアップデートは行いません。このバックアップを使わないときは %2 を削除してください。</source>
        <translation>Cannot use the backup of the R/W&apos;s settings that was not restored: %1
This R/W is not updated until its settings are restored. To do without this backup, delete %2.</translation>
    </message>
</context>
<context>
    <name>kx4::ReaderDetection</name>
    <message>
        <source>しばらくお待ちください</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>R/Wモジュールが見つかりませんでした。</source>
        <translation>No R/W module was found.</translation>
    </message>
    <message>
        <source>R/Wの接続を確認してください。</source>
        <translation>Check the R/W&apos;s connection.</translation>
    </message>
    <message>
        <source>対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。</source>
        <translation>This R/W module is not supported. Use the tool made for your R/W.</translation>
    </message>
    <message>
        <source>再書き込みモードで、ファームのアップデートを実行します。</source>
        <translation>Updating the firmware in re-write mode.</translation>
    </message>
    <message>
        <source>デバイスサーバー（%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていません。その作業が終わってから、もう一度実行してください。</source>
        <translation>The device server (%1) is in use by another PC or tool. Nothing was sent to the R/W. Run again when that work has ended.</translation>
    </message>
    <message>
        <source>R/Wモジュールが見つかりませんでした。（%1 に接続できません: %2）</source>
        <translation>No R/W module was found. (Cannot connect to %1: %2)</translation>
    </message>
    <message>
        <source>デバイスサーバーの設定ポート（UDP %1）が応答しません。R/Wには何も送っていません。設定ポートの番号を確認してください。</source>
        <translation>The device server&apos;s configuration port (UDP %1) does not answer. Nothing was sent to the R/W. Check the configuration port number.</translation>
    </message>
</context>
<context>
    <name>kx4::SettingsBackup</name>
    <message>
        <source>設定のバックアップファイルではありません</source>
        <translation>Not a settings backup file</translation>
    </message>
    <message>
        <source>内容が壊れています</source>
        <translation>The content is damaged</translation>
    </message>
    <message>
        <source>保存先のフォルダがありません (HOME も XDG_DATA_HOME も設定されていません)</source>
        <translation>No folder to save to (neither HOME nor XDG_DATA_HOME is set)</translation>
    </message>
    <message>
        <source>EEPROMの内容が消去状態 (すべてFFFF) です</source>
        <translation>The EEPROM content is erased (all FFFF)</translation>
    </message>
    <message>
        <source>バックアップファイルを読み込めません: %1
%2</source>
        <translation>Cannot read the backup file: %1
%2</translation>
    </message>
    <message>
        <source>対応していない形式です (format %1)</source>
        <translation>Unsupported format (format %1)</translation>
    </message>
    <message>
        <source>%1 は別のデバイスサーバー (%2:%3) のR/Wの設定です。このR/Wに書き戻すときは %4 を付けてください</source>
        <translation>%1 holds the settings of a R/W at another device server (%2:%3). To restore them to this R/W, add %4</translation>
    </message>
</context>
<context>
    <name>kx4::SiteRows</name>
    <message>
        <source>R/W確認</source>
        <translation>R/W check</translation>
    </message>
    <message>
        <source>ROMデータ</source>
        <translation>ROM data</translation>
    </message>
    <message>
        <source>設定保存</source>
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
        <source>読み出し</source>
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
        <source>再起動</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>検出</source>
        <translation>Found</translation>
    </message>
    <message>
        <source>見つからない</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>対象外</source>
        <translation>Not supported</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>未実行</source>
        <translation>Not run</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>未調査</source>
        <translation>Not surveyed</translation>
    </message>
    <message>
        <source>要更新</source>
        <translation>Needs update</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>中止 (%1)</source>
        <translation>Stopped (%1)</translation>
    </message>
    <message>
        <source>調査NG</source>
        <translation>Survey NG</translation>
    </message>
    <message>
        <source> / 設定未復元</source>
        <translation> / settings not restored</translation>
    </message>
    <message>
        <source>%1 %2台</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>調査を中止しました</source>
        <translation>Survey stopped</translation>
    </message>
    <message>
        <source>調査が終わりました</source>
        <translation>Survey finished</translation>
    </message>
    <message>
        <source>更新を中止しました</source>
        <translation>Update stopped</translation>
    </message>
    <message>
        <source>更新が終わりました</source>
        <translation>Update finished</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>kx4::ToolSession</name>
    <message>
        <source>内蔵ファームウェア</source>
        <translation>built-in firmware</translation>
    </message>
    <message>
        <source>読み込みに失敗した %1</source>
        <translation>%1 (failed to load)</translation>
    </message>
    <message>
        <source>HEX: %1 バイトを書き込みました。ウィンドウの残りは前のイメージ（%2）のままです。</source>
        <translation>HEX: wrote %1 bytes. The rest of the window still holds the previous image (%2).</translation>
    </message>
</context>
<context>
    <name>kx4::UpdateAdvice</name>
    <message>
        <source>R/Wの接続、設定を確認してください。</source>
        <translation>Check the R/W&apos;s connection and settings.</translation>
    </message>
    <message>
        <source>R/Wの電源を入れ直してください。</source>
        <translation>Switch the R/W off and on again.</translation>
    </message>
    <message>
        <source>ソフトを終了し、R/Wの電源を入れ直してください。</source>
        <translation>Quit the program and switch the R/W off and on again.</translation>
    </message>
    <message>
        <source>再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。</source>
        <translation>Start the program again, tick [Re-write] and write once more.</translation>
    </message>
    <message>
        <source>再度ソフトを起動し、もう一度書き込みを行ってください。</source>
        <translation>Start the program again and write once more.</translation>
    </message>
    <message>
        <source>再書き込みするには: %1</source>
        <translation>To write again in re-write mode: %1</translation>
    </message>
    <message>
        <source>ID コード (--id-code) を確認し、もう一度書き込むには: %1</source>
        <translation>Check the ID code (--id-code); to write again: %1</translation>
    </message>
    <message>
        <source>もう一度書き込むには: %1</source>
        <translation>To write again: %1</translation>
    </message>
    <message>
        <source>R/Wの設定は書き戻されていません。メニュー［ファイル］→［設定の書き戻し...］でバックアップを書き戻してください。</source>
        <translation>The R/W&apos;s settings were not restored. Restore the backup with the menu [File] → [Restore settings...].</translation>
    </message>
    <message>
        <source>R/Wの設定は書き戻されていません。書き戻すには: %1</source>
        <translation>The R/W&apos;s settings were not restored. To restore them: %1</translation>
    </message>
</context>
<context>
    <name>kx4::UpdateSequence</name>
    <message>
        <source>ＲＯＭデータがありません。読み込んでから再実行してください</source>
        <translation>No ROM data. Load a file and run again</translation>
    </message>
    <message>
        <source>R/Wの設定のバックアップを保存できないため、アップデートを開始しません。保存先のフォルダを確認してください。</source>
        <translation>The update does not start: the backup of the R/W&apos;s settings cannot be saved. Check the folder to save to.</translation>
    </message>
    <message>
        <source>書き込み中は、電源を切らないでください</source>
        <translation>Do not switch off while writing</translation>
    </message>
    <message>
        <source>書き込み開始...</source>
        <translation>Starting the write...</translation>
    </message>
    <message>
        <source>アップデートが正常に終了しました。</source>
        <translation>The update finished successfully.</translation>
    </message>
    <message>
        <source>アップデートが正常に終了しました</source>
        <translation>The update finished successfully</translation>
    </message>
    <message>
        <source>アップデートに失敗しました。</source>
        <translation>The update failed.</translation>
    </message>
    <message>
        <source>アップデートに失敗しました</source>
        <translation>The update failed</translation>
    </message>
    <message>
        <source>元のファームウェアを保存できなかったため、イレースせずに終了します。R/Wのファームウェアは元のままです。</source>
        <translation>The old firmware could not be saved: ending without erasing. The R/W&apos;s firmware is unchanged.</translation>
    </message>
    <message>
        <source>中断したため、イレースせずに終了します。R/Wのファームウェアは元のままです。</source>
        <translation>Stopped: ending without erasing. The R/W&apos;s firmware is unchanged.</translation>
    </message>
</context>
</TS>
