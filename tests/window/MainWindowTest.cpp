// The main window as the operator meets it: its controls, menus and shortcuts, and
// whole updates against the simulated device over loopback, offscreen.
#include "MainWindow.h"
#include "ModalDriver.h"
#include "RecordText.h"
#include "Timing.h"
#include "ToolSession.h"
#include "WindowTestRig.h"

#include <kx4sim/SimulatedDevice.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kx4 {
namespace {

// The window caption after its first show. StartWindow waits for this text as the sign that the
// first show has run.
const QString kCaption = QStringLiteral("KX4 ファームウェアアップデート for KX4X-N468");
// The two advice lines that close the log of an NG update, after the failure line and a blank
// line.
const QString kAdvicePower = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kAdviceAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");

// What the progress dialog showed when it went away.
class ProgressDialogWatch : public QObject {
public:
    // Installed on the application, the filter sees the events of every object, so it catches the
    // progress dialog wherever it is created. The destructor removes it so later tests do not see
    // a stale filter.
    ProgressDialogWatch() { qApp->installEventFilter(this); }
    ~ProgressDialogWatch() override { qApp->removeEventFilter(this); }
    ProgressDialogWatch(const ProgressDialogWatch&) = delete;
    ProgressDialogWatch& operator=(const ProgressDialogWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The readings are taken on Hide because the dialog is released soon after, so this is the
        // last moment its verdict text, colour and size can be read. Counting hides lets a test
        // wait for the end of its first or second update.
        if (event->type() == QEvent::Hide && watched->objectName() == QStringLiteral("TConfirm1Dlg")) {
            auto* dialog = qobject_cast<QWidget*>(watched);
            auto* main = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
            auto* top = dialog->findChild<QLabel*>(QStringLiteral("Label2"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"));
            mainText = main->text();
            mainColour = main->palette().color(QPalette::WindowText);
            mainPoints = main->font().pointSize();
            topText = top->text();
            okEnabled = ok->isEnabled();
            dialogEnabled = dialog->isEnabled();
            ++hidden;
        }
        // Returning false lets the event reach the dialog unchanged.
        return false;
    }

    int hidden = 0;
    QString mainText;
    QString topText;
    QColor mainColour;
    int mainPoints = 0;
    bool okEnabled = false;
    bool dialogEnabled = false;
};

// The device server confirmed without a dialog.
TargetQuestion FixedTarget(const QString& host, int port)
{
    // Answers every target question at once with a client target at the given host and port, and
    // passes the caller's rewrite flag back unchanged.
    return [host, port](const tagTCPIPPara&, bool rewrite) {
        return std::optional<ConfirmedTarget>({.target = ClientTargetAt(host, port), .rewrite = rewrite});
    };
}

// The window composed with a fixed detection target (as the command line does) and
// no busy notices, its sounds recorded; the simulated device on its own thread.
class MainWindowTest : public ::testing::Test {
protected:
    void StartWindow(bool startupCheck, int udpPort = 0, const QString& host = QStringLiteral("127.0.0.2"),
                     int tcpPort = 1)
    {
        AppSettings settings;
        settings.network.udpPort = static_cast<std::uint16_t>(udpPort);
        settings.run.ResWaitTime = 20;
        MainWindowOptions options;
        options.settings = settings;
        options.askTarget = FixedTarget(host, tcpPort);
        options.detection = &noNotices;
        options.sound = &sound;
        options.startupCheck = startupCheck;
        window = std::make_unique<MainWindow>(options);
        window->show();
        ASSERT_TRUE(test::WaitFor([&] { return window->windowTitle() == kCaption && !window->Session().Busy(); }));
    }

    // The device, then the window, which finds the R/W at its first show.
    void StartWithDevice(const kx4sim::DeviceConfig& config)
    {
        // The device is created and started before the window, because the window searches for the
        // R/W at its first show. StartWindow is given the device's own ports and address and runs
        // the start-up check.
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        StartWindow(true, device->udpPort(), config.address.toString(), device->tcpPort());
        // ReaderFound is 1 only when detection found the R/W. The log lines printed on failure
        // show how far the search got.
        ASSERT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
    }

    template <typename T>
    T* Find(const char* name) const
    {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT cannot be used in a function that
        // returns a value. Callers that dereference the result check it again.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QToolButton* WriteButton() const { return Find<QToolButton>("TB_Write"); }
    QMenu* FarmMenu() const { return Find<QMenu>("MnFarm"); }

    void PressKey(int key)
    {
        // Key clicks act on the active window. Activating and waiting first makes sure the
        // shortcut reaches the main window and not another top-level window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
    }

    // Compares the simulated device's flash with the image that the session writes.
    bool FlashEqualsImage() const { return test::FlashEquals(*device, window->Session().Image().Bytes()); }

    // Declared first, so the fast timing table is in force from before the device and window exist
    // until after they are destroyed.
    ScopedTiming timing{FastTiming()};
    test::RecordingSound sound;
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the window
    DetectionView noNotices;
    // Declared last, so it is destroyed first, before the device and the noNotices view it refers
    // to.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ControlsMenusAndHintsAsTheOperatorFindsThem)
{
    // No start-up check and no device: only the static shape of the window is checked.
    StartWindow(false);
    EXPECT_EQ(window->objectName(), QStringLiteral("TVADivaAppForm"));
    EXPECT_EQ(window->windowTitle(), kCaption) << "the suffix once, at the first show";
    // Hiding and showing the window again must not append the caption suffix a second time.
    window->hide();
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), kCaption);

    for (const char* name : {"STTitle", "STAddr"}) {
        Find<QLabel>(name);
    }
    EXPECT_FALSE(Find<QLabel>("STAddr")->isVisible());
    EXPECT_EQ(Find<QProgressBar>("CGauge1")->value(), 0);
    EXPECT_EQ(Find<QLabel>("STTitle")->font().family(), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(Find<QLabel>("STTitle")->font().pixelSize(), 24);
    EXPECT_TRUE(Find<QPlainTextEdit>("SPTMemo")->isReadOnly());
    // The MnCmd and MnConfig menus are hidden, yet their actions exist and work; later tests
    // trigger them directly.
    EXPECT_FALSE(Find<QMenu>("MnCmd")->menuAction()->isVisible());
    EXPECT_FALSE(Find<QMenu>("MnConfig")->menuAction()->isVisible());
    EXPECT_TRUE(FarmMenu()->menuAction()->isVisible());

    struct ActionCase {
        const char* name;
        const char* text;
        QKeySequence shortcut;
        const char* tip;
        const char* status;
    };
    // A row with a null tip skips the tip and status-tip checks and compares only the text and
    // shortcut.
    const ActionCase actions[] = {
        {"N2", "アップデート", QKeySequence(Qt::CTRL | Qt::Key_U), "ファームアップデート", "ファームアップデート"},
        {"MnClear", "クリア", QKeySequence(Qt::Key_F4), nullptr, nullptr},
        {"MnProgram", "書込", QKeySequence(Qt::Key_F9), nullptr, nullptr},
        {"FileExitItem", "終了(&X)", QKeySequence(), "終了", "アプリケーションの終了"},
        {"MnRestoreSettings", "設定の書き戻し...", QKeySequence(), "設定の書き戻し",
         "バックアップしたR/Wの設定をR/Wに書き戻す"},
        {"HelpAboutItem", "バージョン情報(&A)...", QKeySequence(), "バージョン情報",
         "プログラム情報，バージョン番号，著作権の表示"},
        {"TB_Write", "ファームアップデート", QKeySequence(), "ファームアップデート", "ファームアップデート"},
    };
    for (const ActionCase& c : actions) {
        SCOPED_TRACE(c.name);
        auto* action = Find<QAction>(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(action->shortcut(), c.shortcut);
        if (c.tip != nullptr) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.tip));
            EXPECT_EQ(action->statusTip(), QString::fromUtf8(c.status));
        }
    }
    EXPECT_EQ(Find<QMenu>("File1")->menuAction()->statusTip(), QStringLiteral("ファイル関連のコマンド"));
    // A settings write-back cut short can be done again from a menu the operator sees.
    EXPECT_TRUE(Find<QMenu>("File1")->actions().contains(Find<QAction>("MnRestoreSettings")));
    EXPECT_TRUE(Find<QAction>("MnRestoreSettings")->isVisible());
    EXPECT_EQ(Find<QMenu>("Help1")->menuAction()->statusTip(), QStringLiteral("ヘルプトピック"));
    // Every boot-mode item of the hidden command menu, and the settings menu's.
    for (const char* name : {"MnBitRate",
                             "MnSupportDevice",
                             "MnDeviceSelect",
                             "MnClockInfo",
                             "MnSelectClockMode",
                             "MnTeibaiInfo",
                             "MnGetClockInfo",
                             "MnBootAreaInfo",
                             "MnUserAreaInfo",
                             "MnEraseBlockInfo",
                             "MnWriteSizeinfo",
                             "MnDataAreaChk",
                             "MnDataAreaInfo",
                             "MnSelectBitRate",
                             "MnEraseStatusSet",
                             "MnBootProgInfo",
                             "MnRX210_IDCheck",
                             "MnSelUserBootArea",
                             "MnSelUSerArea",
                             "MnWrite256Bytes",
                             "MnSelErase",
                             "MnBlockErase",
                             "MnMemRead",
                             "MnUserBootSumCheck",
                             "MnUserAreaSumCheck",
                             "MnDataSumCheck",
                             "MnUserBootBlankCheck",
                             "MnUserAreaBlankCheck",
                             "MnReadLockBitStatus",
                             "MnProgLockBit",
                             "MnEnLockBit",
                             "MnDisaLockBit",
                             "MnReadSts",
                             "MnVer1",
                             "MnErase",
                             "MnClrSts",
                             "MnIDCheck",
                             "MnSetProgMode",
                             "MnSetReStart",
                             "MnCRC1",
                             "MnCmdCheck",
                             "MnSetConfig",
                             "MnSetCOMPort",
                             "Open1",
                             "Clsoe1",
                             "Rom1",
                             "Boot1"}) {
        // Find reports a missing action through its own EXPECT; nothing more is checked for these.
        Find<QAction>(name);
    }
}

// The pane holds 1000 lines. Adding the 1001st clears it and leaves that line alone.
TEST_F(MainWindowTest, F4ClearsThePaneAtOnceAndThePaneClearsAtTheThousandAndFirstLine)
{
    StartWindow(false);
    for (int i = 0; i < 1000; ++i) {
        window->Session().Log().AddLog(QStringLiteral("line %1").arg(i), true);
    }
    EXPECT_EQ(window->LogLines().size(), 1000);
    window->Session().Log().AddLog(QStringLiteral("the 1001st"), true);
    EXPECT_EQ(window->LogLines(), QStringList{QStringLiteral("the 1001st")});

    window->Session().Log().AddLog(QStringLiteral("more"), true);
    // F4 is sent as a key to the activated window, so the shortcut path is tested rather than a
    // direct call to the clear handler.
    PressKey(Qt::Key_F4);
    EXPECT_TRUE(window->LogLines().isEmpty());
    EXPECT_TRUE(Find<QPlainTextEdit>("SPTMemo")->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, HiddenSettingsMenuCommandsReachTheSession)
{
    StartWindow(false);  // no R/W: the link is closed
    // With no answer, Rom1 writes nothing. Clsoe1, Boot1 and MnSelErase each write one line,
    // compared in that order below.
    Find<QAction>("Rom1")->trigger();
    EXPECT_TRUE(window->LogLines().isEmpty()) << "no answer, nothing written";
    Find<QAction>("Clsoe1")->trigger();
    Find<QAction>("Boot1")->trigger();
    Find<QAction>("MnSelErase")->trigger();  // the hidden command menu's items reach their handlers too
    EXPECT_EQ(window->LogLines(), (QStringList{"Clse COM Port", "SetProgMode :  : NG", "NG: 消去選択"}));

    // The environment settings: RX630 chosen and confirmed reaches the controller.
    test::WhenModalShown(QStringLiteral("TConfigDlg"), [](QWidget* dialog) {
        auto* cpu = dialog->findChild<QComboBox*>(QStringLiteral("CBSelCPU"));
        ASSERT_NE(cpu, nullptr);
        // Index 0 of CBSelCPU is RX630. The checks below show it stored as fCPUType 6 and reported
        // by the image as device code "7505".
        cpu->setCurrentIndex(0);
        test::ClickButton(dialog, QStringLiteral("OK"));
    });
    // The handler is armed before the trigger, because triggering runs the dialog's exec()
    // synchronously and only returns once OK has closed it.
    Find<QAction>("MnSetConfig")->trigger();
    EXPECT_EQ(window->Session().Settings().mcu.fCPUType, 6);
    EXPECT_EQ(window->Session().Image().DeviceCode(), "7505");
    EXPECT_TRUE(window->Session().Image().ImageLoaded()) << "the image stays";
}

// Each item of the hidden command menu runs the command it names: with no R/W on the
// link every command fails and writes its own NG line; the items without an
// operation write nothing, and the command check runs its batch in order.
TEST_F(MainWindowTest, EveryHiddenCommandMenuItemRunsItsCommand)
{
    // Over forty items run one after another, and most wait for a reply that never comes. The two
    // reply waits are set to 20 ms so the test stays short.
    TimingTable quick = FastTiming();
    quick.bootReply = Millis{20};
    quick.memReadReply = Millis{20};
    const ScopedTiming shortWaits(quick);
    StartWindow(false);
    struct ItemCase {
        const char* item;
        QStringList lines;
    };
    // The batch MnCmdCheck runs, in its order, each command failing with its own NG line. Some
    // texts end in a space, which the comparison requires exactly.
    const QStringList batch{"NG: サポートデバイス問い合わせ ",
                            "NG: デバイス選択",
                            "NG: クロックモード問い合わせ ",
                            "NG: クロックモード選択",
                            "NG: 逓倍比問い合わせ",
                            "NG: 動作周波数問い合わせ",
                            "NG: 新ビットレート選択",
                            "NG: ユーザブート領域情報問い合わせ",
                            "NG: ユーザ領域情報問い合わせ ユーザ領域の個数",
                            "NG: データ領域有無問い合わせ",
                            "NG: データ領域情報問い合わせ",
                            "NG: 消去ブロック情報問い合わせ",
                            "NG: // 書き込みサイズ問い合わせ",
                            "NG: 書き込み消去ステータス遷移"};
    const ItemCase cases[] = {
        {"MnBitRate", {}},
        {"MnSupportDevice", {"NG: サポートデバイス問い合わせ "}},
        {"MnDeviceSelect", {"NG: デバイス選択"}},
        {"MnClockInfo", {"NG: クロックモード問い合わせ "}},
        {"MnSelectClockMode", {"NG: クロックモード選択"}},
        {"MnTeibaiInfo", {"NG: 逓倍比問い合わせ"}},
        {"MnGetClockInfo", {"NG: 動作周波数問い合わせ"}},
        {"MnBootAreaInfo", {"NG: ユーザブート領域情報問い合わせ"}},
        {"MnUserAreaInfo", {"NG: ユーザ領域情報問い合わせ ユーザ領域の個数"}},
        {"MnEraseBlockInfo", {"NG: 消去ブロック情報問い合わせ"}},
        {"MnWriteSizeinfo", {"NG: // 書き込みサイズ問い合わせ"}},
        {"MnDataAreaChk", {"NG: データ領域有無問い合わせ"}},
        {"MnDataAreaInfo", {"NG: データ領域情報問い合わせ"}},
        {"MnSelectBitRate", {"NG: 新ビットレート選択"}},
        {"MnEraseStatusSet", {"NG: 書き込み消去ステータス遷移"}},
        {"MnBootProgInfo", {"NG: ブートプログラムステータス問い合わせ"}},
        {"MnRX210_IDCheck", {"NG: ID コードチェック"}},
        {"MnSelUserBootArea", {"NG: ユーザブート領域書き込み選択"}},
        {"MnSelUSerArea", {"NG: ユーザ領域書き込み選択"}},
        {"MnWrite256Bytes", {"NG: 256バイト書き込み"}},
        {"MnSelErase", {"NG: 消去選択"}},
        {"MnBlockErase", {"NG: ブロック消去"}},
        {"MnMemRead", {"NG: メモリリード"}},
        {"MnUserBootSumCheck", {"NG: ユーザブート領域サムチェック"}},
        {"MnUserAreaSumCheck", {"NG: ユーザ領域サムチェック"}},
        {"MnDataSumCheck", {"NG: データ領域チェックサム"}},
        {"MnUserBootBlankCheck", {"NG: ユーザブート領域ブランクチェック"}},
        {"MnUserAreaBlankCheck", {"NG: ユーザ領域ブランクチェック"}},
        {"MnReadLockBitStatus", {"NG: リードロックビットステータス"}},
        {"MnProgLockBit", {"NG: ロックビットプログラム"}},
        {"MnEnLockBit", {"NG: ロックビット有効"}},
        {"MnDisaLockBit", {"NG: ロックビット無効"}},
        {"MnReadSts", {}},
        {"MnVer1", {}},
        {"MnErase", {}},
        {"MnClrSts", {}},
        {"MnIDCheck", {"NG: ID コードチェック"}},
        {"MnSetProgMode", {}},
        {"MnSetReStart", {}},
        {"MnCRC1", {}},
        {"MnCmdCheck", batch},
        {"MnSetCOMPort", {}},
        {"Open1", {}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.item);
        // Clearing before each item makes LogLines hold only the lines of that item.
        window->MnClearClick();
        QAction* action = Find<QAction>(c.item);
        ASSERT_NE(action, nullptr);
        // trigger runs the handler synchronously, so the item's lines are all written when the
        // comparison runs.
        action->trigger();
        EXPECT_EQ(window->LogLines(), c.lines);
    }
}

using test::DropOn;

TEST_F(MainWindowTest, AClickOnTB_WriteUpdatesTheReaderAndReportsOkInBlue)
{
    StartWithDevice(test::SimulatedDeviceAt(38400));
    ProgressDialogWatch watch;
    // While the update runs, a file dropped on the window is refused.
    std::optional<bool> dropAccepted;
    // The drop is tried from inside the update, the first time the gauge reaches 10, while the
    // write still has control. The optional records that the attempt ran, and its result.
    QObject::connect(Find<QProgressBar>("CGauge1"), &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (!dropAccepted && value >= 10) {
            dropAccepted = DropOn(*window, {QStringLiteral("/tmp/never-read.MOT")});
        }
    });
    QTest::mouseClick(WriteButton(), Qt::LeftButton);
    // The update counts as over only when the progress dialog has hidden once and the session is
    // no longer busy.
    ASSERT_TRUE(test::WaitFor([&] { return watch.hidden == 1 && !window->Session().Busy(); }));

    EXPECT_EQ(watch.mainText, QStringLiteral("OK"));
    // The verdict colours: blue at 72 points for OK; the NG test below expects red.
    EXPECT_EQ(watch.mainColour, QColor(0, 0, 255));
    EXPECT_EQ(watch.mainPoints, 72);
    EXPECT_EQ(watch.topText, QStringLiteral("アップデートが正常に終了しました"));
    EXPECT_TRUE(watch.okEnabled);
    EXPECT_TRUE(watch.dialogEnabled);
    // The dialog is deleted after it hides, so no child with its object name is left.
    EXPECT_EQ(window->findChildren<QDialog*>(QStringLiteral("TConfirm1Dlg")).size(), 0) << "released";
    // The gauge back at 0 and the title cleared leave the window ready for another update.
    EXPECT_EQ(Find<QProgressBar>("CGauge1")->value(), 0);
    EXPECT_TRUE(Find<QLabel>("STTitle")->text().isEmpty());
    const QStringList lines = window->LogLines();
    for (const char* step :
         {"書込設定   : OK", "ID照合     : OK", "イレース   : OK", "ライト     : OK", "ベリファイ : OK",
          "FLASH DATA : OK", "ROM Verision : N468-2.00", "アップデートが正常に終了しました。"}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(step))) << step;
    }
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Success});
    EXPECT_TRUE(FlashEqualsImage());
    EXPECT_TRUE(WriteButton()->isEnabled());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    ASSERT_TRUE(dropAccepted.has_value());
    EXPECT_FALSE(*dropAccepted);
    // The refused drop loaded nothing, so no read line, OK or NG, appears.
    EXPECT_FALSE(lines.contains(QStringLiteral("NG: Read ROM Data")));
    // The verdict stays in the status bar after the progress dialog has gone.
    const QString verdict = QStringLiteral("OK  ROM N468-2.00  127.0.0.2:%1  ").arg(device->tcpPort());
    EXPECT_TRUE(window->VerdictLine().startsWith(verdict)) << window->VerdictLine().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(window->VerdictLine().mid(verdict.size()))
                    .hasMatch());
    EXPECT_TRUE(Find<QLabel>("STVerdict")->isVisible());
}

TEST_F(MainWindowTest, AnNgUpdateDisablesTheUpdateCommandsButF9StillStartsIt)
{
    kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
    StartWithDevice(config);
    kx4sim::FaultSettings faults;
    // The fault is set after detection, so the start-up check runs normally and only the update
    // meets the refusal.
    faults.refuseBootCommand[0x59] = 0x51;  // the first erase block is refused
    device->faults().set(faults);
    ProgressDialogWatch watch;

    QTest::mouseClick(WriteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return watch.hidden == 1 && !window->Session().Busy(); }));
    EXPECT_EQ(watch.mainText, QStringLiteral("NG"));
    EXPECT_EQ(watch.mainColour, QColor(255, 0, 0));
    EXPECT_EQ(watch.topText, QStringLiteral("アップデートに失敗しました"));
    const QStringList lines = window->LogLines();
    ASSERT_GE(lines.size(), 4);
    // The last five lines: the failed step, the failure line, a blank line and the two advice
    // lines.
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{QStringLiteral("イレース   : NG"), QStringLiteral("アップデートに失敗しました。"), QString(),
                           kAdvicePower, kAdviceAgain}));
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Failure});
    // After an NG result, TB_Write and the firmware menu stay disabled until the R/W is found
    // again, while F9 below still reaches the command.
    EXPECT_FALSE(WriteButton()->isEnabled());
    EXPECT_FALSE(FarmMenu()->isEnabled());
    EXPECT_TRUE(window->centralWidget()->isEnabled()) << "the window itself is usable again";
    EXPECT_TRUE(window->VerdictLine().startsWith(
        QStringLiteral("NG (イレース)  ROM N468-1.00  127.0.0.2:%1  ").arg(device->tcpPort())))
        << window->VerdictLine().toStdString();

    // F9, the popup menu's 書込, still starts the Update command. The R/W sits in
    // its boot program now, so the program-mode entry goes unanswered.
    PressKey(Qt::Key_F9);
    // hidden reaches 2 when the second update's progress dialog closes.
    ASSERT_TRUE(test::WaitFor([&] { return watch.hidden == 2 && !window->Session().Busy(); }));
    EXPECT_TRUE(window->LogLines().contains(QStringLiteral("NG: SetProgMode")));
    EXPECT_EQ(window->LogLines().count(QStringLiteral("アップデートに失敗しました。")), 2);
    EXPECT_EQ(sound.played, (QList<ResultSound>{ResultSound::Failure, ResultSound::Failure}));
    EXPECT_FALSE(WriteButton()->isEnabled());
    // The verdict names the failed step: プログラムモード here, where the first failure named イレース.
    EXPECT_TRUE(window->VerdictLine().startsWith(QStringLiteral("NG (プログラムモード)  ")))
        << window->VerdictLine().toStdString();

    // The R/W power-cycled, back in its firmware, found anew through 接続先の変更: a
    // fresh start, so the update commands are back.
    kx4sim::DeviceConfig again = config;
    // The new device takes the old ports, so the window's target still points at it. The old
    // device is reset first so the ports are free.
    again.tcpPort = device->tcpPort();
    again.udpPort = device->udpPort();
    device.reset();
    device = std::make_unique<kx4sim::SimulatedDevice>(again);
    ASSERT_TRUE(device->start());
    // MnChangeTarget runs detection again. FixedTarget confirms the same target without a dialog.
    Find<QAction>("MnChangeTarget")->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !window->Session().Busy(); }));
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
    // After a fresh detection and before any update, the verdict line shows only the target.
    EXPECT_EQ(window->VerdictLine(), QStringLiteral("接続先: 127.0.0.2:%1").arg(device->tcpPort()));
    EXPECT_TRUE(WriteButton()->isEnabled());
    EXPECT_TRUE(FarmMenu()->isEnabled());
}

TEST_F(MainWindowTest, ADroppedMotFileIsLoadedAndAnS19FileIsNot)
{
    StartWindow(false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mot = dir.filePath(QStringLiteral("NEW.MOT"));
    QFile file(mot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The R/W's firmware carries its program-mode entry code at 0x100.
    file.write((test::SRecord(3, 0xFFFC0100U, QByteArray("408351976", 10)) + QStringLiteral("\r\n") +
                test::SRecord(3, 0xFFFD0000U, QByteArray("DROPPED FIRMWARE")) + QStringLiteral("\r\n") +
                test::SRecord(7, 0, {}) + QStringLiteral("\r\n"))
                   .toLatin1());
    file.close();

    // Two paths are dropped, but second.MOT was never created and only one OK line appears, so
    // only the first file is read.
    ASSERT_TRUE(DropOn(*window, {mot, dir.filePath(QStringLiteral("second.MOT"))}));
    EXPECT_EQ(window->LogLines(), QStringList{QStringLiteral("OK: Read ROM Data")});
    const auto bytes = window->Session().Image().Bytes();
    // The record at 0xFFFD0000 lands at image offset 0x10000, so the image begins at 0xFFFC0000
    // (0xFFFD0000 − 0x10000).
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 0x10000, 16), "DROPPED FIRMWARE");

    // A copy of the bytes is taken so that the comparison below uses the values from before the
    // second drop.
    const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
    const QString s19 = dir.filePath(QStringLiteral("other.s19"));
    // The same content under the .s19 extension is refused, so the refusal rests on the extension
    // and not on the content.
    QFile::copy(mot, s19);
    ASSERT_TRUE(DropOn(*window, {s19}));
    EXPECT_EQ(window->LogLines().last(), QStringLiteral("NG: Read ROM Data"));
    const auto after = window->Session().Image().Bytes();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end())) << "the image is unchanged";
}

// The refusal that the close box gets while the device is being written.
const QString kCloseRefused = QStringLiteral("書き込みが終わるまで終了できません。");
// Shown when the Update command is asked for while the start-up check still runs.
const QString kCheckStillRunning = QStringLiteral("R/Wの確認中です。確認が終わってから書き込んでください。");

// Every text the status bar showed.
QStringList Messages(const QSignalSpy& spy)
{
    QStringList texts;
    // Each messageChanged emission carries the new text as its first argument; the list keeps them
    // in order, empty texts included.
    for (const QList<QVariant>& signal : spy) {
        texts.append(signal.at(0).toString());
    }
    return texts;
}

// A right click as the desktop reports it, aimed at a widget of the window.
void ContextMenuOn(QWidget& target)
{
    // The event is sent straight to the widget, so it arrives as if from a right click at the
    // widget's centre, with no real mouse involved.
    const QPoint at = target.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
    QApplication::sendEvent(&target, &event);
}

// What the operator's hands found while the R/W was being written.
struct DuringWrite {
    // The defaults are the outcomes that would fail the checks: the refusals start true and the
    // visibility flags start false. If operate never runs, the test cannot pass by accident.
    bool done = false;
    QStringList linesBefore;
    QStringList linesAfter;
    bool memoEnabled = false;
    bool popupShown = false;
    bool menuOpened = false;
    bool dropAccepted = true;
    bool closeAccepted = true;
    bool dialogCloseAccepted = true;
    bool windowVisible = false;
    bool dialogVisible = false;
    QString statusAfterClose;
    QStringList refusedCommands;  // the status bar after 接続先の変更 and オプション
};

TEST_F(MainWindowTest, KeysClicksDropsAndCloseRequestsDuringTheWriteChangeNothing)
{
    StartWithDevice(test::SimulatedDeviceAt(38400));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mot = dir.filePath(QStringLiteral("OTHER.MOT"));
    QFile file(mot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((test::SRecord(3, 0xFFFD0000U, QByteArray("OTHER FIRMWARE")) + QStringLiteral("\r\n") +
                test::SRecord(7, 0, {}) + QStringLiteral("\r\n"))
                   .toLatin1());
    file.close();
    // The spy records from before the update, so every status text shown during it can be checked
    // at the end.
    const QSignalSpy status(window->statusBar(), &QStatusBar::messageChanged);
    // The detection lines must survive the write untouched; they are compared with the start of
    // the log at the end.
    const QStringList detectionLines = window->LogLines();
    ASSERT_FALSE(detectionLines.isEmpty());
    ProgressDialogWatch watch;
    auto* memo = Find<QPlainTextEdit>("SPTMemo");

    DuringWrite seen;
    // Runs inside the update, from a timer that the write's waits deliver. Each result is stored
    // and checked after the update ends, so a failure here cannot leave the update half done. An
    // ASSERT inside only returns from this lambda.
    const auto operate = [&] {
        // The operator brings the main window to the front, over the progress dialog.
        window->windowHandle()->requestActivate();
        // A 10-second limit for the window manager to bring the main window to the front over the
        // progress dialog.
        ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == window.get(); }, 10000));
        seen.linesBefore = window->LogLines();
        seen.memoEnabled = memo->isEnabled();
        QTest::keyClick(window.get(), Qt::Key_F4);                      // クリア
        QTest::keyClick(memo, Qt::Key_F4);                              // ... with the focus in the log pane
        QTest::keyClick(window.get(), Qt::Key_F9);                      // 書込
        QTest::keyClick(window.get(), Qt::Key_U, Qt::ControlModifier);  // アップデート
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);      // the file menu
        QMenuBar* bar = window->menuBar();
        // Clicks the menu bar at the firmware menu's title, where the operator would open it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(FarmMenu()->menuAction()).center());
        seen.menuOpened = FarmMenu()->isVisible() || Find<QMenu>("File1")->isVisible();
        ContextMenuOn(*window->statusBar());
        ContextMenuOn(*memo->viewport());
        seen.popupShown = Find<QMenu>("PopupMenu1")->isVisible();
        QTest::mouseClick(WriteButton(), Qt::LeftButton);
        seen.dropAccepted = DropOn(*window, {mot});
        // The title bar's close box, as the window manager asks for it.
        seen.closeAccepted = window->windowHandle()->close();
        seen.statusAfterClose = window->statusBar()->currentMessage();
        // The file menu's new commands, reached anyhow: neither opens its dialog.
        for (const char* name : {"MnChangeTarget", "MnOptions"}) {
            // Each of the two commands is expected to refuse with its own status text instead of
            // opening its dialog.
            Find<QAction>(name)->trigger();
            seen.refusedCommands << window->statusBar()->currentMessage();
        }
        // Puts the close-refusal text back after the two commands replaced it, so the later check
        // that the status clears after the verdict means something.
        window->statusBar()->showMessage(kCloseRefused);
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("TConfirm1Dlg"));
        ASSERT_NE(dialog, nullptr);
        // The progress dialog's own close box must be refused as well.
        seen.dialogCloseAccepted = dialog->windowHandle()->close();
        // Lets any queued hide or close take effect before visibility is read.
        QCoreApplication::processEvents();
        seen.windowVisible = window->isVisible();
        seen.dialogVisible = dialog->isVisible();
        seen.linesAfter = window->LogLines();
        seen.done = true;
    };
    bool asked = false;
    // Starts operate once, at the first gauge change at or past 20 while the title reads ライト, so
    // the inputs arrive during the write step itself.
    QObject::connect(Find<QProgressBar>("CGauge1"), &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (!asked && value >= 20 && Find<QLabel>("STTitle")->text() == QStringLiteral("ライト")) {
            asked = true;
            QTimer::singleShot(0, window.get(), operate);  // from the write's waits, as the operator's input comes
        }
    });
    QTest::mouseClick(WriteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return watch.hidden == 1 && !window->Session().Busy(); }));

    ASSERT_TRUE(seen.done);
    EXPECT_TRUE(seen.memoEnabled) << "the log pane keeps its colours";
    EXPECT_EQ(seen.linesAfter, seen.linesBefore) << "F4 cleared nothing";
    EXPECT_FALSE(seen.menuOpened);
    EXPECT_FALSE(seen.popupShown);
    EXPECT_FALSE(seen.dropAccepted);
    EXPECT_FALSE(seen.closeAccepted);
    EXPECT_FALSE(seen.dialogCloseAccepted);
    EXPECT_TRUE(seen.windowVisible);
    EXPECT_TRUE(seen.dialogVisible) << "its notice stays up until the verdict";
    EXPECT_EQ(seen.statusAfterClose, kCloseRefused);
    EXPECT_EQ(seen.refusedCommands, (QStringList{QStringLiteral("書き込み中は接続先を変更できません。"),
                                                 QStringLiteral("書き込み中はオプションを変更できません。")}));
    // An unchanged link target shows that MnChangeTarget did nothing during the write.
    EXPECT_EQ(window->Session().Reader().LinkTarget.ClientPort, device->tcpPort()) << "the target is the same";
    // The refusal held only while the device was written: the verdict shows again.
    EXPECT_EQ(window->statusBar()->currentMessage(), QString());
    EXPECT_TRUE(window->VerdictLine().startsWith(QStringLiteral("OK  ROM N468-2.00  127.0.0.2:")));
    EXPECT_FALSE(Messages(status).contains(kCheckStillRunning)) << "F9 and Ctrl+U never reached the Update command";

    EXPECT_EQ(watch.mainText, QStringLiteral("OK"));
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Success});
    EXPECT_TRUE(FlashEqualsImage()) << "the dropped file did not change the image";
    const QStringList lines = window->LogLines();
    EXPECT_EQ(lines.mid(0, detectionLines.size()), detectionLines) << "every line is still there";
    for (const char* step : {"書込設定   : OK", "イレース   : OK", "ライト     : OK", "ベリファイ : OK",
                             "FLASH DATA : OK", "アップデートが正常に終了しました。"}) {
        // Each step line appears once: the F9, Ctrl+U and TB_Write presses during the write
        // started no second update.
        EXPECT_EQ(lines.count(QString::fromUtf8(step)), 1) << step;
    }
    EXPECT_FALSE(lines.contains(QStringLiteral("OK: Read ROM Data")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Writing());
    EXPECT_TRUE(window->menuBar()->isEnabled());

    // After the verdict the close box ends the program as always.
    QTimer::singleShot(0, window.get(), [&] { window->windowHandle()->close(); });
    QTimer::singleShot(std::chrono::seconds(60), qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    window.reset();
}

// Error boxes shown anywhere in the program.
class ErrorBoxWatch : public QObject {
public:
    // Same watching pattern as ProgressDialogWatch, on Show instead of Hide.
    ErrorBoxWatch() { qApp->installEventFilter(this); }
    ~ErrorBoxWatch() override { qApp->removeEventFilter(this); }
    ErrorBoxWatch(const ErrorBoxWatch&) = delete;
    ErrorBoxWatch& operator=(const ErrorBoxWatch&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Caught on Show, because the box must be rejected for the program to go on. The reject is
        // queued so that it runs once the box's own event loop is running.
        if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("ErrorBox")) {
            ++shown;
            if (auto* message = qobject_cast<QMessageBox*>(watched)) {
                texts.append(message->text());
            }
            auto* box = qobject_cast<QDialog*>(watched);
            QTimer::singleShot(0, box, [box] { box->reject(); });
        }
        return false;
    }
    int shown = 0;
    QStringList texts;
};

TEST_F(MainWindowTest, ADroppedFileThatIsNoFirmwareForThisReaderIsRefusedAndNeverWritten)
{
    StartWithDevice(test::SimulatedDeviceAt(38400));
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString content;
        QString error;
    };
    // Two empty files of each extension fail for lack of data. TINY.MOT has data at 0xFFFC0000 but
    // lacks the program-mode entry code, which the earlier drop test places at 0xFFFC0100, so it
    // is refused as foreign firmware.
    const Case cases[] = {
        {"EMPTY.MOT", QString(), QStringLiteral("このファイルには、R/Wに書き込むデータがありません。")},
        {"empty.hex", QString(), QStringLiteral("このファイルには、R/Wに書き込むデータがありません。")},
        {"TINY.MOT", test::SRecord(3, 0xFFFC0000U, QByteArray(16, '\x5A')),
         QStringLiteral("このR/Wのファームウェアではありません（プログラムモード移行コードがありません）。"
                        "書き込むとR/Wを再びアップデートできなくなります。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content.toLatin1());
        file.close();
        // A fresh watch for each case, so texts holds only this drop's error box.
        ErrorBoxWatch errors;
        ASSERT_TRUE(DropOn(*window, {file.fileName()}));
        EXPECT_EQ(window->LogLines().last(), QStringLiteral("NG: Read ROM Data"));
        EXPECT_EQ(errors.texts, QStringList{c.error});
        // A refused file also leaves no image loaded, not even the one from before the drop.
        EXPECT_FALSE(window->Session().Image().ImageLoaded());

        // The next Update writes neither the file nor the image loaded before it.
        QTest::mouseClick(WriteButton(), Qt::LeftButton);
        EXPECT_EQ(window->LogLines().last(),
                  QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください"));
        // Zero counters show the device never entered boot mode or saw an erase, so nothing
        // reached the flash.
        EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
        EXPECT_EQ(device->snapshot().counters.eraseCommands, 0);
    }
    EXPECT_TRUE(WriteButton()->isEnabled()) << "a file that loads may still be written";
}

TEST_F(MainWindowTest, ClosingDuringTheStartupCheckStopsItWithoutAMessage)
{
    // Nothing answers at 127.0.0.9: the search would try every speed, then say so.
    ErrorBoxWatch errors;
    AppSettings settings;
    settings.network.udpPort = 0;
    MainWindowOptions options;
    options.settings = settings;
    options.askTarget = FixedTarget(QStringLiteral("127.0.0.9"), 1);
    options.detection = &noNotices;
    options.sound = &sound;
    window = std::make_unique<MainWindow>(options);
    // While the check waits for the device server: F9 and the popup's 書込, which
    // are not greyed, then the close box.
    std::optional<bool> busyAtClose;
    std::optional<bool> visibleAfterClose;
    QStringList noticesForWrite;
    QTimer::singleShot(300, window.get(), [&] {
        busyAtClose = window->Session().Busy();
        window->activateWindow();
        // If activation fails, the F9 press is skipped and only the menu action is tried;
        // noticesForWrite then holds one entry and fails the check below.
        if (QTest::qWaitForWindowActive(window.get())) {
            window->statusBar()->clearMessage();
            QTest::keyClick(window.get(), Qt::Key_F9);
            noticesForWrite.append(window->statusBar()->currentMessage());
        }
        window->statusBar()->clearMessage();
        Find<QAction>("MnProgram")->trigger();
        noticesForWrite.append(window->statusBar()->currentMessage());
        // Closing during the check does not hide the window at once. The window goes away only
        // after the check has unwound, which WaitFor below waits for.
        window->windowHandle()->close();
        visibleAfterClose = window->isVisible();
    });
    window->show();
    ASSERT_TRUE(test::WaitFor([&] { return !window->isVisible(); }));
    ASSERT_TRUE(busyAtClose.has_value());
    EXPECT_TRUE(*busyAtClose);
    EXPECT_EQ(noticesForWrite, (QStringList{kCheckStillRunning, kCheckStillRunning}));
    EXPECT_TRUE(*visibleAfterClose) << "it closes once the check has unwound";
    EXPECT_FALSE(window->Session().Busy());
    // No error box: the stopped check shows no message about a missing R/W.
    EXPECT_EQ(errors.shown, 0);
    window.reset();
}

}  // namespace
}  // namespace kx4
