#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace kx4::test {

// Points the user's data folder (XDG_DATA_HOME) at a temporary folder for the whole
// test run, so that nothing the tool keeps there (the settings backups of every
// update) lands in the real home. Child processes inherit it. Call first in main.
inline void SandboxUserData()
{
    static QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
}

}  // namespace kx4::test
