// The one reading of the date and time letters that the conversions, the workbook's
// formats and the query-by-example share: what each piece of a pattern is.
#include "platform/format/DateTimePattern.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PatternTokenKind;

namespace {

// Each token as kind:source, runs as their lower-cased character and count.
std::string described(const char16_t* pattern)
{
    std::string out;
    for (const platform::PatternToken& token : platform::tokenizeDateTimePattern(QStringView(pattern))) {
        if (!out.empty())
            out += ' ';
        switch (token.kind) {
        case PatternTokenKind::QuotedText: out += "text[" + token.text.toString().toStdString() + "]"; break;
        case PatternTokenKind::AmPm: out += "ampm[" + token.source.toString().toStdString() + "]"; break;
        case PatternTokenKind::Run:
            out += QString(token.letter).toStdString() + std::to_string(token.count);
            break;
        }
    }
    return out;
}

TEST(DateTimePattern, ReadsQuotedTextMarkersAndRunsOfOneCharacter)
{
    struct Case {
        const char16_t* pattern;
        const char* tokens;
    };
    const std::vector<Case> cases = {
        {u"dd/MM/yyyy", "d2 /1 m2 /1 y4"},
        {u"dD", "d2"},                                // one run whatever the case
        {u"hh' h 'nn", "h2 text[ h ] n2"},
        {u"d \"de\" mmmm", "d1  1 text[de]  1 m4"},
        {u"'open", "text[open]"},                     // an unclosed quote runs to the end
        {u"''", "text[]"},
        {u"h AM/PM a/p ampm", "h1  1 ampm[AM/PM]  1 ampm[a/p]  1 ampm[ampm]"},
        {u"aam/pm", "a1 ampm[am/pm]"},                // an "a" that opens no marker stands alone
        {u"aa", "a1 a1"},
        {u"ss.zzz", "s2 .1 z3"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(described(c.pattern), c.tokens) << QString::fromUtf16(c.pattern).toStdString();
    }
}

} // namespace
