#pragma once
// The toolkit's date and time patterns read into tokens, once, for everything that walks
// their letters: the text conversions (Conversions.h), the workbook's number formats and
// the query-by-example's reading of a typed date. A pattern is a row of
//
// * quoted text, in single or double quotes, to be shown as it is (an unclosed quote
//   runs to the end);
// * am/pm markers: "am/pm", "a/p" (as written, either case) and "ampm" (the settings'
//   strings);
// * runs of one character repeated, letters compared without regard to case: "dd",
//   "MMMM", "//", " " - what a run means is the reader's business. An "a" that opens no
//   marker is a run of its own, so that "aam/pm" still ends in a marker.

#include <QChar>
#include <QStringView>

#include <vector>

namespace platform {

enum class PatternTokenKind { QuotedText, AmPm, Run };

enum class AmPmMarker {
    Words,           // am/pm
    Letters,         // a/p
    SettingsStrings, // ampm
};

struct PatternToken {
    PatternTokenKind kind = PatternTokenKind::Run;
    QStringView source; // as written, quotes and all
    QStringView text;   // quoted text: what lies between the quotes
    QChar letter;       // a run: its character, lower-cased
    qsizetype count = 0; // a run: how many times the character stands there
    AmPmMarker marker = AmPmMarker::Words;
};

// The tokens view the pattern: it must outlive them.
std::vector<PatternToken> tokenizeDateTimePattern(QStringView pattern);

} // namespace platform
