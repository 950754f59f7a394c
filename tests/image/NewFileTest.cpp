// Files that must never replace another: the numbered names and the exclusive,
// atomic write shared by the settings backups and the kept firmware.
#include "NewFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kx4 {
namespace {

// An unreadable or missing file yields an empty array, so comparisons against expected non-empty
// content fail instead of throwing.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(NewFile, NumberedNames)
{
    // Number 1 keeps the bare name; from 2 on, "_n" goes before the extension, and the number is
    // written in full, as 10 shows.
    EXPECT_EQ(NumberedFileName(QStringLiteral("KX4-flash_a"), QStringLiteral(".mot"), 1), "KX4-flash_a.mot");
    EXPECT_EQ(NumberedFileName(QStringLiteral("KX4-flash_a"), QStringLiteral(".mot"), 2), "KX4-flash_a_2.mot");
    EXPECT_EQ(NumberedFileName(QStringLiteral("b"), QStringLiteral(".txt"), 10), "b_10.txt");
}

TEST(NewFile, EachWriteTakesTheNextFreeNameAndSkipsLinks)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("nested/backups"));  // created when missing
    // The folder two levels down does not exist yet; the first write must create it.
    const FileWriteResult first = WriteNewFileIn(folder, QStringLiteral("old"), QStringLiteral(".mot"), "one");
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.path, QDir(folder).filePath(QStringLiteral("old.mot")));

    // A dangling link under the second name counts as taken and stays as it is.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nowhere")), QDir(folder).filePath(QStringLiteral("old_2.mot"))));
    // old_2.mot is held by a link whose target does not exist, yet it still counts as taken, so
    // the next free number is 3.
    const FileWriteResult second = WriteNewFileIn(folder, QStringLiteral("old"), QStringLiteral(".mot"), "two");
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.path, QDir(folder).filePath(QStringLiteral("old_3.mot")));

    EXPECT_EQ(ReadAll(first.path), "one");
    EXPECT_EQ(ReadAll(second.path), "two");
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("old_2.mot"))).isSymLink());
    // The link's target was never created, so nothing was written through the link.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
    // QDir::System is needed for a broken symlink to appear in the list; the three entries are
    // old.mot, the link and old_3.mot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System).size(), 3) << "no temporary file left";
}

TEST(NewFile, WhatIsNotARegularFileIsNeverReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mot")));
    // Keep and Replace both refuse a directory under the name, and the directory must still be
    // there after each attempt.
    for (const ExistingFile existing : {ExistingFile::Keep, ExistingFile::Replace}) {
        const FileWriteResult r = WriteFileAtomically(dir.filePath(QStringLiteral("folder.mot")), "x", existing);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("通常のファイルではありません"))) << r.error.toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.mot"))).isDir());
    }
}

TEST(NewFile, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    // A regular file named "file" makes the folder path "file/sub" impossible to create.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const FileWriteResult r =
        WriteNewFileIn(dir.filePath(QStringLiteral("file/sub")), QStringLiteral("x"), QStringLiteral(".mot"), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.endsWith(QStringLiteral("フォルダを作れません"))) << r.error.toStdString();
}

// A disk that fills up (here: the file size limit) mid-write: the system's reason, not
// "Unknown error", and nothing cut short left under the name, whether the content
// fits the write buffer or not.
TEST(NewFile, AWriteCutShortNamesTheSystemsReasonAndLeavesNoFile)
{
    QTemporaryDir dir;
    // Ignoring SIGXFSZ turns a write past RLIMIT_FSIZE into a failed write with EFBIG instead of
    // killing the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit drops to 4096 bytes; both sizes tried exceed it.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The reason is taken from strerror in the local encoding, so the expected text matches
    // whatever language the system uses.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const int size : {10000, 100000}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("old.mot"));
        const FileWriteResult result = WriteFileAtomically(path, QByteArray(size, 'x'), ExistingFile::Replace);
        EXPECT_FALSE(result.ok);
        // The error is the target path, ": ", then the system's words, whichever size failed.
        EXPECT_EQ(result.error, path + QStringLiteral(": ") + reason) << result.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // The limit is restored before the signal handler, so nothing later in the process can hit the
    // limit while SIGXFSZ is handled by default.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);
    // Hidden entries are listed as well, so a temporary file with a dotted name would still be
    // caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary left";
}

// Every entry of a folder, hidden ones included (no temporary file may be left behind).
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(FolderHandle, FilesGoIntoTheFolderOpenedEvenWhenItsPathIsSwappedForALink)
{
    QTemporaryDir dir;
    QDir parent(dir.path());
    // Passing true creates backups/site, which does not exist yet.
    const FolderHandle folder = FolderHandle::Open(parent.filePath(QStringLiteral("backups/site")), true);
    ASSERT_TRUE(folder.IsOpen()) << folder.Error().toStdString();
    EXPECT_TRUE(folder.Error().isEmpty());
    // An empty string from ProveWritable means the check passed.
    EXPECT_TRUE(folder.ProveWritable().isEmpty());

    // The opened folder is moved away, and a link to an empty folder takes its old path. Writes
    // must still land in the moved folder.
    ASSERT_TRUE(parent.rename(QStringLiteral("backups"), QStringLiteral("moved")));
    ASSERT_TRUE(parent.mkdir(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(parent.filePath(QStringLiteral("elsewhere")), parent.filePath(QStringLiteral("backups"))));

    EXPECT_TRUE(folder.WriteNew(QStringLiteral("a.txt"), "new\n").ok);
    EXPECT_TRUE(folder.WriteReplacing(QStringLiteral("b.txt"), "replaced\n").ok);
    EXPECT_TRUE(folder.WriteNewNumbered(QStringLiteral("a"), QStringLiteral(".txt"), "second\n").ok);
    // Entries sorts by name; a.txt already exists, so WriteNewNumbered gives the second file
    // a_2.txt.
    EXPECT_EQ(Entries(parent.filePath(QStringLiteral("moved/site"))), (QStringList{"a.txt", "a_2.txt", "b.txt"}));
    EXPECT_EQ(ReadAll(parent.filePath(QStringLiteral("moved/site/a_2.txt"))), "second\n");
    EXPECT_TRUE(Entries(parent.filePath(QStringLiteral("elsewhere"))).isEmpty());
}

TEST(FolderHandle, NoSymbolicLinkIsFollowed)
{
    QTemporaryDir dir;
    QDir parent(dir.path());
    ASSERT_TRUE(parent.mkdir(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(parent.filePath(QStringLiteral("real")), parent.filePath(QStringLiteral("link"))));
    // The folder itself a link: refused, with or without creating.
    for (const bool create : {false, true}) {
        const FolderHandle linked = FolderHandle::Open(parent.filePath(QStringLiteral("link")), create);
        EXPECT_FALSE(linked.IsOpen());
        EXPECT_TRUE(linked.Error().endsWith(QStringLiteral("シンボリックリンクのフォルダには書き込みません")))
            << linked.Error().toStdString();
        // A handle that failed to open refuses writes instead of falling back to the path.
        EXPECT_FALSE(linked.WriteNew(QStringLiteral("x"), "x").ok);
    }
    EXPECT_TRUE(Entries(parent.filePath(QStringLiteral("real"))).isEmpty());
    // "link/" would follow it: refused all the same.
    EXPECT_FALSE(FolderHandle::Open(parent.filePath(QStringLiteral("link")) + QLatin1Char('/'), false).IsOpen());

    const FolderHandle folder = FolderHandle::Open(parent.filePath(QStringLiteral("real")), false);
    ASSERT_TRUE(folder.IsOpen());
    QFile outside(parent.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep me\n");
    outside.close();
    // report.json links to a file outside the folder, and new.txt links to a path that does not
    // exist.
    ASSERT_TRUE(QFile::link(outside.fileName(), parent.filePath(QStringLiteral("real/report.json"))));
    ASSERT_TRUE(
        QFile::link(parent.filePath(QStringLiteral("nowhere")), parent.filePath(QStringLiteral("real/new.txt"))));

    // A new file never takes a name a link holds, dangling or not.
    const FileWriteResult taken = folder.WriteNew(QStringLiteral("new.txt"), "x");
    EXPECT_FALSE(taken.ok);
    EXPECT_TRUE(taken.error.endsWith(QStringLiteral("new.txt: 既にあります"))) << taken.error.toStdString();
    // The dangling link's target was not created by the refused write.
    EXPECT_FALSE(QFileInfo::exists(parent.filePath(QStringLiteral("nowhere"))));
    // A replacement replaces the link itself; its target keeps its bytes.
    const FileWriteResult replaced = folder.WriteReplacing(QStringLiteral("report.json"), "{}\n");
    ASSERT_TRUE(replaced.ok) << replaced.error.toStdString();
    EXPECT_FALSE(QFileInfo(parent.filePath(QStringLiteral("real/report.json"))).isSymLink());
    EXPECT_EQ(ReadAll(parent.filePath(QStringLiteral("real/report.json"))), "{}\n");
    EXPECT_EQ(ReadAll(outside.fileName()), "keep me\n");
    // new.txt is still the dangling link, and report.json is now a regular file; no temporary
    // remains.
    EXPECT_EQ(Entries(parent.filePath(QStringLiteral("real"))), (QStringList{"new.txt", "report.json"}));
    // Removing takes the link, never its target.
    ASSERT_TRUE(QFile::link(outside.fileName(), parent.filePath(QStringLiteral("real/marker.txt"))));
    // Remove reports success and deletes only the name inside the folder.
    EXPECT_TRUE(folder.Remove(QStringLiteral("marker.txt")));
    EXPECT_EQ(ReadAll(outside.fileName()), "keep me\n");
}

TEST(FolderHandle, WriteFileReplacingNeverWritesThroughALink)
{
    QTemporaryDir dir;
    QDir parent(dir.path());
    QFile target(parent.filePath(QStringLiteral("precious.txt")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious\n");
    target.close();
    const QString report = parent.filePath(QStringLiteral("report.json"));
    ASSERT_TRUE(QFile::link(target.fileName(), report));
    // The free function behaves like the handle: the link at the path is swapped for a regular
    // file.
    const FileWriteResult written = WriteFileReplacing(report, "{\"a\":1}\n");
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.path, report);
    EXPECT_FALSE(QFileInfo(report).isSymLink());
    EXPECT_EQ(ReadAll(report), "{\"a\":1}\n");
    EXPECT_EQ(ReadAll(target.fileName()), "precious\n");
    EXPECT_EQ(Entries(dir.path()), (QStringList{"precious.txt", "report.json"})) << "no temporary file left";
    // Again over the regular file it is now: replaced as a whole.
    ASSERT_TRUE(WriteFileReplacing(report, "2\n").ok);
    EXPECT_EQ(ReadAll(report), "2\n");
}

TEST(FolderHandle, FailuresNameThePathAndTheSystemsWords)
{
    QTemporaryDir dir;
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("missing"));
    const FolderHandle folder = FolderHandle::Open(missing, false);
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(folder.Error(), missing + QStringLiteral(": No such file or directory"));
    // A missing folder is named in the error, not the file r.json inside it.
    const FileWriteResult written = WriteFileReplacing(QDir(missing).filePath(QStringLiteral("r.json")), "x");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, missing + QStringLiteral(": No such file or directory"));
    // A folder that is a file.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // When the path is a regular file, the error carries the system's words for that case.
    EXPECT_EQ(FolderHandle::Open(file.fileName(), false).Error(),
              file.fileName() + QStringLiteral(": Not a directory"));
}

}  // namespace
}  // namespace kx4
