#pragma once

#include <QString>

namespace kx4 {

// Renders the PC network settings dialog (plain and in re-write mode) and the
// re-write settings dialog into outDir as PNG files, each under a drawn title bar
// that shows the caption. Needs a QApplication.
void RenderNetworkDialogScenes(const QString& outDir);

}  // namespace kx4
