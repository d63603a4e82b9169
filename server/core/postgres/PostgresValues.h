#pragma once
// Values between the module's variants and PostgreSQL: the parameters of a statement, as
// libpq sends them, and the cells and fields of a result, as the datasets expect them.
//
// Parameters carry their type so that PostgreSQL reads them as SQLite stores them: whole
// numbers as int2/int4/int8, doubles as float8, currency as an exact numeric, dates as
// date, or timestamp when they hold a time of day or are declared date-time, bytes as
// bytea; texts leave their type to the statement, as a quoted literal does.
//
// Fields take their type from the column's type (varchar(n) String n, int2 SmallInt,
// int4 Integer, int8 LargeInt, float and numeric Float, date Date, timestamp DateTime,
// time Time, text Memo, bytea Blob, bool Boolean). An expression has no declared size,
// so, as on SQLite, its values settle it: a bigint whose values all fit in 32 bits is an
// Integer (COUNT), a text is a String as long as its longest value.

#include "platform/com/DataPacket.h"
#include "session/QueryLimits.h"

#include <QByteArray>

#include <vector>

typedef struct pg_result PGresult;

namespace server::postgres {

class BoundParameters {
public:
    // names are the statement's parameters in $ order; raises EDatabaseError for a
    // missing one and for an array.
    BoundParameters(const QStringList& names, const std::vector<platform::Param>& params, const QueryLimits& limits);

    int count() const { return static_cast<int>(types_.size()); }
    const unsigned* types() const { return types_.data(); }
    const char* const* values() const { return pointers_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    std::vector<unsigned> types_;
    std::vector<QByteArray> texts_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// Builds a packet from a result description and its rows, one row at a time.
class PacketBuilder {
public:
    struct ColumnOrigin {
        bool fromTable = false; // a column of a table, not an expression
        bool notNull = false;
        bool key = false;
    };

    // description: a described statement or its first result; origins: one per column.
    PacketBuilder(const PGresult* description, std::vector<ColumnOrigin> origins);

    // Appends every row of a (single-row) result; refuses the answer grown past its size.
    void append(const PGresult* rows, const QueryLimits& limits);
    qint64 rowCount() const { return rows_; }
    platform::DataPacket take() &&;

private:
    struct Column {
        unsigned type = 0;
        bool expression = false; // settled by its values
        bool sawNull = false;
        bool allFitInteger = true;
        qsizetype longest = 0;
    };
    platform::Variant cell(const PGresult* rows, int row, int column);

    std::vector<Column> columns_;
    qint64 bytes_ = 0;
    platform::DataPacket packet_;
    // Rows are gathered in chunks and moved into the packet at the end: Variant has no
    // non-throwing move, so a growing vector would copy every cell at each reallocation.
    std::vector<std::vector<platform::Variant>> chunks_;
    qint64 rows_ = 0;
};

} // namespace server::postgres
