// The window's own additions as the operator meets them against simulated R/Ws on
// loopback: another device server without a restart (接続先の変更...), the options
// dialog (オプション...) and a kept old firmware written back by a drop.
#include "MainWindow.h"
#include "ModalDriver.h"
#include "Timing.h"
#include "ToolSession.h"
#include "WindowTestRig.h"

#include <kx4sim/SimulatedDevice.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kx4 {
namespace {

const QString kCaption = QStringLiteral("KX4 ファームウェアアップデート for KX4X-N468");

using test::LoopbackAdapters;
using test::NoPanel;

class NoFolder : public FolderOpener {
public:
    void OpenFolder(const QString& path, QWidget*) override { opened << path; }
    QStringList opened;
};

// Types a number into a spin box of the dialog as the operator does.
void TypeNumber(QWidget* dialog, const char* name, int value)
{
    auto* box = dialog->findChild<QSpinBox*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
}

QList<int> Octets(QWidget* dialog)
{
    QList<int> octets;
    for (const char* name : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
        octets << dialog->findChild<QSpinBox*>(QString::fromLatin1(name))->value();
    }
    return octets;
}

class WindowTargetAndOptions : public ::testing::Test {
protected:
    // The window as `kx4update --device ADDRESS` opens it, the network dialog confirmed
    // with the device's port; the device itself listens on `deviceAddress`.
    void Start(const QString& deviceAddress, const QString& firstTarget, const QString& backupFolder = {})
    {
        kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
        config.address = QHostAddress(deviceAddress);
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        MainWindowOptions options;
        options.settings.network.udpPort = device->udpPort();
        options.settings.run.ResWaitTime = 20;
        options.settings.backup.folder = backupFolder;
        options.sound = &sound;
        options.adapters = &adapters;
        options.panelOpener = &panel;
        options.folderOpener = &folders;
        options.linkTarget = ClientTargetAt(firstTarget, 10777);
        const int port = device->tcpPort();
        bool confirmed = false;
        test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&confirmed, port](QWidget* dialog) {
            TypeNumber(dialog, "Ed_CPortNum", port);
            test::ClickButton(dialog, QStringLiteral("接続"));
            confirmed = true;
        });
        window = std::make_unique<MainWindow>(options);
        window->show();
        ASSERT_TRUE(test::WaitFor([&] { return confirmed; }));
    }

    bool Idle() const { return !window->Session().Busy(); }

    QAction* Action(const char* name) const
    {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // アップデート from the firmware menu, to the verdict.
    void UpdateFromTheMenu()
    {
        const qsizetype played = sound.played.size();
        Action("N2")->trigger();
        ASSERT_TRUE(test::WaitFor([&] { return sound.played.size() > played && Idle(); }));
    }

    ScopedTiming timing{FastTiming()};
    test::RecordingSound sound;
    LoopbackAdapters adapters;
    NoPanel panel;
    NoFolder folders;
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the window
    std::unique_ptr<MainWindow> window;
};

// The operator typed a wrong address at the start: nothing answers there. 接続先の変更
// asks again (proposing what was typed), the start-up check finds the R/W on the
// other address, and the update writes it, all in the same window.
TEST_F(WindowTargetAndOptions, AnotherTargetAfterNotFoundIsFoundAndUpdatedWithoutARestart)
{
    QString notFoundText;
    test::WhenModalShown(QStringLiteral("ErrorBox"), [&](QWidget* box) {
        notFoundText = qobject_cast<QMessageBox*>(box)->text();
        test::ClickButton(box, QStringLiteral("はい(&Y)"));
    });
    Start(QStringLiteral("127.0.6.3"), QStringLiteral("127.0.6.2"));
    ASSERT_TRUE(test::WaitFor([&] { return Idle() && !notFoundText.isEmpty(); }));
    const int port = device->tcpPort();
    ASSERT_EQ(window->Session().Reader().ReaderFound, 0);
    EXPECT_TRUE(notFoundText.contains(QStringLiteral("127.0.6.2"))) << notFoundText.toStdString();
    EXPECT_EQ(window->VerdictLine(), QStringLiteral("接続先: 127.0.6.2:%1（R/Wなし）").arg(port));

    // The file menu's first item.
    auto* file = window->findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions().first(), Action("MnChangeTarget"));
    EXPECT_EQ(Action("MnChangeTarget")->text(), QStringLiteral("接続先の変更..."));

    QList<int> proposed;
    int proposedPort = 0;
    bool modeEnabled = true;
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
        proposed = Octets(dialog);
        proposedPort = dialog->findChild<QSpinBox*>(QStringLiteral("Ed_CPortNum"))->value();
        modeEnabled = dialog->findChild<QWidget*>(QStringLiteral("RGIPMode"))->isEnabled();
        TypeNumber(dialog, "Ed_CIP4", 3);
        test::ClickButton(dialog, QStringLiteral("接続"));
    });
    Action("MnChangeTarget")->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !proposed.isEmpty() && Idle(); }));
    EXPECT_EQ(proposed, (QList<int>{127, 0, 6, 2})) << "the current target, as it is";
    EXPECT_EQ(proposedPort, port);
    EXPECT_FALSE(modeEnabled) << "the PC stays the client";
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
    EXPECT_EQ(window->Session().Reader().LinkTarget.IPAddress, QStringLiteral("127.0.6.3"));
    EXPECT_EQ(window->VerdictLine(), QStringLiteral("接続先: 127.0.6.3:%1").arg(port));
    EXPECT_TRUE(window->LogLines().contains(QStringLiteral("ROM Version : N468-1.00")))
        << window->LogLines().join('\n').toStdString();

    UpdateFromTheMenu();
    EXPECT_EQ(sound.played.last(), ResultSound::Success);
    EXPECT_TRUE(test::FlashEquals(*device, window->Session().Image().Bytes()));
    EXPECT_TRUE(window->VerdictLine().startsWith(QStringLiteral("OK  ROM N468-2.00  127.0.6.3:%1  ").arg(port)))
        << window->VerdictLine().toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), kCaption) << "the same window, not a new start";
}

// A cancel in the change's dialog (its button, Esc, the close box) keeps the R/W the
// window has, unlike the start's (which ends the program); a second 接続先の変更 while
// the dialog is up is not taken.
TEST_F(WindowTargetAndOptions, CancellingTheChangeKeepsTheCurrentTarget)
{
    Start(QStringLiteral("127.0.6.4"), QStringLiteral("127.0.6.4"));
    ASSERT_TRUE(test::WaitFor([&] { return Idle() && window->Session().Reader().ReaderFound == 1; }));
    const QStringList linesBefore = window->LogLines();
    const auto connectsBefore = device->snapshot().counters.tcpConnects;
    const QString verdictBefore = window->VerdictLine();

    const struct {
        const char* how;
        std::function<void(QWidget*)> cancel;
    } ways[] = {
        {"キャンセル", [](QWidget* dialog) { test::ClickButton(dialog, QStringLiteral("キャンセル")); }},
        {"Esc", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"close box", [](QWidget* dialog) { dialog->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        QString secondClick;
        bool cancelled = false;
        test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
            TypeNumber(dialog, "Ed_CIP4", 9);
            // A second click on the menu item while its dialog is up.
            Action("MnChangeTarget")->trigger();
            secondClick = window->statusBar()->currentMessage();
            way.cancel(dialog);
            cancelled = true;
        });
        Action("MnChangeTarget")->trigger();
        ASSERT_TRUE(test::WaitFor([&] { return cancelled && Idle(); }));
        EXPECT_EQ(secondClick, QStringLiteral("R/Wと通信中です。終わってから接続先を変更してください。"));
        EXPECT_TRUE(window->isVisible()) << "the cancel does not close the window";
        EXPECT_EQ(window->Session().Reader().ReaderFound, 1);
        EXPECT_EQ(window->Session().Reader().LinkTarget.IPAddress, QStringLiteral("127.0.6.4"));
        EXPECT_EQ(window->VerdictLine(), verdictBefore);
        EXPECT_EQ(window->LogLines(), linesBefore);
        EXPECT_EQ(device->snapshot().counters.tcpConnects, connectsBefore) << "nothing sent";
    }

    UpdateFromTheMenu();
    EXPECT_EQ(sound.played.last(), ResultSound::Success);
    EXPECT_TRUE(test::FlashEquals(*device, window->Session().Image().Bytes()));
}

// The close box while the change's start-up check searches: the search stops, no
// error box, and the window closes; the options are refused while it runs.
TEST_F(WindowTargetAndOptions, ClosingDuringTheChangesCheckStopsItWithoutAMessage)
{
    Start(QStringLiteral("127.0.6.6"), QStringLiteral("127.0.6.6"));
    ASSERT_TRUE(test::WaitFor([&] { return Idle() && window->Session().Reader().ReaderFound == 1; }));
    bool errorBox = false;
    QString optionsRefused;
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
        TypeNumber(dialog, "Ed_CIP4", 7);  // nothing listens on 127.0.6.7
        test::ClickButton(dialog, QStringLiteral("接続"));
        QTimer::singleShot(0, window.get(), [&] {
            if (!window->Session().Busy()) {
                ADD_FAILURE() << "the search had ended already";
            }
            Action("MnOptions")->trigger();
            optionsRefused = window->statusBar()->currentMessage();
            errorBox = QApplication::activeModalWidget() != nullptr;
            window->close();
        });
    });
    Action("MnChangeTarget")->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(optionsRefused, QStringLiteral("R/Wと通信中です。終わってからオプションを変更してください。"));
    EXPECT_FALSE(errorBox);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no error box about the stopped search";
    EXPECT_FALSE(window->Session().Busy());
}

// オプション: keep the old firmware; the update keeps it in the backups folder; that
// file dropped on the window and written with アップデート puts the old firmware back.
TEST_F(WindowTargetAndOptions, AKeptOldFirmwareDroppedOnTheWindowIsWrittenBack)
{
    QTemporaryDir backups;
    ASSERT_TRUE(backups.isValid());
    Start(QStringLiteral("127.0.6.5"), QStringLiteral("127.0.6.5"), backups.path());
    ASSERT_TRUE(test::WaitFor([&] { return Idle() && window->Session().Reader().ReaderFound == 1; }));
    const QByteArray oldFlash = device->snapshot().flash;
    const std::vector<std::uint8_t> oldBytes(oldFlash.begin(), oldFlash.end());

    QString shownFolder;
    test::WhenModalShown(QStringLiteral("TOptionsDlg"), [&](QWidget* dialog) {
        auto* keep = dialog->findChild<QCheckBox*>(QStringLiteral("CBKeepOldFirmware"));
        ASSERT_NE(keep, nullptr);
        EXPECT_FALSE(keep->isChecked());
        shownFolder = dialog->findChild<QLineEdit*>(QStringLiteral("EdBackupFolder"))->text();
        QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(8, keep->height() / 2));
        test::ClickButton(dialog, QStringLiteral("OK"));
    });
    Action("MnOptions")->trigger();
    EXPECT_EQ(QDir::fromNativeSeparators(shownFolder), backups.path());
    ASSERT_EQ(window->Session().Settings().run.fKeepOldFirmware, 1);

    UpdateFromTheMenu();
    ASSERT_EQ(sound.played.last(), ResultSound::Success);
    ASSERT_TRUE(test::FlashEquals(*device, window->Session().Image().Bytes()));
    ASSERT_FALSE(test::FlashEquals(*device, oldBytes)) << "the new firmware differs from the old";
    const QString kept = window->Session().LastUpdate().firmwareCopyPath;
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QDir(backups.path()).absolutePath());

    ASSERT_TRUE(test::DropOn(*window, {kept}));
    EXPECT_EQ(window->LogLines().last(), QStringLiteral("OK: Read ROM Data"))
        << window->LogLines().join('\n').toStdString();
    EXPECT_EQ(window->Session().ImageOrigin(), QFileInfo(kept).fileName());

    UpdateFromTheMenu();
    EXPECT_EQ(sound.played.last(), ResultSound::Success) << window->LogLines().join('\n').toStdString();
    EXPECT_TRUE(test::FlashEquals(*device, oldBytes)) << "the flash holds the kept firmware again";
    EXPECT_EQ(device->snapshot().flash, oldFlash);
}

}  // namespace
}  // namespace kx4
