// The run's log file: its head, its time stamps, and how it treats what is already at
// its path; the output paths checked before a run sends anything.
#include "RunLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kx4 {
namespace {

// Reads the whole file as bytes. A file that cannot be opened gives a marker text rather than
// empty bytes, so a match with an empty QByteArray also proves the file exists.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A clock that advances 1.5 s with every line, at UTC+09:00.
RunLogFile::Clock SteppingClock()
{
    // The time sits behind a shared_ptr so that every copy of the returned lambda steps one and
    // the same clock. It starts at 20:05:31.250 with an offset of 9 × 3600 = 32400 s, shown as
    // +09:00.
    auto now = std::make_shared<QDateTime>(QDate(2026, 12, 13), QTime(20, 5, 31, 250), Qt::OffsetFromUTC, 9 * 3600);
    return [now] {
        // Hands out the current time and only then steps it, so the first call gives 31.250, the
        // second 32.750 and the third 34.250.
        const QDateTime time = *now;
        *now = now->addMSecs(1500);
        return time;
    };
}

TEST(RunLogFile, TheHeadComesFirstAndEveryLineCarriesItsTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    {
        RunLogFile log(SteppingClock());
        ASSERT_EQ(log.Open(path), QString());
        // The expected text shows this line stamped 31.250, the first tick, even though it reaches
        // the file after the head: its time is taken when it is appended, not when it is written.
        log.Append("OK: Read ROM Data");  // before the head: held, then written after it
        // Head lines get a "# " prefix and no time. The next stamp, 32.750, is one tick after
        // 31.250, so the head takes no tick.
        log.WriteHead({"kx4update-cli 1.0.0", "update 127.0.0.2:10777", "image: built-in, CRC 1A2B"});
        log.Append(QStringLiteral("イレース   : OK"));
        // An empty line leaves the stamp alone on its line, with no trailing space.
        log.Append("");
        // Ignored, and it takes no tick either: "last" is stamped 35.750, one step after 34.250.
        log.WriteHead({"a second head is ignored"});
        log.Append("last");
    }
    EXPECT_EQ(Contents(path), QStringLiteral("# kx4update-cli 1.0.0\n"
                                             "# update 127.0.0.2:10777\n"
                                             "# image: built-in, CRC 1A2B\n"
                                             "2026-12-13T20:05:31.250+09:00 OK: Read ROM Data\n"
                                             "2026-12-13T20:05:32.750+09:00 イレース   : OK\n"
                                             "2026-12-13T20:05:34.250+09:00\n"
                                             "2026-12-13T20:05:35.750+09:00 last\n")
                                  .toUtf8());
}

TEST(RunLogFile, LinesHeldForAHeadThatNeverCameAreWrittenOnClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    {
        RunLogFile log(SteppingClock());
        ASSERT_EQ(log.Open(path), QString());
        // Held because no head has been written yet; the destructor at the end of the block writes
        // it out.
        log.Append(QStringLiteral("エラー: no image"));
        // What a killed process leaves: nothing yet, the line is held.
        EXPECT_EQ(Contents(path), QByteArray());
    }
    EXPECT_EQ(Contents(path), QStringLiteral("2026-12-13T20:05:31.250+09:00 エラー: no image\n").toUtf8());
}

TEST(RunLogFile, EachLineIsOnDiskOnceItIsAppended)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    // There is no block here, so the check below runs while the log is still open. The line must
    // therefore be on disk as soon as Append returns.
    RunLogFile log(SteppingClock());
    ASSERT_EQ(log.Open(path), QString());
    log.WriteHead({"h"});
    log.Append("one");
    EXPECT_EQ(Contents(path), QByteArray("# h\n2026-12-13T20:05:31.250+09:00 one\n"));
}

TEST(RunLogFile, WhatIsAtThePathIsReplacedNeverFollowed)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me\n");
    file.close();
    const QString linked = dir.filePath("linked.log");
    ASSERT_TRUE(QFile::link(victim, linked));
    const QString old = dir.filePath("old.log");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("an older run\n");
    oldFile.close();
    // A link and an older regular file are treated the same way: after Open the path is a new
    // regular file holding only this run's head, and the older run's text is gone.
    for (const QString& path : {linked, old}) {
        RunLogFile log(SteppingClock());
        ASSERT_EQ(log.Open(path), QString());
        log.WriteHead({"new"});
        log.Close();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(Contents(path), QByteArray("# new\n"));
    }
    // The link's target keeps its bytes, so Open replaced the link rather than writing through it.
    EXPECT_EQ(Contents(victim), QByteArray("keep me\n"));

    // Neither a folder nor a FIFO is taken: the FIFO would block, the folder is no file.
    const QString fifo = dir.filePath("fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    RunLogFile log;
    EXPECT_EQ(log.Open(fifo), "not a regular file");
    EXPECT_EQ(log.Open(dir.path()), "not a regular file");
    // Continue refuses the same kinds of path as Open. Each refusal comes back as text, and the
    // log stays closed.
    EXPECT_EQ(log.Continue(fifo), "not a regular file");
    EXPECT_FALSE(log.IsOpen());
}

TEST(RunLogFile, ContinueAppendsToWhatAnotherWriterLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    {
        RunLogFile child(SteppingClock());
        ASSERT_EQ(child.Open(path), QString());
        child.WriteHead({"child"});
        child.Append("its line");
    }
    {
        RunLogFile parent(SteppingClock());
        ASSERT_EQ(parent.Continue(path), QString());
        parent.Append("after it");
    }
    EXPECT_EQ(Contents(path), QByteArray("# child\n2026-12-13T20:05:31.250+09:00 its line\n"
                                         "2026-12-13T20:05:31.250+09:00 after it\n"));
    // A child that never started left no file: it is created, without a head.
    const QString none = dir.filePath("none.log");
    RunLogFile parent(SteppingClock());
    ASSERT_EQ(parent.Continue(none), QString());
    parent.Append("never started");
    parent.Close();
    EXPECT_EQ(Contents(none), QByteArray("2026-12-13T20:05:31.250+09:00 never started\n"));

    // A symbolic link planted where the child's log should be is replaced, never appended through.
    const QString victim = dir.filePath("victim.txt");
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("keep me\n");
    victimFile.close();
    const QString linked = dir.filePath("linked.log");
    ASSERT_TRUE(QFile::link(victim, linked));
    RunLogFile after(SteppingClock());
    ASSERT_EQ(after.Continue(linked), QString());
    after.Append("the fleet's line");
    after.Close();
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(Contents(linked), QByteArray("2026-12-13T20:05:31.250+09:00 the fleet's line\n"));
    EXPECT_EQ(Contents(victim), QByteArray("keep me\n"));
}

// The stamp is ISO 8601 with milliseconds padded to three digits, so 6 ms becomes .006. A UTC time
// ends in Z; an offset time ends in ±hh:mm, here −5 × 3600 s as -05:00.
TEST(RunLogFile, TheTimeStampIsLocalTimeWithItsOffset)
{
    const QDateTime utc(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    EXPECT_EQ(RunLogFile::TimeStamp(utc), "2026-01-02T03:04:05.006Z");
    const QDateTime west(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::OffsetFromUTC, -5 * 3600);
    EXPECT_EQ(RunLogFile::TimeStamp(west), "2026-01-02T03:04:05.006-05:00");
}

// OutputFileProblem returns an empty string when the path may be written, and otherwise a text
// naming what stops it.
TEST(OutputPaths, AFileMayGoOnlyIntoAFolderThatExistsAndNeverOnAFolder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("existing.json");
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        QString path;
        QString problem;
    };
    // A trailing slash marks the path as a folder even though sub does not exist. A path through
    // an existing file names that file rather than calling a folder missing.
    const std::vector<Case> cases{
        {dir.filePath("new.json"), ""},
        {file, ""},  // replaced as a whole
        {dir.filePath("missing/r.json"), "no such folder " + dir.filePath("missing")},
        {dir.path(), dir.path() + " is a folder"},
        {dir.filePath("sub/"), dir.filePath("sub/") + " is a folder"},
        {file + "/r.json", file + " is not a folder"},
        {"", "no file name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputFileProblem(c.path), c.problem) << c.path.toStdString();
    }
}

TEST(OutputPaths, ALogFolderIsCreatedWhenItCanBe)
{
    QTemporaryDir dir;
    // Two levels, logs and site-a, are missing here, and one call makes both.
    const QString nested = dir.filePath("logs/site-a");
    EXPECT_EQ(OutputFolderProblem(nested), QString());
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_EQ(OutputFolderProblem(nested), QString()) << "an existing folder";
    const QString file = dir.filePath("file");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(OutputFolderProblem(file), file + " is not a folder");
    // A path under a plain file names that file, with the same text as for the file itself.
    EXPECT_EQ(OutputFolderProblem(file + "/logs"), file + " is not a folder");
    EXPECT_EQ(OutputFolderProblem(""), "no folder name");
}

}  // namespace
}  // namespace kx4
