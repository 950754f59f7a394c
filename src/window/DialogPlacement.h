#pragma once

class QWidget;

namespace kx4 {

// The program's dialogs open centred on the screen, whoever owns them.
void CentreOnScreen(QWidget& window);

}  // namespace kx4
