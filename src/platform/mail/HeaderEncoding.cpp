#include "platform/mail/HeaderEncoding.h"

namespace platform::mail {
namespace {

// 75 characters of an encoded word, less "=?UTF-8?B?" and "?=", hold 60 base64
// characters: 45 bytes of text.
constexpr qsizetype kBytesPerWord = 45;

bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool startsUtf8Character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

QByteArray encodedWords(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = qMin(start + kBytesPerWord, utf8.size());
        // A character is never split between two words.
        while (end < utf8.size() && !startsUtf8Character(utf8.at(end)))
            --end;
        if (!encoded.isEmpty())
            encoded += ' ';
        encoded += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return encoded;
}

// Control characters (line breaks, tabs) mean nothing in a subject or a name, and a
// receiver refuses a decoded name that holds one: each becomes a blank.
QString withoutControls(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return text;
}

} // namespace

QByteArray encodeHeaderText(const QString& typed)
{
    const QString text = withoutControls(typed);
    // A text that looks like an encoded word would be decoded by the reader: encode it too.
    if (isPrintableAscii(text) && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray encodeDisplayName(const QString& typed)
{
    const QString name = withoutControls(typed);
    if (!isPrintableAscii(name) || name.contains(QLatin1String("=?")))
        return encodedWords(name);
    QByteArray quoted = "\"";
    for (const QChar c : name) {
        if (c == u'"' || c == u'\\')
            quoted += '\\';
        quoted += static_cast<char>(c.unicode());
    }
    return quoted + '"';
}

bool isPlainAddress(const QString& address)
{
    static const QString forbidden = QStringLiteral(" <>()[]\\,;:\"");
    if (address.isEmpty() || address.size() > 254 || !isPrintableAscii(address))
        return false;
    for (const QChar c : address) {
        if (forbidden.contains(c))
            return false;
    }
    const qsizetype at = address.indexOf(u'@');
    return at > 0 && at == address.lastIndexOf(u'@') && at < address.size() - 1;
}

} // namespace platform::mail
