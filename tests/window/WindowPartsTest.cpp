// The small parts behind the window: the --device option, the adapter table a test
// harness injects, the status bar's verdict and the sounds played from memory.
#include "DeviceOption.h"
#include "EmbeddedResources.h"
#include "MainWindow.h"
#include "QtTranslations.h"
#include "UpdateOutcome.h"
#include "WaveSound.h"
#include "WindowTestRig.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

TEST(DeviceOption, AddressAndOptionalPort)
{
    struct Case {
        const char* text;
        const char* address;
        int port;
        bool loopback;
        bool portGiven;
    };
    const Case cases[] = {
        {"127.0.0.2", "127.0.0.2", 10777, true, false},
        {"127.0.0.2:20777", "127.0.0.2", 20777, true, true},
        {"192.0.2.1:9004", "192.0.2.1", 9004, false, true},
        {"010.000.002.001", "10.0.2.1", 10777, false, false},  // leading zeros are decimal, not octal
        {"127.255.255.254:64000", "127.255.255.254", 64000, true, true},
        {"127.0.0.2:10777", "127.0.0.2", 10777, true, true},  // the default port, but given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto parsed = ParseDeviceOption(QString::fromLatin1(c.text), error);
        // An ASSERT inside the loop ends the whole test, not just this case, so `parsed` is never
        // dereferenced when empty. The parser's own error text is printed on failure.
        ASSERT_TRUE(parsed.has_value()) << error.toStdString();
        EXPECT_EQ(parsed->target.IPAddress, QString::fromLatin1(c.address));
        EXPECT_EQ(parsed->target.ClientPort, c.port);
        EXPECT_EQ(parsed->loopback, c.loopback);
        EXPECT_EQ(parsed->portGiven, c.portGiven);
    }
}

// Each refusal must also leave a non-empty reason in `error`. The cases cover empty text and a
// host name, too few or too many octets, an octet of 256, a sign, an empty port, ports 0 and 64001
// (64000 is accepted above), a non-digit port, two colons, hex, spaces at either end, and trailing
// text after the port.
TEST(DeviceOption, RefusesAnythingElseWithAReason)
{
    for (const char* text :
         {"", "localhost", "127.0.0", "127.0.0.2.1", "256.0.0.1", "1.2.3.-4", "1.2.3.4:", "1.2.3.4:0", "1.2.3.4:64001",
          "1.2.3.4:12x", "1.2.3.4:1:2", "0x7f.0.0.1", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4;rm"}) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(ParseDeviceOption(QString::fromLatin1(text), error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// Wave builds a RIFF file in memory: "RIFF", a little-endian size counting everything after that
// size field, then "WAVE", the fmt chunk, `extraChunk` exactly as given, and the data chunk. For
// example, a 16-byte fmt body and 6 data bytes with no extra chunk give a RIFF size of 4+24+14 =
// 38.
QByteArray Wave(const QByteArray& fmtBody, const QByteArray& data, const QByteArray& extraChunk = {})
{
    // Each chunk is a 4-byte id, the body's length in little-endian, the body, and one zero pad
    // byte when the length is odd. The size field keeps the unpadded length, so a 3-byte body
    // takes 4+4+3+1 = 12 bytes.
    auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray out(id, 4);
        char size[4];
        qToLittleEndian<quint32>(static_cast<quint32>(body.size()), size);
        out.append(size, 4).append(body);
        if (body.size() % 2 != 0) {
            out.append('\0');
        }
        return out;
    };
    // `extraChunk` sits between fmt and data, so a parser that expects data right after fmt cannot
    // pass these tests.
    QByteArray riff = QByteArray("WAVE") + chunk("fmt ", fmtBody) + extraChunk + chunk("data", data);
    char size[4];
    qToLittleEndian<quint32>(static_cast<quint32>(riff.size()), size);
    return QByteArray("RIFF") + QByteArray(size, 4) + riff;
}

// PcmFormat fills the 16-byte fmt body and derives two of its fields. Byte rate is
// rate*channels*bits/8 and block align is channels*bits/8. For tag 1, 2 channels, 22050 Hz and 8
// bits, these come to 44100 and 2.
QByteArray PcmFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    QByteArray body(16, '\0');
    qToLittleEndian<quint16>(tag, body.data());
    qToLittleEndian<quint16>(channels, body.data() + 2);
    qToLittleEndian<quint32>(rate, body.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, body.data() + 8);
    qToLittleEndian<quint16>(static_cast<quint16>(channels * bits / 8), body.data() + 12);
    qToLittleEndian<quint16>(bits, body.data() + 14);
    return body;
}

TEST(WaveSound, TheEmbeddedSoundsAreUncompressedPcm)
{
    for (const QByteArray& file : {SuccessSound(), FailureSound()}) {
        const auto wave = ParseWave(file);
        ASSERT_TRUE(wave.has_value());
        EXPECT_GT(wave->samples.size(), 0);
        EXPECT_GT(wave->format.sampleRate(), 0);
        EXPECT_GE(wave->format.channelCount(), 1);
        // The sample bytes must be a whole number of frames, so no partial frame is left at the
        // end.
        EXPECT_EQ(wave->samples.size() % wave->format.bytesPerFrame(), 0);
    }
}

TEST(WaveSound, ReadsFormatAndDataPastOtherChunks)
{
    const QByteArray samples("\x01\x02\x03\x04\x05\x06", 6);
    // The LIST chunk is written by hand: id, size 3, "abc" and a pad byte, 12 bytes in all. The
    // parser has to honour the pad to land on "data".
    const auto wave = ParseWave(Wave(PcmFormat(1, 2, 22050, 8), samples, QByteArray("LIST\x03\0\0\0abc\0", 12)));
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->format.channelCount(), 2);
    EXPECT_EQ(wave->format.sampleRate(), 22050);
    // 8-bit WAVE samples are unsigned, hence UInt8.
    EXPECT_EQ(wave->format.sampleFormat(), QAudioFormat::UInt8);
    EXPECT_EQ(wave->samples, samples);
}

TEST(WaveSound, RefusesWhatItCannotPlaySafely)
{
    const QByteArray samples(8, '\x10');
    QByteArray truncated = Wave(PcmFormat(1, 1, 8000, 16), samples);
    // Dropping 3 of the 8 data bytes leaves the RIFF and data size fields still claiming all 8.
    truncated.chop(3);  // the data chunk claims more than the file holds
    // The other refusals are: no bytes at all, a bare "RIFF" tag, format tag 3, a 12-bit sample
    // size, zero channels, and a fmt body cut to 10 of its 16 bytes.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("RIFF"),
        Wave(PcmFormat(3, 1, 8000, 32), samples),  // IEEE float, not PCM
        Wave(PcmFormat(1, 1, 8000, 12), samples),  // no such sample size
        Wave(PcmFormat(1, 0, 8000, 16), samples),  // no channels
        Wave(PcmFormat(1, 1, 8000, 16).left(10), samples),
        truncated,
    };
    for (const QByteArray& file : cases) {
        EXPECT_FALSE(ParseWave(file).has_value()) << file.toHex().toStdString();
    }
}

TEST(WaveSound, PlaysOnlyWhatItCanAndNeverBlocks)
{
    // Without an audio output (as on a build machine) nothing goes out; with one the
    // success sound starts and the call returns while it plays.
    const bool haveOutput = !QMediaDevices::defaultAudioOutput().isNull();
    // The failure sound is given bytes that cannot be parsed, so only Success has anything to
    // play.
    WaveSoundPlayer player(SuccessSound(), QByteArray("not a wave file"));
    EXPECT_FALSE(player.Playing());
    player.Play(ResultSound::Failure);
    EXPECT_FALSE(player.Playing()) << "an undecodable sound plays nothing";
    player.Play(ResultSound::Success);
    // Playing() is expected to be true right after Play returns whenever a default output exists,
    // which shows Play does not wait for the sound to finish.
    EXPECT_EQ(player.Playing(), haveOutput);
}

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    // The constructor sets the variable. The destructor unsets it, so afterwards it is absent
    // whatever value it had before.
    ScopedVariable(const char* name, const QByteArray& value) : name_(name) { qputenv(name_, value); }
    ~ScopedVariable() { qunsetenv(name_); }
    // Copying is deleted so the variable is unset by exactly one object.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name passed in must outlive the object; here it is a
    // literal or a constant.
    const char* name_;
};

// `--device 127.0.0.x` with KX4_TEST_ADAPTERS set: the dialog lists the injected
// adapters, as the command line's search does; a malformed list leaves no table.
TEST(DeviceOption, TheInjectedAdapterTableStandsForThePcs)
{
    QString error;
    const auto option = ParseDeviceOption(QStringLiteral("127.0.0.2"), error);
    ASSERT_TRUE(option);
    {
        const ScopedVariable injected(kInjectedAdaptersVariable, "127.0.6.1/255.255.255.0,127.0.0.1/255.0.0.0");
        MainWindowOptions options;
        std::unique_ptr<AdapterTable> adapters;
        ApplyDeviceOption(*option, options, adapters);
        ASSERT_NE(options.adapters, nullptr);
        EXPECT_EQ(options.adapters->IPv4Adapters(),
                  (std::vector<AdapterAddress>{{0x7F000601U, 0xFFFFFF00U}, kLoopbackAdapter}));
    }
    {
        const ScopedVariable malformed(kInjectedAdaptersVariable, "192.0.2.10/255.255.255.0");
        MainWindowOptions options;
        std::unique_ptr<AdapterTable> adapters;
        ApplyDeviceOption(*option, options, adapters);
        EXPECT_EQ(options.adapters, nullptr);
    }
}

// The window refuses a list outside loopback before it opens, with the command line's words.
TEST(WindowProgram, AMalformedInjectedAdapterListIsAUsageError)
{
    // The same refusal is expected with no arguments and with `--device`, so the variable's check
    // does not depend on the device option.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.2")}}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInjectedAdaptersVariable), QStringLiteral("10.0.0.1/255.0.0.0"));
        // The offscreen platform lets the window program start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KX4_WINDOW_PATH), arguments);
        // The child gets up to 60 seconds. The exit code and the exact stderr line are both fixed,
        // down to the trailing newline.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 64);
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()),
                  QStringLiteral("kx4update: KX4_TEST_ADAPTERS needs ADDR/NETMASK[,...] inside 127.0.0.0/8\n"));
    }
}

// Outcome sets the result, the failing step and both ROM versions; every other field keeps its
// default.
UpdateOutcome Outcome(UpdateResult result, UpdateStep step, const char* before, const char* after)
{
    UpdateOutcome outcome;
    outcome.result = result;
    outcome.failingStep = step;
    outcome.romVersionBefore = QString::fromLatin1(before);
    outcome.romVersionAfter = QString::fromLatin1(after);
    return outcome;
}

// The status bar's verdict after each kind of update; nothing for an update that did not run.
TEST(StatusBarVerdict, OkOrNgWithTheStepTheRomVersionTheTargetAndTheTime)
{
    // A fixed target and time make each verdict string fully predictable.
    const tagTCPIPPara target = ClientTargetAt(QStringLiteral("127.0.0.2"), 10777);
    const QTime at(14, 3, 9);
    // Reading the cases: Ok prints "OK", while Ng and InUse print "NG", followed by the failing
    // step's label in parentheses when the step names one (None adds nothing). Next comes "ROM"
    // with the after-version when it is set, otherwise the before-version, and the part is dropped
    // when both are empty. Then address:port and hh:mm:ss, parts separated by two spaces.
    // NotFound, NotSupported, Busy and Skipped give an empty string.
    const struct {
        UpdateOutcome outcome;
        const char* expected;
    } cases[] = {
        {Outcome(UpdateResult::Ok, UpdateStep::None, "N468-1.00", "N468-2.00"),
         "OK  ROM N468-2.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::Erase, "N468-1.00", ""),
         "NG (イレース)  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::Verify, "N468-1.00", ""),
         "NG (ベリファイ)  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::Restart, "N468-1.00", "N468-2.00"),
         "NG (リスタート)  ROM N468-2.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::Entry, "", ""), "NG (プログラムモード)  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::IdCheck, "N468-1.00", ""),
         "NG (ID照合)  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::Image, "N468-1.00", ""),
         "NG (ROMデータ)  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::Ng, UpdateStep::None, "N468-1.00", ""), "NG  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::InUse, UpdateStep::Entry, "N468-1.00", ""),
         "NG (プログラムモード)  ROM N468-1.00  127.0.0.2:10777  14:03:09"},
        {Outcome(UpdateResult::NotFound, UpdateStep::Detect, "", ""), ""},
        {Outcome(UpdateResult::NotSupported, UpdateStep::Detect, "N468-1.00", ""), ""},
        {Outcome(UpdateResult::Busy, UpdateStep::None, "", ""), ""},
        {Outcome(UpdateResult::Skipped, UpdateStep::None, "N468-2.00", ""), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VerdictText(c.outcome, target, at), QString::fromUtf8(c.expected));
    }
    // With `false` as the second argument, the connection text gains the R/W-less suffix; a
    // default-constructed target gives an empty string.
    EXPECT_EQ(ConnectionText(target, true), QStringLiteral("接続先: 127.0.0.2:10777"));
    EXPECT_EQ(ConnectionText(tagTCPIPPara{}, true), QString()) << "no device server asked for yet: nothing to name";
    EXPECT_EQ(ConnectionText(ClientTargetAt(QStringLiteral("127.0.6.2"), 64000), false),
              QStringLiteral("接続先: 127.0.6.2:64000（R/Wなし）"));
}

// Qt's translations loaded, the settings write-back's file dialog speaks Japanese and
// its name column shows a long backup name whole, address and port included.
TEST(SettingsBackupFileDialog, ShowsWholeFileNamesWithQtsJapaneseTexts)
{
    // The translator comes back null when Qt's Japanese catalogue cannot be loaded, and the
    // failure message names where it comes from.
    QTranslator* translator = InstallQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr) << "qtbase_ja (qt6-translations-l10n, scripts/bootstrap)";
    // The guard removes and deletes the translator on every exit, failed ASSERTs included, so
    // later tests in this process get Qt's untranslated texts.
    const auto removed = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The longest name a backup gets: the widest address and port.
    const QString longName = QStringLiteral("KX4-settings_255.255.255.255_64000_20251231-235959-999.txt");
    // An empty file is enough for the model to list the name.
    QFile file(QDir(folder.path()).filePath(longName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::unique_ptr<QFileDialog> dialog = SettingsBackupFileDialog(folder.path());
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // Column 0 must fit the name's full text width plus the icon's width.
    const int needed = view->fontMetrics().horizontalAdvance(longName) + view->iconSize().width();
    // QFileSystemModel fills in after events are processed, and the column is sized after that, so
    // the check polls for up to 10 seconds and processes events on each try.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return model->index(QDir(folder.path()).filePath(longName)).isValid() &&
                   view->header()->sectionSize(0) >= needed;
        },
        10000))
        << view->header()->sectionSize(0) << " < " << needed;
    EXPECT_GE(view->header()->sectionSize(0), needed);
    EXPECT_EQ(view->textElideMode(), Qt::ElideRight) << "never cut in the middle";
    // Qt's own dialog, not the desktop's (which cuts names in the middle and knows no
    // translation of ours), in the view with columns.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("設定の書き戻し"));
    // Both sides are made absolute so that different spellings of the same folder compare equal.
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder.path()).absolutePath());
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名前"));
    // The dialog is rejected, so it closes without choosing a file.
    dialog->reject();
}

}  // namespace
}  // namespace kx4
