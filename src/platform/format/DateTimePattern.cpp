/*
 * Splits a date-time pattern into quoted texts, am/pm markers and runs of one repeated character,
 * for both formatting and finding the order of date parts. The tokens follow each other without
 * gaps, so their sources joined together give the pattern again. No pattern is refused: what has
 * no meaning here is left to the caller as a run.
 */
#include "platform/format/DateTimePattern.h"

namespace platform {

namespace {

struct MarkerSpelling {
    const char16_t* text;
    qsizetype length;
    AmPmMarker marker;
};

// Longest first is not needed: no marker starts another one.
constexpr MarkerSpelling kMarkers[] = {
    {u"am/pm", 5, AmPmMarker::Words},
    {u"a/p", 3, AmPmMarker::Letters},
    {u"ampm", 4, AmPmMarker::SettingsStrings},
};

} // namespace

std::vector<PatternToken> tokenizeDateTimePattern(QStringView pattern)
{
    std::vector<PatternToken> tokens;
    qsizetype position = 0;
    while (position < pattern.size()) {
        const QChar character = pattern.at(position);
        PatternToken token;
        if (character == u'\'' || character == u'"') {
            // Only the same kind of quote closes the text, so "o'clock" in double quotes is one
            // token. Without a closing quote the text reaches to the end of the pattern.
            const qsizetype closing = pattern.indexOf(character, position + 1);
            const qsizetype textEnd = closing < 0 ? pattern.size() : closing;
            const qsizetype end = closing < 0 ? pattern.size() : closing + 1;
            token.kind = PatternTokenKind::QuotedText;
            token.text = pattern.mid(position + 1, textEnd - position - 1);
            token.source = pattern.mid(position, end - position);
            tokens.push_back(token);
            position = end;
            continue;
        }
        const QChar letter = character.toLower();
        if (letter == u'a') {
            const QStringView rest = pattern.mid(position);
            for (const MarkerSpelling& spelling : kMarkers) {
                if (rest.startsWith(QStringView(spelling.text, spelling.length), Qt::CaseInsensitive)) {
                    token.kind = PatternTokenKind::AmPm;
                    token.marker = spelling.marker;
                    token.source = rest.left(spelling.length);
                    break;
                }
            }
            if (token.kind == PatternTokenKind::AmPm) {
                tokens.push_back(token);
                position += token.source.size();
                continue;
            }
        }
        qsizetype count = 1;
        // An a that starts no marker stands alone, so that in "aam/pm" the second a is still
        // examined as the start of one. Other characters are grouped regardless of case, and
        // source keeps them as written.
        while (letter != u'a' && position + count < pattern.size() && pattern.at(position + count).toLower() == letter)
            ++count;
        token.letter = letter;
        token.count = count;
        token.source = pattern.mid(position, count);
        tokens.push_back(token);
        position += count;
    }
    return tokens;
}

} // namespace platform
