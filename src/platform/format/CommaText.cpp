/*
 * Converts a string list to comma text and back. The writer quotes just those items the reader
 * would otherwise split or misread, so a list survives the round trip. The reader takes one item
 * per pass, quoted or plain, then steps over blanks and at most one comma.
 */
#include "platform/format/CommaText.h"

namespace platform {

namespace {

bool isBlank(QChar character) { return character.unicode() >= 1 && character.unicode() <= u' '; }

} // namespace

QString toCommaText(const QStringList& items)
{
    QStringList written;
    for (const QString& item : items) {
        // An empty item needs its quotes: a list holding one empty string becomes "", while an
        // empty list becomes no text at all.
        bool quote = item.isEmpty();
        for (const QChar character : item)
            quote = quote || character.unicode() <= u' ' || character == u',' || character == u'"';
        written.append(quote ? u'"' + QString(item).replace(u'"', QStringLiteral("\"\"")) + u'"' : item);
    }
    return written.join(u',');
}

QStringList fromCommaText(const QString& text)
{
    QStringList items;
    const qsizetype size = text.size();
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < size && isBlank(text[at]))
            ++at;
    };
    skipBlanks();
    while (at < size) {
        QString item;
        if (text[at] == u'"') {
            ++at;
            while (at < size) {
                if (text[at] == u'"') {
                    if (at + 1 < size && text[at + 1] == u'"') {
                        item += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at++];
            }
        } else {
            const qsizetype start = at;
            while (at < size && text[at].unicode() > u' ' && text[at] != u',')
                ++at;
            item = text.mid(start, at - start);
        }
        items.append(item);
        skipBlanks();
        if (at < size && text[at] == u',') {
            // The loop ends once the comma is consumed, so the empty item after it has to be added
            // here: "a," gives "a" and an empty item.
            if (at + 1 == size)
                items.append(QString());
            ++at;
            skipBlanks();
        }
    }
    return items;
}

} // namespace platform
