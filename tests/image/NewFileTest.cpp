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

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(NewFile, NumberedNames)
{
    EXPECT_EQ(NumberedFileName(QStringLiteral("KX4-flash_a"), QStringLiteral(".mot"), 1), "KX4-flash_a.mot");
    EXPECT_EQ(NumberedFileName(QStringLiteral("KX4-flash_a"), QStringLiteral(".mot"), 2), "KX4-flash_a_2.mot");
    EXPECT_EQ(NumberedFileName(QStringLiteral("b"), QStringLiteral(".txt"), 10), "b_10.txt");
}

TEST(NewFile, EachWriteTakesTheNextFreeNameAndSkipsLinks)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("nested/backups"));  // created when missing
    const FileWriteResult first = WriteNewFileIn(folder, QStringLiteral("old"), QStringLiteral(".mot"), "one");
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.path, QDir(folder).filePath(QStringLiteral("old.mot")));

    // A dangling link under the second name counts as taken and stays as it is.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nowhere")), QDir(folder).filePath(QStringLiteral("old_2.mot"))));
    const FileWriteResult second = WriteNewFileIn(folder, QStringLiteral("old"), QStringLiteral(".mot"), "two");
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.path, QDir(folder).filePath(QStringLiteral("old_3.mot")));

    EXPECT_EQ(ReadAll(first.path), "one");
    EXPECT_EQ(ReadAll(second.path), "two");
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("old_2.mot"))).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System).size(), 3) << "no temporary file left";
}

TEST(NewFile, WhatIsNotARegularFileIsNeverReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mot")));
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
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const int size : {10000, 100000}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("old.mot"));
        const FileWriteResult result = WriteFileAtomically(path, QByteArray(size, 'x'), ExistingFile::Replace);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, path + QStringLiteral(": ") + reason);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary left";
}

}  // namespace
}  // namespace kx4
