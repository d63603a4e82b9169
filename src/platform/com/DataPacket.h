#pragma once
// What travels between a client dataset and a provider of the application server. The
// shapes are plain values (no pointers into either side), so that the in-process server
// hands them over as they are and the network tier can carry them field by field.

#include "platform/com/Variant.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace platform {

enum class FieldType {
    String,   // fixed-width characters; size = characters
    SmallInt, // 16-bit
    Integer,  // 32-bit
    LargeInt, // 64-bit
    Boolean,
    Float,    // double precision
    Currency, // 4 decimals, carried as a Currency variant
    Date,     // date only, carried as a Date variant
    Time,     // time only, carried as a Date variant
    DateTime, // carried as a Date variant
    Memo,     // text blob
    Blob,     // binary blob, carried as Bytes
};

struct FieldDescriptor {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of a String; 0 for every other type
    bool required = false;
    bool readOnly = false;
    bool key = false; // part of the provider's update key
    friend bool operator==(const FieldDescriptor&, const FieldDescriptor&) = default;
};

// Rows are kept row-major in one vector: cell (row, column) is
// cells[row * fields.size() + column]. A Null variant is a database NULL.
struct DataPacket {
    std::vector<FieldDescriptor> fields;
    std::vector<Variant> cells;

    std::size_t rowCount() const { return fields.empty() ? 0 : cells.size() / fields.size(); }
    const Variant& cell(std::size_t row, std::size_t column) const { return cells[row * fields.size() + column]; }
};

enum class ParamType { Unknown, String, SmallInt, Integer, LargeInt, Boolean, Float, Currency, Date, DateTime, Memo, Blob };
enum class ParamDirection { Input, Output, InputOutput };

// A named parameter of a command text. A name that occurs several times in the text is
// sent once and stands for every occurrence.
struct Param {
    QString name;
    ParamType type = ParamType::Unknown;
    ParamDirection direction = ParamDirection::Input;
    Variant value; // Null for a parameter without value
    friend bool operator==(const Param&, const Param&) = default;
};

// What a client dataset asks of its provider.
struct ProviderRequest {
    QString commandText;       // empty: the provider's own query
    std::vector<Param> params;
    int maxRows = -1;          // -1: all rows
};

enum class UpdateKind { Modify, Insert, Delete };

// One changed row of a dataset's change log. For Modify, newValues holds Empty for every
// column that did not change; for Insert, oldValues is empty; for Delete, newValues is.
struct DeltaRow {
    UpdateKind kind = UpdateKind::Modify;
    std::vector<Variant> oldValues;
    std::vector<Variant> newValues;
};

struct Delta {
    std::vector<FieldDescriptor> fields;
    std::vector<DeltaRow> rows;
};

// A row the provider refused, with the row's values as they stand in the database now
// (empty when the row no longer exists), for the client's reconcile step.
struct RowRefusal {
    std::size_t deltaRow = 0;
    QString message;
    int errorCode = 0;
    std::vector<Variant> currentValues;
};

// A row the provider stored with values other than the ones it was sent (a number it gave
// the row): per field, the stored value, Empty where the sent one was kept.
struct StoredRow {
    std::size_t deltaRow = 0;
    std::vector<Variant> values;
};

struct ApplyResult {
    int errorCount = 0;
    std::vector<RowRefusal> refusals;
    std::vector<StoredRow> stored;
};

} // namespace platform
