#pragma once

#include "EnglishTexts.h"

#include <QString>

#include <gtest/gtest.h>

namespace kx4::test {

// A test whose every text is English.
class InEnglish : public ::testing::Test {
protected:
    EnglishTexts english;
};

// The columns TEXT takes on a terminal: full-width characters (kana, kanji, full-width
// forms) take two, the rest one.
inline int TextColumns(const QString& text)
{
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF60);
        columns += wide ? 2 : 1;
    }
    return columns;
}

}  // namespace kx4::test
