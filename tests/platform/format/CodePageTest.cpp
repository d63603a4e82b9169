// Windows-1252 as the suite's readers take it: every character it holds as its one byte,
// the first one it does not hold found where it begins.

#include "platform/format/CodePage.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, EachCharacterItHoldsIsItsByteAndTheFirstItDoesNotIsFound)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
        qsizetype outside;
    };
    const Case cases[] = {
        {"plain ASCII", u"Ana\t7\r\n"_qs, "Ana\t7\r\n", -1},
        {"Spanish letters are Latin-1", u"Núñez ¿Año?"_qs, "N\xFA\xF1" "ez \xBF" "A\xF1o?", -1},
        {"the block Latin-1 gives to controls holds the euro, quotes and dashes",
         u"€ “x” – ‘y’ … Œ š Ÿ"_qs, "\x80 \x93x\x94 \x96 \x91y\x92 \x85 \x8C \x9A \x9F", -1},
        {"a C1 control the code page does not assign stays", QString(QChar(0x81)), "\x81", -1},
        {"a C1 control it replaces is outside", u"a"_qs + QChar(0x80), "a?", 1},
        {"a letter of another alphabet", u"Łódź"_qs, "?\xF3" "d?", 0},
        {"a character beyond the first plane is one character", u"ok 😀 fin"_qs, "ok ? fin", 3},
        {"ideographs", u"1 東京"_qs, "1 ??", 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::toWindows1252(row.text), row.bytes);
        EXPECT_EQ(platform::firstOutsideWindows1252(row.text), row.outside);
    }
}

} // namespace
