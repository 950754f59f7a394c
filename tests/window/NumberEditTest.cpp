// The numeric spin edit: typed numbers are kept as typed (a field without decimals
// does not round 4.9 to 5), the up and down keys step, nothing but a number gets in.
#include "DialogTestSupport.h"
#include "NumberEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::TypeInto;

// Returns the text of the edit's first QLineEdit child, which is what the operator sees; findChild
// gives null when there is no such child, so every test here relies on the edit having one.
QString Shown(const NumberEdit& edit)
{
    return edit.findChild<QLineEdit*>()->text();
}

// One typing case: the decimals set on the edit, the keys typed, and the value and text expected
// afterwards.
struct TypedCase {
    int decimals;
    const char* typed;
    double value;       // the value while and after typing
    const char* shown;  // the text once the operator has left the field
};

// Names each case in gtest output, for example "4.9 with 0 decimals", instead of a dump of the
// struct's bytes.
void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.typed << " with " << c.decimals << " decimals";
}

class NumberEditTyped : public ::testing::TestWithParam<TypedCase> {};

// The value is checked while the text is still in the field and again after Return, so committing
// must not change it; only the text may change, for example by padding "13.5" to "13.50" with 2
// decimals.
TEST_P(NumberEditTyped, KeepsWhatTheOperatorTyped)
{
    const TypedCase& c = GetParam();
    NumberEdit edit;
    edit.setDecimals(c.decimals);
    // The start value of 1 differs from every expected value, so a typed number that was never
    // taken would show up as a mismatch.
    edit.setValue(1);
    edit.show();

    TypeInto(edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.value(), c.value) << "before the field is left";
    QTest::keyClick(&edit, Qt::Key_Return);

    EXPECT_EQ(edit.value(), c.value);
    EXPECT_EQ(Shown(edit), QString::fromLatin1(c.shown));
}

// The cases cover these behaviours: with 0 decimals a fraction is kept (4.9 is not rounded to 5);
// negatives are accepted; leading zeros are dropped ("007" gives 7); a trailing zero is dropped
// when there are no decimals ("4.90" gives "4.9"); text is padded to the decimals ("13.5" gives
// "13.50") but never cut ("13.567" stays); a bare point is accepted (".5" gives "0.50"); and a
// leading plus is accepted but not shown.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberEditTyped,
                         ::testing::Values(TypedCase{0, "4.9", 4.9, "4.9"},                 //
                                           TypedCase{0, "115200.7", 115200.7, "115200.7"},  //
                                           TypedCase{0, "260", 260, "260"},                 //
                                           TypedCase{0, "-12", -12, "-12"},                 //
                                           TypedCase{0, "-4.9", -4.9, "-4.9"},              //
                                           TypedCase{0, "007", 7, "7"},                     //
                                           TypedCase{0, "4.90", 4.9, "4.9"},                //
                                           TypedCase{2, "13.5", 13.5, "13.50"},             //
                                           TypedCase{2, "13.567", 13.567, "13.567"},        //
                                           TypedCase{2, ".5", 0.5, "0.50"},                 //
                                           TypedCase{2, "+7", 7, "7.00"}));

TEST(NumberEdit, RefusesKeysThatMakeNoNumber)
{
    NumberEdit edit;
    edit.show();
    // Traced key by key: 1 kept, a refused, 2 kept, blank and e refused (so there is no exponent
    // form), 3 kept, comma refused, 4 kept, minus refused because it is not first, 5 kept.
    TypeInto(edit, QStringLiteral("1a2 e3,4-5"));  // letters, blanks, commas and an inner sign are refused
    EXPECT_EQ(Shown(edit), QStringLiteral("12345"));
    EXPECT_EQ(edit.value(), 12345);

    // The result starts from "1", not from "12345", so TypeInto replaces the earlier text; the
    // second point is refused but the 3 after it is still taken.
    TypeInto(edit, QStringLiteral("1.2.3"));  // one point only
    EXPECT_EQ(Shown(edit), QStringLiteral("1.23"));
}

TEST(NumberEdit, AnUnfinishedNumberFallsBackToTheLastValue)
{
    NumberEdit edit;
    edit.setValue(42);
    edit.show();
    // Each of these texts can begin a number but is not one; while it is shown value() stays 42,
    // and Return puts "42" back in the field.
    for (const char* unfinished : {"", "-", ".", "-."}) {
        TypeInto(edit, QString::fromLatin1(unfinished));
        EXPECT_EQ(edit.value(), 42) << unfinished;
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(Shown(edit), QStringLiteral("42")) << unfinished;
    }
}

// setValue pads to the edit's decimals but never drops digits (1.005 with 2 decimals stays
// "1.005"), and -0.0 is shown without a sign.
TEST(NumberEdit, ShowsSetValuesWithItsDecimalsWithoutRoundingThemAway)
{
    NumberEdit twoDecimals;
    twoDecimals.setDecimals(2);
    NumberEdit noDecimals;

    const struct {
        NumberEdit* edit;
        double value;
        const char* shown;
    } cases[] = {
        {&twoDecimals, 13.56, "13.56"}, {&twoDecimals, 13, "13.00"},     {&twoDecimals, -0.5, "-0.50"},
        {&twoDecimals, 1.005, "1.005"}, {&noDecimals, 115200, "115200"}, {&noDecimals, 4.9, "4.9"},
        {&noDecimals, -0.0, "0"},
    };
    for (const auto& c : cases) {
        c.edit->setValue(c.value);
        // EXPECT_EQ compares doubles exactly, so value() must return exactly what was set, not a
        // value rounded to the decimals.
        EXPECT_EQ(c.edit->value(), c.value) << c.shown;
        EXPECT_EQ(Shown(*c.edit), QString::fromLatin1(c.shown));
    }
}

TEST(NumberEdit, StepsWithTheArrowKeysOnTheGridItShows)
{
    NumberEdit freq;
    freq.setDecimals(2);
    freq.setSingleStep(0.01);
    freq.setValue(13.56);
    freq.show();
    // One step of 0.01 from 13.56 must equal the literal 13.57 exactly, not just be shown as it.
    QTest::keyClick(&freq, Qt::Key_Up);
    EXPECT_EQ(Shown(freq), QStringLiteral("13.57"));
    EXPECT_EQ(freq.value(), 13.57);
    QTest::keyClick(&freq, Qt::Key_Down);
    QTest::keyClick(&freq, Qt::Key_Down);
    EXPECT_EQ(Shown(freq), QStringLiteral("13.55"));

    NumberEdit ratio;
    ratio.setValue(4.9);
    ratio.show();
    // With no step set, Up adds 1 to 4.9 and gives 5.9 rather than snapping to a whole number.
    QTest::keyClick(&ratio, Qt::Key_Up);
    EXPECT_EQ(Shown(ratio), QStringLiteral("5.9"));
    ratio.setValue(0);
    QTest::keyClick(&ratio, Qt::Key_Down);  // no lower bound at zero
    EXPECT_EQ(ratio.value(), -1);
}

TEST(NumberEdit, HoldsAnyNumberUpToItsVeryLargeLimit)
{
    NumberEdit edit;
    edit.show();
    // Fifteen nines is the largest run of nines that stays within 1e15.
    TypeInto(edit, QStringLiteral("-999999999999999"));
    EXPECT_EQ(edit.value(), -999999999999999.0);
    TypeInto(edit, QStringLiteral("99999999999999999"));  // the 16th nine would pass 1e15
    EXPECT_EQ(Shown(edit), QStringLiteral("999999999999999"));

    // setValue clamps an out-of-range value to plus or minus kLimit instead of refusing it, and Up
    // at the limit stays there.
    edit.setValue(1e300);
    EXPECT_EQ(edit.value(), NumberEdit::kLimit);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.value(), NumberEdit::kLimit);
    edit.setValue(-1e300);
    EXPECT_EQ(edit.value(), -NumberEdit::kLimit);
}

TEST(NumberEdit, ReportsEveryNewValueOnce)
{
    NumberEdit edit;
    edit.show();
    QSignalSpy changes(&edit, &NumberEdit::valueChanged);
    // The change to "" emits nothing because that text falls back to the current value, so typing
    // yields two signals.
    TypeInto(edit, QStringLiteral("25"));  // "" then "2" then "25"
    // Setting the value the edit already holds must not emit.
    edit.setValue(25);                     // no change
    QTest::keyClick(&edit, Qt::Key_Up);
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).toDouble(), 2);
    EXPECT_EQ(changes.at(1).at(0).toDouble(), 25);
    EXPECT_EQ(changes.at(2).at(0).toDouble(), 26);
}

}  // namespace
}  // namespace kx4
