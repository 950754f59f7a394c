#pragma once

#include "Language.h"

class QCoreApplication;
class QTranslator;

namespace kx4 {

// Qt's own Japanese texts for its standard dialogs and buttons (file dialog, message
// box buttons, context menus of text fields): qtbase_ja from Qt's translations folder
// (Debian: qt6-translations-l10n). Japanese whatever the PC's locale, like the rest
// of the window. Returns the installed translator (owned by `app`), null when the file
// is missing; the texts then stay Qt's English.
QTranslator* InstallQtTranslations(QCoreApplication& app);

// The window's language, at the start and when the options change it: the tool's
// catalogues (UseLanguage) and Qt's own texts with them, qtbase_ja installed for
// Japanese (once) and removed for English, where Qt's own English shows. Every widget
// then receives QEvent::LanguageChange. False when the English catalogues could not
// be loaded (the tool's texts then stay Japanese).
bool UseWindowLanguage(QCoreApplication& app, Language language);

}  // namespace kx4
