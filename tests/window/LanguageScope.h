#pragma once

#include "Language.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kx4::test {

// The tool's texts in English for the life of the scope (a test's), Japanese again
// afterwards, so that the tests after it see the default.
class EnglishScope {
public:
    EnglishScope() { EXPECT_TRUE(UseLanguage(*QCoreApplication::instance(), Language::English)); }
    ~EnglishScope() { UseLanguage(*QCoreApplication::instance(), Language::Japanese); }
    EnglishScope(const EnglishScope&) = delete;
    EnglishScope& operator=(const EnglishScope&) = delete;
};

}  // namespace kx4::test
