#pragma once
// A list of text lines as form files keep a query's SQL. Its text is every line followed
// by CR LF; every change is reported once through onChange.

#include <QString>
#include <QStringList>

#include <functional>

class LineList {
public:
    LineList() = default;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    const QStringList& lines() const { return lines_; }
    int count() const { return static_cast<int>(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }

    QString text() const { return textOf(lines_); }
    // Splits at CR LF, CR or LF; a break at the very end starts no further line.
    void setText(const QString& text);
    void setLines(const QStringList& lines);
    void append(const QString& line);
    // Clearing an empty list is no change.
    void clear();

    static QString textOf(const QStringList& lines);

    std::function<void()> onChange;

private:
    void changed();

    QStringList lines_;
};
