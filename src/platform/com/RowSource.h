#pragma once
// Rows as a reader that only walks them needs them: open or not, first, next, past the
// last, and the current row's cells by column. The report engine reads its data through
// this and nothing else, so it lays out any rows (a client dataset, a table in a test)
// and knows no dataset.

#include "platform/com/Variant.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform {

class RowSource {
public:
    // A column bound once by name; the source alone knows what it points at.
    class Column {
    public:
        Column() = default;
        explicit Column(const void* handle) : handle_(handle) {}
        const void* handle() const { return handle_; }
        bool isNull() const { return handle_ == nullptr; }

    private:
        const void* handle_ = nullptr;
    };

    virtual ~RowSource() = default;

    virtual bool rowsOpen() const = 0;
    // Moving runs whatever the source does on a move (a dataset's scroll events).
    virtual void firstRow() = 0;
    virtual void nextRow() = 0;
    virtual bool pastLastRow() const = 0;

    // Raises EDatabaseError for a name the source does not have. A column stays valid while
    // columnsVersion() stays the same; a source that makes its columns again (a dataset
    // reopened without declared fields) changes the version, and columns are bound anew.
    virtual Column column(const QString& name) const = 0;
    virtual quint64 columnsVersion() const = 0;

    // The current row's cell: its value, the text it prints, its bytes (a picture).
    virtual Variant cellValue(Column column) const = 0;
    virtual QString cellText(Column column) const = 0;
    virtual QByteArray cellBytes(Column column) const = 0;

protected:
    RowSource() = default;
    RowSource(const RowSource&) = default;
    RowSource& operator=(const RowSource&) = default;
};

} // namespace platform
