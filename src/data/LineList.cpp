/*
 * Converts between one text and a list of lines, splitting on the way in and joining on the way
 * out. Changes are stored before changed() runs, so a listener that reads the list from onChange
 * sees the new content.
 */
#include "data/LineList.h"

namespace {

const QString lineBreak = QStringLiteral("\r\n");

} // namespace

void LineList::setText(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype end = start;
        while (end < length && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        // A CR LF pair is one break: "a\r\n\r\nb" gives "a", "", "b".
        if (end < length && text[end] == u'\r' && end + 1 < length && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    lines_ = lines;
    changed();
}

void LineList::setLines(const QStringList& lines)
{
    lines_ = lines;
    changed();
}

void LineList::append(const QString& line)
{
    lines_.append(line);
    changed();
}

void LineList::clear()
{
    if (lines_.isEmpty())
        return;
    lines_.clear();
    changed();
}

QString LineList::textOf(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + lineBreak;
    return text;
}

void LineList::changed()
{
    if (onChange)
        onChange();
}
