/*
 * Checks how a language is chosen: only the exact codes "ja" and "en" name one, KX4_LANG set to
 * one of them picks it, and unset or empty means no choice. UseLanguage swaps the compiled English
 * catalogues in and out on the running application. Japanese is the state at start, and the
 * catalogue test returns to it at the end.
 */
#include "Language.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace kx4 {
namespace {

// Matching is exact and case-sensitive: "EN", full names and locale forms such as "ja_JP" name
// nothing.
TEST(Language, OnlyJaAndEnNameALanguage)
{
    const struct {
        const char16_t* name;
        std::optional<Language> language;
    } cases[] = {
        {u"ja", Language::Japanese}, {u"en", Language::English}, {u"EN", std::nullopt},
        {u"", std::nullopt},         {u"english", std::nullopt}, {u"ja_JP", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageNamed(QString::fromUtf16(c.name)), c.language) << QString::fromUtf16(c.name).toStdString();
    }
    EXPECT_EQ(LanguageCode(Language::Japanese), QStringLiteral("ja"));
    EXPECT_EQ(LanguageCode(Language::English), QStringLiteral("en"));
}

class EnvironmentLanguageTest : public ::testing::Test {
protected:
    // Unsetting after each test keeps a value set here from leaking into later tests in the same
    // process.
    void TearDown() override { unsetenv("KX4_LANG"); }
};

TEST_F(EnvironmentLanguageTest, UnsetOrEmptyChoosesNothing)
{
    unsetenv("KX4_LANG");
    EXPECT_FALSE(LanguageFromEnvironment().language);
    // An empty value is treated like an unset one: no language and no error.
    setenv("KX4_LANG", "", 1);
    const EnvironmentLanguage empty = LanguageFromEnvironment();
    EXPECT_FALSE(empty.language);
    EXPECT_TRUE(empty.error.isEmpty());
}

TEST_F(EnvironmentLanguageTest, NamesALanguageOrIsAnError)
{
    setenv("KX4_LANG", "en", 1);
    EXPECT_EQ(LanguageFromEnvironment().language, Language::English);
    // A full locale string is rejected with an error instead of being cut down to its language
    // part.
    setenv("KX4_LANG", "de_DE.UTF-8", 1);
    const EnvironmentLanguage wrong = LanguageFromEnvironment();
    EXPECT_FALSE(wrong.language);
    EXPECT_EQ(wrong.error, QStringLiteral("KX4_LANG must be ja or en"));
}

// The compiled catalogues are built into the program: English answers every tr() of
// the tool in English, Japanese takes them away again.
TEST(UseLanguage, EnglishCataloguesComeAndGo)
{
    // The running application's instance is used because UseLanguage installs catalogues on it and
    // tr() looks them up there.
    auto& app = *QCoreApplication::instance();
    const auto errorPrefix = [] { return QCoreApplication::translate("kx4::cli::TerminalPrompts", "エラー: "); };
    EXPECT_EQ(CurrentLanguage(), Language::Japanese);
    EXPECT_EQ(errorPrefix(), QStringLiteral("エラー: "));

    ASSERT_TRUE(UseLanguage(app, Language::English));
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_EQ(errorPrefix(), QStringLiteral("Error: "));
    // A second English call must not stack another set of catalogues, or switching back to
    // Japanese would leave one set installed.
    ASSERT_TRUE(UseLanguage(app, Language::English));  // twice: still one set of catalogues
    EXPECT_EQ(errorPrefix(), QStringLiteral("Error: "));

    ASSERT_TRUE(UseLanguage(app, Language::Japanese));
    EXPECT_EQ(CurrentLanguage(), Language::Japanese);
    EXPECT_EQ(errorPrefix(), QStringLiteral("エラー: "));
}

}  // namespace
}  // namespace kx4
