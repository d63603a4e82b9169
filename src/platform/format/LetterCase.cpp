/*
 * Maps text to upper or lower case one code point at a time through a single template, which takes
 * the Qt mapping function as its parameter.
 */
#include "platform/format/LetterCase.h"

namespace platform {

namespace {

template <char32_t (*map)(char32_t)>
QString mapped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t code = unit;
        // Letters beyond the first plane must be joined from both halves to be mapped; a surrogate
        // without its partner is passed on alone.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        result.append(QStringView(QChar::fromUcs4(map(code))));
    }
    return result;
}

char32_t toUpper(char32_t code) { return QChar::toUpper(code); }
char32_t toLower(char32_t code) { return QChar::toLower(code); }

} // namespace

QString upperCase(QStringView text)
{
    return mapped<&toUpper>(text);
}

QString lowerCase(QStringView text)
{
    return mapped<&toLower>(text);
}

} // namespace platform
