#pragma once

#include "Language.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kx4::test {

// The tool's texts in English while it lives, Japanese again afterwards, so that
// the tests around it see the default texts whatever an English test did.
class EnglishTexts {
public:
    EnglishTexts() { EXPECT_TRUE(UseLanguage(*QCoreApplication::instance(), Language::English)); }
    ~EnglishTexts() { UseLanguage(*QCoreApplication::instance(), Language::Japanese); }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
};

}  // namespace kx4::test
