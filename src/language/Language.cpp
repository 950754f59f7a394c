#include "Language.h"

#include <QCoreApplication>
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

std::vector<std::unique_ptr<QTranslator>>& InstalledCatalogues()
{
    static std::vector<std::unique_ptr<QTranslator>> installed;
    return installed;
}

Language& Current()
{
    static Language current = Language::Japanese;
    return current;
}

void RemoveCatalogues()
{
    for (const auto& translator : InstalledCatalogues()) {
        QCoreApplication::removeTranslator(translator.get());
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
    (void)app;  // translators are process-wide; the parameter says an application must exist
    RemoveCatalogues();
    Current() = Language::Japanese;
    if (language == Language::Japanese) {
        return true;
    }
    std::vector<std::unique_ptr<QTranslator>> loaded;
    for (const char* catalogue : kEnglishCatalogues) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QLatin1String(catalogue), QStringLiteral(":/i18n"))) {
            return false;
        }
        loaded.push_back(std::move(translator));
    }
    for (auto& translator : loaded) {
        QCoreApplication::installTranslator(translator.get());
        InstalledCatalogues().push_back(std::move(translator));
    }
    Current() = language;
    return true;
}

Language CurrentLanguage()
{
    return Current();
}

}  // namespace kx4
