#pragma once

class QCoreApplication;
class QTranslator;

namespace kx4 {

// Qt's own Japanese texts for its standard dialogs and buttons (file dialog, message
// box buttons, context menus of text fields): qtbase_ja from Qt's translations folder
// (Debian: qt6-translations-l10n). Japanese whatever the PC's locale, like the rest
// of the window. Returns the installed translator (owned by `app`), null when the file
// is missing; the texts then stay Qt's English.
QTranslator* InstallQtTranslations(QCoreApplication& app);

}  // namespace kx4
