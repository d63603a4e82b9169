/*
 * Checks the translation of the toolkit's display patterns into Excel format codes, by comparing
 * the produced code with an expected text. Number and date patterns run as two tables of
 * FormatCase through parameterized tests. Date codes also depend on the process-wide format
 * settings, so the tests around them put those settings back. The last test covers the separate
 * code for values whose optional decimals are all absent.
 */
#include "platform/excel/ExcelFormats.h"

#include "platform/format/FormatSettings.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::excel::dateTimeFormatCode;
using platform::excel::numberFormatCode;

// One row of a table: the pattern given and the exact code expected. The pointers refer to string
// literals, so copying a case is harmless.
struct FormatCase {
    const char* name;
    const char16_t* toolkit;
    const char16_t* excel;
};

// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores, or googletest rejects it.
std::string caseName(const testing::TestParamInfo<FormatCase>& testCase)
{
    return testCase.param.name;
}

class NumberFormatCode : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatCode, ShowsTheNumberAsTheFieldDoes)
{
    EXPECT_EQ(numberFormatCode(QString::fromUtf16(GetParam().toolkit)), QString::fromUtf16(GetParam().excel));
}

// Some rows show rules that are easy to miss. "0,0" asks for two digits and grouping, so it is
// widened to "#,#00", giving the comma three places to its right. In "#.0e-0" the optional integer
// place becomes a required 0. In TextWithQuoteAndBlank the blank after "Total:" moves outside the
// quotes, and the quote mark inside 'kg"s' splits the text into "kg", an escaped quote and "s".
INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberFormatCode,
    testing::Values(
        FormatCase{"General", u"", u""},
        FormatCase{"ThousandsAndDecimals", u"#,##0.00", u"#,##0.00"},
        // A comma anywhere in the integer part groups thousands in the toolkit; in Excel
        // one after the last digit place would divide by a thousand.
        FormatCase{"TrailingCommaGroupsThousands", u"#,##0,", u"#,##0"},
        FormatCase{"CommaBetweenFewPlaces", u"0,0", u"#,#00"},
        FormatCase{"OptionalDecimalsWithoutIntegerPlaces", u"#,.####", u"#,###.####"},
        FormatCase{"WholeNumber", u"0", u"0"},
        FormatCase{"OnlyOptionalDigits", u"#", u"#"},
        FormatCase{"DecimalsOnly", u".00", u".00"},
        // Excel would multiply by a hundred for a bare "%".
        FormatCase{"LiteralPercentIsQuoted", u"0.0%", u"0.0\"%\""},
        FormatCase{"QuotedCurrency", u"'$'#,##0.00", u"\"$\"#,##0.00"},
        FormatCase{"TextWithQuoteAndBlank", u"\"Total: \"0 'kg\"s'", u"\"Total:\" 0 \"kg\"\\\"\"s\""},
        FormatCase{"Scientific", u"0.00E+00", u"0.00E+00"},
        FormatCase{"ScientificMinusOnly", u"#.0e-0", u"0.0e-0"},
        FormatCase{"OwnNegativeSection", u"0.00;(0.00)", u"0.00;(0.00)"},
        // An empty negative section shows negatives through the positive one, with a
        // minus; Excel would show nothing for an empty section.
        // A section of text alone would still show a number that is not zero.
        FormatCase{"EmptyNegativeSectionBeforeZero", u"0.00;;'cero'", u"0.00;-0.00;\"cero\"#"},
        FormatCase{"EmptyNegativeSectionAlone", u"0.00;", u"0.00"}),
    caseName);

// The settings are shared by the whole process, so they are reset after each case.
class DateTimeFormatCode : public testing::TestWithParam<FormatCase> {
protected:
    void TearDown() override { platform::resetFormatSettings(); }
};

TEST_P(DateTimeFormatCode, ShowsTheDateAsTheFieldDoes)
{
    EXPECT_EQ(dateTimeFormatCode(QString::fromUtf16(GetParam().toolkit)), QString::fromUtf16(GetParam().excel));
}

// The letter n becomes m, since Excel uses m for minutes as well as months. The patterns ddddd,
// dddddd, t, tt, c and the empty one expand from the format settings, so their expected codes
// change if the defaults do. A letter with no meaning is quoted as text: a lone "a" is, but "a/p"
// is a marker. Milliseconds carry exactly one point: ".zzz" gives ".000", and so does "zzz"
// without a point.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateTimeFormatCode,
    testing::Values(
        FormatCase{"ShortDate", u"dd/mm/yyyy", u"dd/mm/yyyy"},
        FormatCase{"MinutesLetter", u"hh:nn:ss", u"hh:mm:ss"},
        FormatCase{"LettersInUpperCase", u"D/M/YY H:N", u"d/m/yy h:m"},
        FormatCase{"SingleAndTripleYear", u"y yyy", u"yy yyyy"},
        FormatCase{"SettingsShortDate", u"ddddd", u"dd/mm/yyyy"},
        FormatCase{"SettingsShortDateAndLongTime", u"ddddd tt", u"dd/mm/yyyy hh:mm:ss"},
        FormatCase{"SettingsShortTime", u"t", u"hh:mm"},
        FormatCase{"DateAndTime", u"c", u"dd/mm/yyyy hh:mm:ss"},
        FormatCase{"EmptyIsDateAndTime", u"", u"dd/mm/yyyy hh:mm:ss"},
        FormatCase{"LongDateWithQuotedWords", u"dddddd", u"dddd\",\" d \"de\" mmmm \"de\" yyyy"},
        FormatCase{"DayAndMonthNames", u"ddd d mmm", u"ddd d mmm"},
        FormatCase{"UnquotedLettersAreQuoted", u"dd/mm/yyyy hh x", u"dd/mm/yyyy hh \"x\""},
        FormatCase{"TwelveHourMarkers", u"h:nn am/pm a/p ampm", u"h:mm AM/PM A/P AM/PM"},
        FormatCase{"LoneAIsText", u"hh a", u"hh \"a\""},
        FormatCase{"Milliseconds", u"hh:nn:ss.zzz", u"hh:mm:ss.000"},
        FormatCase{"MillisecondsWithoutPoint", u"ss zzz", u"ss .000"}),
    caseName);

TEST(DateTimeFormatCodeSeparators, OtherSeparatorsOfTheSettingsAreWrittenAsText)
{
    // A reference to the shared settings: the conversion below sees these separators without being
    // passed them. The slash and colon in a pattern stand for the separators set here; the point
    // comes out quoted, the hyphen bare.
    platform::FormatSettings& settings = platform::formatSettings();
    settings.dateSeparator = u'.';
    settings.timeSeparator = u'-';
    EXPECT_EQ(dateTimeFormatCode(QStringLiteral("dd/mm/yyyy hh:nn")), QStringLiteral("dd\".\"mm\".\"yyyy hh-mm"));
    // EXPECT_EQ does not leave the test when it fails, so this reset is still reached.
    platform::resetFormatSettings();
}

} // namespace

TEST(WholeValueFormatCode, OnlyOptionalDecimalsGetACodeWithoutThem)
{
    using platform::excel::showsNoDecimals;
    using platform::excel::wholeValueFormatCode;
    // Dropping the optional decimals also drops the point, which Excel would otherwise show after
    // a whole number: 2500000 under "#,###.####" ends in a bare separator. The patterns below have
    // required decimals or none, so they get no second code.
    EXPECT_EQ(wholeValueFormatCode(QStringLiteral("#,.####")), QStringLiteral("#,###"));
    EXPECT_EQ(wholeValueFormatCode(QStringLiteral("#,##0.00")), QString());
    EXPECT_EQ(wholeValueFormatCode(QStringLiteral("0")), QString());
    EXPECT_EQ(wholeValueFormatCode(QString()), QString());
    struct Case {
        double value;
        bool whole;
    };
    // What counts is the value as rounded to the pattern's four places, not the value itself:
    // 999.99999 rounds to 1000.0000 and 0.00001 to 0.0000, so both show no decimals, while 0.25
    // keeps them.
    for (const Case& c : {Case{2500000, true}, Case{2500000.5, false}, Case{999.99999, true}, Case{-12, true},
                          Case{0.00001, true}, Case{0.25, false}}) {
        EXPECT_EQ(showsNoDecimals(QStringLiteral("#,.####"), c.value), c.whole) << c.value;
    }
    // Required decimals appear even for a whole value, as 12.00.
    EXPECT_FALSE(showsNoDecimals(QStringLiteral("#,##0.00"), 12));
}
