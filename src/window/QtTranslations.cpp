/*
 * Keeps Qt's own Japanese translator in step with the window's language. It installs the
 * translator once, tagged with an object name, and finds it again by that name among the
 * application's direct children so it can be removed when the language is English.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kx4 {
namespace {

// How the window finds the translator it installed, to take it out again.
const char kQtTranslatorName[] = "kx4-qtbase-ja";

QTranslator* InstalledQtTranslations(QCoreApplication& app)
{
    return app.findChild<QTranslator*>(QLatin1String(kQtTranslatorName), Qt::FindDirectChildrenOnly);
}

}  // namespace

QTranslator* InstallQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // A translator that failed to load or install is freed at once and gets no name, so
        // InstalledQtTranslations never finds it.
        delete translator;
        return nullptr;
    }
    translator->setObjectName(QLatin1String(kQtTranslatorName));
    return translator;
}

bool UseWindowLanguage(QCoreApplication& app, Language language)
{
    const bool loaded = UseLanguage(app, language);
    QTranslator* qt = InstalledQtTranslations(app);
    // Decided by the language in force after UseLanguage, not by the one requested, so Qt's texts
    // follow what the tool actually uses.
    if (CurrentLanguage() == Language::Japanese) {
        if (qt == nullptr) {
            InstallQtTranslations(app);
        }
    } else if (qt != nullptr) {
        QCoreApplication::removeTranslator(qt);
        delete qt;
    }
    return loaded;
}

}  // namespace kx4
