#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QCoreApplication;

namespace kx4 {

// The language a person reads the tool in. Japanese is the default everywhere,
// whatever the PC's locale; English is chosen explicitly (--lang en, KX4_LANG=en,
// the window's options). Machine-readable output (JSON, exit codes, files) never
// changes with it.
enum class Language { Japanese, English };

// "ja" and "en"; anything else is not a language of the tool.
std::optional<Language> LanguageNamed(QStringView name);
QString LanguageCode(Language language);

// KX4_LANG from the environment: no language when unset or empty, an error text
// ("KX4_LANG must be ja or en") when it names something else.
struct EnvironmentLanguage {
    std::optional<Language> language;
    QString error;
};
EnvironmentLanguage LanguageFromEnvironment();

// Makes every tr() of the tool answer in `language` from now on: English installs
// the tool's compiled English catalogues (built into the program), Japanese removes
// them, so the Japanese source texts show. Qt sends LanguageChange to every widget.
// Returns false when a catalogue could not be loaded; the language then stays as it was.
bool UseLanguage(QCoreApplication& app, Language language);

// The language UseLanguage last set; Japanese before any call.
Language CurrentLanguage();

}  // namespace kx4
