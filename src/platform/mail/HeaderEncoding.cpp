#include "platform/mail/HeaderEncoding.h"

#include <QByteArrayList>

namespace platform::mail {
namespace {

// An encoded word of 42 bytes of text is 56 base64 characters within "=?UTF-8?B?" and
// "?=", 68 in all: with "Subject: " before it the first line still keeps within 78.
constexpr qsizetype kBytesPerWord = 42;
// RFC 5322's advice for a line, without its CRLF.
constexpr qsizetype kLineLength = 78;
// Characters of one RFC 2231 continuation, so that " filename*0*=UTF-8''...;" stays in a line.
constexpr qsizetype kContinuationLength = 56;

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

bool isQuotable(const QString& text)
{
    return isPrintableAscii(text) && !text.contains(u'"') && !text.contains(u'\\');
}

// UTF-8 with every byte outside RFC 2231's attribute characters as %XX; the continuations
// are cut between escapes, never inside one.
QByteArrayList percentEncodedPieces(const QString& text)
{
    const QByteArray encoded = text.toUtf8().toPercentEncoding("!#$&+^`|");
    QByteArrayList pieces;
    qsizetype start = 0;
    while (start < encoded.size()) {
        qsizetype end = qMin(start + kContinuationLength, encoded.size());
        if (end < encoded.size() && encoded.lastIndexOf('%', end - 1) > end - 3)
            end = encoded.lastIndexOf('%', end - 1);
        pieces << encoded.mid(start, end - start);
        start = end;
    }
    return pieces;
}

} // namespace

QByteArray foldHeader(const QByteArray& line)
{
    const QByteArrayList words = line.split(' ');
    // The name of the header and the first word of its value share the first line.
    QByteArray folded = words.first();
    if (words.size() > 1)
        folded += ' ' + words.at(1);
    qsizetype lineStart = 0;
    for (qsizetype i = 2; i < words.size(); ++i) {
        const QByteArray& word = words.at(i);
        // A line of blanks alone is no line: a run of blanks is never folded inside.
        if (!word.isEmpty() && folded.size() - lineStart + 1 + word.size() > kLineLength && folded.size() > lineStart) {
            folded += "\r\n";
            lineStart = folded.size();
        }
        folded += ' ' + word;
    }
    return folded;
}

QByteArray attachmentDisposition(const QString& typed)
{
    const QString name = withoutControls(typed);
    if (isQuotable(name))
        return foldHeader("Content-Disposition: attachment; filename=\"" + name.toLatin1() + '"');
    QByteArray header = "Content-Disposition: attachment";
    const QByteArrayList pieces = percentEncodedPieces(name);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        header += ";\r\n filename*" + QByteArray::number(i) + "*=";
        if (i == 0)
            header += "UTF-8''";
        header += pieces.at(i);
    }
    const QByteArrayList words = encodedWords(name).split(' ');
    return header + ";\r\n filename=\"" + words.join("\r\n ") + '"';
}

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
