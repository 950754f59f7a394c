#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kx4::test {

// After each test: no settings backup waits for its write-back any more. A backup
// left not written back stays the one that counts for its device server, and the
// next test may get a simulated device server at the same address and port; each
// test starts as on a fresh PC (tests of that rule use a data folder of their own).
class ForgetPendingBackups final : public ::testing::EmptyTestEventListener {
public:
    explicit ForgetPendingBackups(QString dataHome) : dataHome_(std::move(dataHome)) {}
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QDir backups(QDir(dataHome_).filePath(QStringLiteral("kx4update/settings-backups")));
        for (const QString& marker : backups.entryList({QStringLiteral("KX4-pending_*")}, QDir::Files)) {
            backups.remove(marker);
        }
    }

private:
    QString dataHome_;
};

// Points the user's data folder (XDG_DATA_HOME) at a temporary folder for the whole
// test run, so that nothing the tool keeps there (the settings backups of every
// update) lands in the real home. Child processes inherit it. Call first in main.
inline void SandboxUserData()
{
    static QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetPendingBackups(folder.path()));
}

}  // namespace kx4::test
