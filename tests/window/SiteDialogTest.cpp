// The site dialog driven by clicks and keys against simulated R/Ws on loopback
// addresses of their own (127.0.61.x): search, survey, the update of the ticked rows
// by command-line children, a stop, the re-write of the one that failed, and what a
// close, a stray key or a second click do while R/Ws are written.
#include "EnglishTexts.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "SiteDialog.h"
#include "ToolSession.h"
#include "WindowTestRig.h"

#include <kx4sim/SimulatedDevice.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kx4 {
namespace {

// The refusal shown when a close is tried during a run; the first test expects it after Escape,
// after the dialog's close and after the main window's close.
const QString kCloseRefused =
    QStringLiteral("R/Wの更新中は閉じられません。「中止」を押すと、書き込み中のR/Wが終わってから止まります。");
// Shown when a start command arrives while a run is still going.
const QString kStillRunning = QStringLiteral("実行中です。終わるまでお待ちください。");
// The column of TB_Sites that holds the row's state text; column 7, next to it, holds each row's
// buttons.
constexpr int kStateColumn = 6;
// The upper bound in milliseconds, three minutes, for any survey, update or write-back to end.
constexpr int kRunTimeoutMs = 180000;

// Each test starts simulated R/Ws, opens the main window on their UDP port, then drives the site
// dialog reached through the File menu. The ports, backup folder, sound recorder and adapter table
// live here, so the window and the devices share them.
class SiteDialogEndToEnd : public ::testing::Test {
protected:
    // A simulated R/W on 127.0.61.HOST; every one on the same TCP and UDP port numbers.
    std::unique_ptr<kx4sim::SimulatedDevice> StartReader(int host, const QByteArray& romVersion, int rwBaud,
                                                         const std::function<void(kx4sim::DeviceConfig&)>& tweak = {})
    {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.61.%1").arg(host));
        // All simulators share one TCP port and one UDP port and differ only by address. The first
        // one started, while tcpPort is still 0, decides the ports, and the rest reuse them.
        config.tcpPort = tcpPort;
        config.udpPort = udpPort;
        config.rwBaud = rwBaud;
        config.romVersion = romVersion;
        if (tweak) {
            tweak(config);
        }
        auto device = std::make_unique<kx4sim::SimulatedDevice>(config);
        EXPECT_TRUE(device->start()) << config.address.toString().toStdString();
        if (tcpPort == 0) {
            tcpPort = device->tcpPort();
            udpPort = device->udpPort();
        }
        return device;
    }

    void OpenWindow(int jobs)
    {
        MainWindowOptions options;
        // The window searches on the simulators' UDP port and keeps its backups in the temporary
        // folder; jobs sets how many R/Ws are worked at once.
        options.settings.network.udpPort = udpPort;
        options.settings.run.ResWaitTime = 20;
        options.settings.backup.folder = backups.path();
        options.settings.site.jobs = jobs;
        options.settings.site.searchMs = 500;
        options.sound = &sound;
        options.adapters = &adapters;
        options.startupCheck = false;
        window = std::make_unique<MainWindow>(options);
        window->show();
        // Waits up to ten seconds for the window to be visible before any menu is opened.
        ASSERT_TRUE(test::WaitFor([this] { return window->isVisible(); }, 10000));
    }

    // Opens the site dialog with a click on its item in the File menu and runs `drive`
    // on it; closes it afterwards with its button when it is still open.
    void WithSiteDialog(const std::function<void(SiteDialog&)>& drive)
    {
        // Arms the modal hook before the menu click, because that click opens the dialog modally
        // and does not return until the dialog closes; drive runs inside that modal loop.
        bool shown = false;
        test::WhenModalShown(QStringLiteral("TSiteDlg"), [&](QWidget* modal) {
            shown = true;
            auto* dialog = qobject_cast<SiteDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            drive(*dialog);
            // Closing here ends the modal loop, so the menu click can return.
            if (dialog->isVisible()) {
                QTest::mouseClick(Button(*dialog, "BT_Close"), Qt::LeftButton);
            }
        });
        auto* file = window->findChild<QMenu*>(QStringLiteral("File1"));
        auto* site = window->findChild<QAction*>(QStringLiteral("MnSite"));
        ASSERT_NE(site, nullptr);
        // Pops up the File menu at a point inside the window, then clicks the centre of the site
        // item, as an operator would.
        file->popup(window->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(test::WaitFor([file] { return file->isVisible(); }, 5000));
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(site).center());
        // False here means the click opened no dialog named TSiteDlg.
        EXPECT_TRUE(shown);
    }

    static QPushButton* Button(QWidget& parent, const char* name)
    {
        // A missing button is reported by name, and the null pointer is still handed back to the
        // caller.
        auto* button = parent.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }

    // The range and the port typed in, then 検索.
    void Search(SiteDialog& dialog, const QString& range)
    {
        auto* rangeBox = dialog.findChild<QLineEdit*>(QStringLiteral("Ed_Range"));
        // Focus first, so the key clicks reach the box as typing would; the port's selectAll makes
        // the typed number replace the spin box's value.
        rangeBox->setFocus();
        QTest::keyClicks(rangeBox, range);
        auto* port = dialog.findChild<QSpinBox*>(QStringLiteral("Ed_Port"));
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, QString::number(tcpPort));
        QTest::mouseClick(Button(dialog, "BT_Search"), Qt::LeftButton);
    }

    static bool WaitForRunEnd(SiteDialog& dialog)
    {
        // Polls Running until it turns false or kRunTimeoutMs passes; false means the run did not
        // end in time.
        return test::WaitFor([&dialog] { return !dialog.Running(); }, kRunTimeoutMs);
    }

    static QString StateShown(SiteDialog& dialog, int row)
    {
        return dialog.findChild<QTableWidget*>(QStringLiteral("TB_Sites"))->item(row, kStateColumn)->text();
    }

    static QPushButton* RowButton(SiteDialog& dialog, int row, const char* name)
    {
        // The Action column's cell widget holds the row's buttons; a row without one gives null.
        QWidget* actions = dialog.findChild<QTableWidget*>(QStringLiteral("TB_Sites"))->cellWidget(row, 7);
        return actions == nullptr ? nullptr : actions->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    static QString Message(SiteDialog& dialog)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("ST_Message"))->text();
    }

    static QString Summary(SiteDialog& dialog)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("ST_Summary"))->text();
    }

    bool FlashIsImage(const kx4sim::SimulatedDevice& device) const
    {
        // True when the device's flash holds the bytes of the image loaded in the window's
        // session.
        return test::FlashEquals(device, window->Session().Image().Bytes());
    }

    // Zero until StartReader copies the first simulator's ports.
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    QTemporaryDir backups;
    test::RecordingSound sound;
    // The window sees only the loopback adapter, where the simulators listen.
    FixedAdapterTable adapters{{kLoopbackAdapter}};
    std::unique_ptr<MainWindow> window;
};

TEST_F(SiteDialogEndToEnd, EightReadersSearchedSurveyedUpdatedAndTheFailedOneRewritten)
{
    struct Reader {
        QByteArray romVersion;
        int rwBaud;
        bool refusesUnit;
    };
    // Indexes 1 and 4 already run N468-2.00, the window's version; the other six need the update,
    // and index 6 will refuse during the write.
    const Reader plan[] = {
        {"N468-1.00", 38400, false},  {"N468-2.00", 19200, false}, {"N468-1.00", 9600, false},
        {"N468-1.00", 115200, false}, {"N468-2.00", 38400, false}, {"N468-1.00", 19200, false},
        {"N468-1.00", 38400, true},   {"N468-1.00", 9600, false},
    };
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    for (int i = 0; i < 8; ++i) {
        devices.push_back(StartReader(i + 1, plan[i].romVersion, plan[i].rwBaud));
    }
    devices[6]->faults().update([](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    // The flash of each device before anything runs, to prove later that the current ones were not
    // written.
    std::vector<QByteArray> flashBefore;
    for (const auto& device : devices) {
        flashBefore.push_back(device->snapshot().flash);
    }
    // Four jobs: up to four R/Ws are worked at once.
    OpenWindow(4);

    // The site dialog is the File menu's, right before the settings write-back.
    const QList<QAction*> fileItems = window->findChild<QMenu*>(QStringLiteral("File1"))->actions();
    const qsizetype siteAt = fileItems.indexOf(window->findChild<QAction*>(QStringLiteral("MnSite")));
    ASSERT_GE(siteAt, 0);
    EXPECT_EQ(fileItems.value(siteAt + 1)->objectName(), QStringLiteral("MnRestoreSettings"));
    EXPECT_EQ(fileItems.value(siteAt)->text(), QStringLiteral("複数のR/Wを更新..."));

    WithSiteDialog([&](SiteDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("複数のR/Wを更新"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Ed_Version"))->text(), QStringLiteral("N468-2.00"))
            << "the version of the image the window holds";
        EXPECT_FALSE(dialog.acceptDrops()) << "the image is the main window's";
        Search(dialog, QStringLiteral("127.0.61.1-8"));
        ASSERT_EQ(dialog.Rows().size(), 8) << Message(dialog).toStdString();
        EXPECT_EQ(Message(dialog), QStringLiteral("8台のデバイスサーバーが見つかりました。"));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(dialog.Rows()[i].address, QStringLiteral("127.0.61.%1").arg(i + 1));
            EXPECT_EQ(dialog.Rows()[i].port, tcpPort);
            // The MAC ends in the host number as two uppercase hex digits: host 8 gives 3D-08.
            EXPECT_EQ(dialog.Rows()[i].mac,
                      QStringLiteral("00-20-4A-00-3D-%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper());
            EXPECT_EQ(dialog.Rows()[i].serverFirmware, QStringLiteral("6.5"));
            // Found, but not surveyed yet.
            EXPECT_EQ(StateShown(dialog, i), QStringLiteral("未調査"));
        }

        // The survey: every R/W's version, model and speed, nothing written.
        QTest::mouseClick(Button(dialog, "BT_Survey"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const SiteRow& row = dialog.Rows()[i];
            EXPECT_EQ(row.romVersion, QString::fromLatin1(plan[i].romVersion));
            EXPECT_EQ(row.model, QStringLiteral("N468"));
            EXPECT_EQ(row.readerSpeed, plan[i].rwBaud);
            // A row is current when its version equals Ed_Version's, N468-2.00; current rows come
            // out unticked and the rest ticked.
            const bool current = plan[i].romVersion == "N468-2.00";
            EXPECT_EQ(StateShown(dialog, i), current ? QStringLiteral("最新") : QStringLiteral("要更新"));
            EXPECT_EQ(row.checked, !current);
            // The survey only reads: no device saw an erase or a boot entry.
            EXPECT_EQ(devices[i]->counters().eraseCommands, 0);
            EXPECT_EQ(devices[i]->counters().bootEntries, 0);
        }
        EXPECT_EQ(Summary(dialog), QStringLiteral("調査が終わりました: 検出 8台"));
        // The version box ticks every R/W not on the version typed, and back.
        auto* version = dialog.findChild<QLineEdit*>(QStringLiteral("Ed_Version"));
        version->setFocus();
        version->selectAll();
        // Typing over the version re-rates every row at once: the two N468-2.00 rows become ticked
        // and shown as needing the update, and the six N468-1.00 rows become current.
        QTest::keyClicks(version, QStringLiteral("N468-1.00"));
        for (int i = 0; i < 8; ++i) {
            const bool current = plan[i].romVersion == "N468-1.00";
            EXPECT_EQ(dialog.Rows()[i].checked, !current) << i;
            EXPECT_EQ(StateShown(dialog, i), current ? QStringLiteral("最新") : QStringLiteral("要更新")) << i;
        }
        version->selectAll();
        // Going back to N468-2.00 restores the ticks from the survey.
        QTest::keyClicks(version, QStringLiteral("N468-2.00"));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(dialog.Rows()[i].checked, plan[i].romVersion != "N468-2.00") << i;
        }

        // The update of the six ticked rows, four at once.
        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        // Running is already true when the click returns, before any R/W is done.
        ASSERT_TRUE(dialog.Running());
        // What stray keys, a second click and closes do in the middle.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Message(dialog), kCloseRefused);
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.close());
        // The label is cleared so the next check shows that the window's refused close writes the
        // refusal into the dialog again.
        dialog.findChild<QLabel*>(QStringLiteral("ST_Message"))->clear();
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Message(dialog), kCloseRefused) << "the window's close is refused where the operator looks";
        // A file dropped on the window now leaves the image alone.
        const QString origin = window->Session().ImageOrigin();
        // While the run is going, a dropped file neither changes the image's origin nor logs a ROM
        // read.
        window->DropFiles({backups.filePath(QStringLiteral("other.mot"))});
        EXPECT_EQ(window->Session().ImageOrigin(), origin);
        EXPECT_TRUE(window->LogLines().filter(QStringLiteral("Read ROM Data")).isEmpty());
        // The disabled button ignores the click; calling the slot directly then shows
        // kStillRunning instead of starting a second run.
        EXPECT_FALSE(Button(dialog, "BT_Update")->isEnabled());
        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        dialog.BT_UpdateClick();  // as if the click had got through
        EXPECT_EQ(Message(dialog), kStillRunning);
        ASSERT_TRUE(WaitForRunEnd(dialog));

        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const kx4sim::Snapshot after = devices[i]->snapshot();
            // Three outcomes: current rows untouched; the refusing row NG with its 再書き込み button;
            // and the rest written with the image, keeping their EEPROM settings.
            if (plan[i].romVersion == "N468-2.00") {
                EXPECT_EQ(after.counters.eraseCommands, 0);
                EXPECT_EQ(after.counters.bootEntries, 0);
                EXPECT_EQ(after.flash, flashBefore[i]);
                EXPECT_EQ(StateShown(dialog, i), QStringLiteral("最新"));
            } else if (plan[i].refusesUnit) {
                EXPECT_EQ(StateShown(dialog, i), QStringLiteral("NG (ライト)"));
                ASSERT_NE(RowButton(dialog, i, "BT_Rewrite"), nullptr);
                EXPECT_TRUE(RowButton(dialog, i, "BT_Rewrite")->isVisibleTo(&dialog));
                EXPECT_TRUE(RowButton(dialog, i, "BT_Rewrite")->isEnabled());
            } else {
                EXPECT_EQ(StateShown(dialog, i), QStringLiteral("OK"));
                EXPECT_TRUE(FlashIsImage(*devices[i]));
                EXPECT_TRUE(after.eepromSettingsKept);
                EXPECT_EQ(dialog.Rows()[i].romVersion, QStringLiteral("N468-2.00"));
                EXPECT_FALSE(RowButton(dialog, i, "BT_Rewrite")->isVisibleTo(&dialog));
            }
            // Every row has a log after the update, so its Log button is shown.
            EXPECT_EQ(RowButton(dialog, i, "BT_Log")->isVisibleTo(&dialog), true);
        }
        ASSERT_FALSE(dialog.ReportFile().isEmpty());
        // The report goes into the backup folder, under a name that starts with KX4-site_.
        EXPECT_TRUE(dialog.ReportFile().startsWith(backups.path() + QStringLiteral("/KX4-site_")));
        EXPECT_EQ(Summary(dialog),
                  QStringLiteral("更新が終わりました: OK 5台、NG 1台\nレポート: %1").arg(dialog.ReportFile()));
        EXPECT_EQ(Message(dialog), QStringLiteral("NGのR/Wは電源を入れ直してから「再書き込み」を押してください。"));
        QFile reportFile(dialog.ReportFile());
        ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
        // Six targets, one per ticked row, and the report is marked complete.
        EXPECT_EQ(report.value(QStringLiteral("targets")).toArray().size(), 6);
        EXPECT_TRUE(report.value(QStringLiteral("complete")).toBool());

        // The failed one's log, as the operator opens it.
        test::WhenModalShown(QStringLiteral("SiteLogView"), [](QWidget* view) {
            const QString text = view->findChild<QPlainTextEdit*>(QStringLiteral("SiteLogText"))->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("127.0.61.7"))) << text.toStdString();
            QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("BT_LogClose")), Qt::LeftButton);
        });
        QTest::mouseClick(RowButton(dialog, 6, "BT_Log"), Qt::LeftButton);

        // Power-cycled, it starts in its boot program; 再書き込み then writes it whole.
        const kx4sim::Snapshot failed = devices[6]->snapshot();
        devices[6].reset();
        devices[6] = StartReader(7, "N468-1.00", 38400, [&failed](kx4sim::DeviceConfig& config) {
            config.flash = failed.flash;
            config.eepromWork = failed.eepromWork;
            config.eepromFactory = failed.eepromFactory;
            config.bootAtPowerOn = true;
        });
        // Only row 6 is written again; it turns OK and loses its 再書き込み button.
        QTest::mouseClick(RowButton(dialog, 6, "BT_Rewrite"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        EXPECT_EQ(StateShown(dialog, 6), QStringLiteral("OK")) << Summary(dialog).toStdString();
        EXPECT_TRUE(FlashIsImage(*devices[6]));
        EXPECT_FALSE(RowButton(dialog, 6, "BT_Rewrite")->isVisibleTo(&dialog));
        // Row 1 ran N468-2.00 throughout and was never erased.
        EXPECT_EQ(devices[1]->counters().eraseCommands, 0) << "a current one stays untouched";
    });
    // After the dialog closes, the window is still open and its status bar no longer shows the
    // refusal.
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->statusBar()->currentMessage(), kCloseRefused) << "the refusal ended with the site's run";
}

TEST_F(SiteDialogEndToEnd, StopLetsTheRunningOnesFinishAndStartsNoMore)
{
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    for (int i = 0; i < 4; ++i) {
        devices.push_back(StartReader(11 + i, "N468-1.00", 38400));
    }
    // Two jobs, so only two of the four rows start before the stop.
    OpenWindow(2);
    WithSiteDialog([&](SiteDialog& dialog) {
        Search(dialog, QStringLiteral("127.0.61.11-14"));
        ASSERT_EQ(dialog.Rows().size(), 4);
        QTest::mouseClick(Button(dialog, "BT_Survey"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        // All four run N468-1.00, so the survey ticks all four.
        ASSERT_TRUE(
            std::all_of(dialog.Rows().begin(), dialog.Rows().end(), [](const SiteRow& r) { return r.checked; }));

        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        // Stop right after Update: the two rows already started run to the end, and the other two
        // are never begun.
        QTest::mouseClick(Button(dialog, "BT_Stop"), Qt::LeftButton);
        EXPECT_EQ(Message(dialog), QStringLiteral("中止します。書き込み中のR/Wが終わるまでお待ちください。"));
        EXPECT_FALSE(Button(dialog, "BT_Stop")->isEnabled());
        EXPECT_TRUE(dialog.Running()) << "the two started ones run on";
        // Escape is refused while the started rows finish.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(WaitForRunEnd(dialog));

        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            if (i < 2) {
                EXPECT_EQ(StateShown(dialog, i), QStringLiteral("OK"));
                EXPECT_TRUE(FlashIsImage(*devices[i]));
                EXPECT_TRUE(devices[i]->snapshot().eepromSettingsKept);
            } else {
                // The rows never begun show 未実行, keep their tick for a later run, and saw no boot
                // entry or erase.
                EXPECT_EQ(StateShown(dialog, i), QStringLiteral("未実行"));
                EXPECT_EQ(devices[i]->counters().bootEntries, 0);
                EXPECT_EQ(devices[i]->counters().eraseCommands, 0);
                EXPECT_TRUE(dialog.Rows()[i].checked) << "still to do";
            }
        }
        // The summary counts 2 OK and 2 not run, then a newline; the text after that is not
        // compared.
        EXPECT_TRUE(Summary(dialog).startsWith(QStringLiteral("更新を中止しました: OK 2台、未実行 2台\n")))
            << Summary(dialog).toStdString();
        // Idle again: Esc closes.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
}

// A device server gone in the middle of the write (its cable pulled): that row ends
// NG with its way back, the others are not held up, and the dialog closes afterwards.
TEST_F(SiteDialogEndToEnd, AReaderGoneMidWriteEndsNgAndNothingHangs)
{
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    devices.push_back(StartReader(21, "N468-1.00", 38400));
    devices.push_back(StartReader(22, "N468-1.00", 38400));
    // Device 0 goes silent after 30 units; the test waits until 30 have been programmed, then
    // destroys the simulator mid-write.
    devices[0]->faults().update([](kx4sim::FaultSettings& f) { f.silentAfterUnits = 30; });
    OpenWindow(2);
    WithSiteDialog([&](SiteDialog& dialog) {
        Search(dialog, QStringLiteral("127.0.61.21-22"));
        ASSERT_EQ(dialog.Rows().size(), 2);
        QTest::mouseClick(Button(dialog, "BT_Survey"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitFor([&] { return devices[0]->counters().programmedUnits >= 30; }, kRunTimeoutMs));
        devices[0].reset();  // the simulator killed
        ASSERT_TRUE(WaitForRunEnd(dialog));
        // The lost row ends NG and offers 再書き込み, while the other row, worked alongside it, still
        // ends OK with the image.
        EXPECT_TRUE(StateShown(dialog, 0).startsWith(QStringLiteral("NG"))) << StateShown(dialog, 0).toStdString();
        EXPECT_TRUE(RowButton(dialog, 0, "BT_Rewrite")->isVisibleTo(&dialog));
        EXPECT_EQ(StateShown(dialog, 1), QStringLiteral("OK"));
        EXPECT_TRUE(FlashIsImage(*devices[1]));
        // With the run over, Close shuts the dialog.
        QTest::mouseClick(Button(dialog, "BT_Close"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
}

// The R/W refuses the settings write-back: its row says the settings are not back and
// offers their backup; the button writes it back through a settings-restore child.
TEST_F(SiteDialogEndToEnd, ARowWhoseSettingsAreNotBackOffersTheWriteBack)
{
    auto device = StartReader(31, "N468-1.00", 38400);
    device->faults().update([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });  // block 0 of the write-back
    // One job, for the single R/W.
    OpenWindow(1);
    WithSiteDialog([&](SiteDialog& dialog) {
        // A /32 range holds only this one address.
        Search(dialog, QStringLiteral("127.0.61.31/32"));
        ASSERT_EQ(dialog.Rows().size(), 1);
        QTest::mouseClick(Button(dialog, "BT_Survey"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRunEnd(dialog));
        // The state ends with the 設定未復元 suffix, and the device did not keep its EEPROM settings.
        EXPECT_TRUE(StateShown(dialog, 0).endsWith(QStringLiteral(" / 設定未復元")))
            << StateShown(dialog, 0).toStdString();
        EXPECT_FALSE(device->snapshot().eepromSettingsKept);
        const QString backup = dialog.Rows()[0].settingsBackup;
        // The child keeps it where the command line keeps its backups.
        EXPECT_TRUE(QFileInfo(backup).isFile()) << backup.toStdString();
        QPushButton* restore = RowButton(dialog, 0, "BT_Restore");
        ASSERT_TRUE(restore->isVisibleTo(&dialog));

        // Faults are cleared so that the write-back through the Restore button can succeed.
        device->faults().reset();
        QTest::mouseClick(restore, Qt::LeftButton);
        // The write-back counts as a run like the others, so Escape is refused until it ends.
        EXPECT_TRUE(dialog.Running());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "no close while the settings go back";
        ASSERT_TRUE(WaitForRunEnd(dialog));
        // On success, the row loses the suffix and the Restore button, and the device's EEPROM
        // settings are back.
        EXPECT_EQ(Message(dialog), QStringLiteral("設定を書き戻しました。"));
        EXPECT_FALSE(StateShown(dialog, 0).contains(QStringLiteral("設定未復元")));
        EXPECT_FALSE(RowButton(dialog, 0, "BT_Restore")->isVisibleTo(&dialog));
        EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    });
}

// The dialog in English: its captions, headers and buttons, its words to the operator
// (a wrong range, nothing ticked, the count found, a refused close, a second start),
// the rows' buttons and the log view; the row states are the fleet's, shown as they come.
TEST_F(SiteDialogEndToEnd, InEnglish)
{
    test::EnglishTexts english;
    auto old = StartReader(41, "N468-1.00", 38400);
    // One old R/W and one current R/W, at different speeds.
    auto current = StartReader(42, "N468-2.00", 19200);
    OpenWindow(2);
    WithSiteDialog([&](SiteDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update several R/Ws"));
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("TB_Sites"));
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column) {
            headers << table->horizontalHeaderItem(column)->text();
        }
        // The first header is empty; State is column 6 and Action column 7, matching kStateColumn
        // and RowButton.
        EXPECT_EQ(headers, (QStringList{QString(), QStringLiteral("Address"), QStringLiteral("MAC"),
                                        QStringLiteral("DS firmware"), QStringLiteral("ROM version"),
                                        QStringLiteral("Model"), QStringLiteral("State"), QStringLiteral("Action")}));
        const struct {
            const char* button;
            const char* english;
        } buttons[] = {{"BT_Search", "Search"},
                       {"BT_Survey", "Survey"},
                       {"BT_Update", "Update ticked R/Ws"},
                       {"BT_Stop", "Stop"},
                       {"BT_Close", "Close"}};
        for (const auto& button : buttons) {
            EXPECT_EQ(Button(dialog, button.button)->text(), QString::fromUtf8(button.english)) << button.button;
        }
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label->text();
        }
        for (const char* label : {"Search on:", "or range:", "Port:", "Version to write:"}) {
            EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
        }
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Ed_Version"))->toolTip(),
                  QStringLiteral("Ticks the R/Ws that do not run this version"));

        Search(dialog, QStringLiteral("127.0.61.41-"));
        EXPECT_EQ(Message(dialog), QStringLiteral("The range is not valid (e.g. 192.168.0.1-50, 192.168.0.0/24)."));
        // The box is cleared because Search adds its keystrokes to whatever the range box already
        // holds.
        dialog.findChild<QLineEdit*>(QStringLiteral("Ed_Range"))->clear();
        Search(dialog, QStringLiteral("127.0.61.41-42"));
        ASSERT_EQ(dialog.Rows().size(), 2) << Message(dialog).toStdString();
        EXPECT_EQ(Message(dialog), QStringLiteral("Device servers found: 2."));
        // Before a survey no row is ticked, so Update only asks for ticks.
        QTest::mouseClick(Button(dialog, "BT_Update"), Qt::LeftButton);
        EXPECT_EQ(Message(dialog), QStringLiteral("Tick the R/Ws to update."));

        QTest::mouseClick(Button(dialog, "BT_Survey"), Qt::LeftButton);
        ASSERT_TRUE(dialog.Running());
        EXPECT_EQ(Message(dialog), QStringLiteral("Surveying..."));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Message(dialog), QStringLiteral("Cannot close while R/Ws are being updated. \"Stop\" stops once the "
                                                  "R/Ws being written have finished."));
        // A second survey, started from code while the first is running, is turned away with the
        // running message.
        dialog.BT_SurveyClick();
        EXPECT_EQ(Message(dialog), QStringLiteral("Running. Please wait until it has finished."));
        ASSERT_TRUE(WaitForRunEnd(dialog));
        // Row 0 runs N468-1.00 and needs the update; row 1 already runs N468-2.00.
        EXPECT_EQ(dialog.Rows()[0].state, SiteRowState::NeedsUpdate);
        EXPECT_EQ(dialog.Rows()[1].state, SiteRowState::Current);
        for (int row = 0; row < 2; ++row) {
            // The state cell shows exactly SiteStateText for its row.
            EXPECT_EQ(StateShown(dialog, row), SiteStateText(dialog.Rows()[row])) << row;
            // Every row holds all three buttons, visible or not, so their English texts can be
            // read.
            EXPECT_EQ(RowButton(dialog, row, "BT_Rewrite")->text(), QStringLiteral("Write again"));
            EXPECT_EQ(RowButton(dialog, row, "BT_Restore")->text(), QStringLiteral("Restore settings"));
            EXPECT_EQ(RowButton(dialog, row, "BT_Log")->text(), QStringLiteral("Log"));
        }
        EXPECT_EQ(RowButton(dialog, 0, "BT_Rewrite")->toolTip(),
                  QStringLiteral("For an NG R/W, switch its power off and on, then press \"Write again\"."));

        // The survey's log of the first R/W, in the dialog's log view.
        ASSERT_TRUE(RowButton(dialog, 0, "BT_Log")->isVisibleTo(&dialog));
        QString logTitle;
        QString closeText;
        test::WhenModalShown(QStringLiteral("SiteLogView"), [&](QWidget* view) {
            logTitle = view->windowTitle();
            QPushButton* close = Button(*view, "BT_LogClose");
            closeText = close->text();
            QTest::mouseClick(close, Qt::LeftButton);
        });
        QTest::mouseClick(RowButton(dialog, 0, "BT_Log"), Qt::LeftButton);
        // The log view is titled with the file name of the row's log file.
        EXPECT_EQ(logTitle, QStringLiteral("Log - %1").arg(QFileInfo(dialog.Rows()[0].logFile).fileName()));
        EXPECT_EQ(closeText, QStringLiteral("Close"));
    });
}

}  // namespace
}  // namespace kx4
