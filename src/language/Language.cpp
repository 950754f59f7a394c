#include "Language.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <memory>
#include <vector>

namespace kx4 {
namespace {

constexpr auto kEnvironmentVariable = "KX4_LANG";

// One compiled catalogue per layer that holds texts (built from translations/*.ts
// into the resource folder :/i18n).
constexpr std::array kEnglishCatalogues{"kx4_protocol_en", "kx4_workflow_en", "kx4_window_en", "kx4_cli_en"};

// Owned by the application object, so that they go with it and never outlive it.
std::vector<QPointer<QTranslator>>& InstalledCatalogues()
{
    static std::vector<QPointer<QTranslator>> installed;
    return installed;
}

Language& Current()
{
    static Language current = Language::Japanese;
    return current;
}

void RemoveCatalogues()
{
    for (const QPointer<QTranslator>& translator : InstalledCatalogues()) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    InstalledCatalogues().clear();
}

}  // namespace

std::optional<Language> LanguageNamed(QStringView name)
{
    if (name == u"ja") {
        return Language::Japanese;
    }
    if (name == u"en") {
        return Language::English;
    }
    return std::nullopt;
}

QString LanguageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ja");
}

EnvironmentLanguage LanguageFromEnvironment()
{
    const QString value = qEnvironmentVariable(kEnvironmentVariable);
    if (value.isEmpty()) {
        return {};
    }
    if (const auto language = LanguageNamed(value)) {
        return {language, {}};
    }
    return {std::nullopt, QStringLiteral("%1 must be ja or en").arg(QLatin1String(kEnvironmentVariable))};
}

bool UseLanguage(QCoreApplication& app, Language language)
{
    // Loaded before anything is taken away: a catalogue that cannot be loaded leaves the
    // language as it was.
    std::vector<std::unique_ptr<QTranslator>> loaded;
    if (language == Language::English) {
        for (const char* catalogue : kEnglishCatalogues) {
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(QLatin1String(catalogue), QStringLiteral(":/i18n"))) {
                return false;
            }
            loaded.push_back(std::move(translator));
        }
    }
    RemoveCatalogues();
    for (std::unique_ptr<QTranslator>& translator : loaded) {
        translator->setParent(&app);
        QCoreApplication::installTranslator(translator.get());
        InstalledCatalogues().emplace_back(translator.release());
    }
    Current() = language;
    return true;
}

Language CurrentLanguage()
{
    return Current();
}

}  // namespace kx4
