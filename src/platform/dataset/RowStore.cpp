/*
 * Keeps rows as parallel column arrays, where a row id is simply the index into each of them.
 * reset() fixes the column types and the array each uses; appendRow() then adds one placeholder
 * slot per column, marked NULL, and setValue() converts a variant into that slot and clears its
 * NULL bit. value() goes the opposite way, testing the bit first. Text and blob cells hold an
 * offset and length into a buffer that setValue() only ever appends to, so positions handed out
 * earlier stay valid. Row and column indexes are not checked, so callers must pass existing ones.
 */
#include "platform/dataset/RowStore.h"

#include "platform/errors/errors.h"

#include <QByteArray>
#include <QStringEncoder>

#include <limits>

namespace platform {

// Several types share one array, so the storage alone cannot rebuild a value: SmallInt and Integer
// both live in int32s, and value() needs the column type to tell them apart.
RowStore::Storage RowStore::storageOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return Storage::Int32;
    case FieldType::LargeInt:
    case FieldType::Currency:
        return Storage::Int64;
    case FieldType::Float:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Storage::Double;
    case FieldType::Boolean:
        return Storage::Bool;
    case FieldType::String:
    case FieldType::Memo:
        return Storage::Text;
    case FieldType::Blob:
        return Storage::Bytes;
    }
    // Reached only by a value outside the listed types, which is then kept as text.
    return Storage::Text;
}

void RowStore::reset(const std::vector<FieldType>& columnTypes)
{
    // Clearing before resizing gives fresh columns, so no old cell, NULL bit or remembered text
    // survives into the new layout.
    columns_.clear();
    columns_.resize(columnTypes.size());
    for (std::size_t index = 0; index < columnTypes.size(); ++index) {
        columns_[index].type = columnTypes[index];
        columns_[index].storage = storageOf(columnTypes[index]);
    }
    rowCount_ = 0;
}

void RowStore::clear()
{
    columns_.clear();
    // clear() on a vector keeps its capacity; this asks for that memory back too. Rows need a new
    // reset() afterwards, since no columns are left.
    columns_.shrink_to_fit();
    rowCount_ = 0;
}

void RowStore::reserve(std::size_t rows)
{
    for (Column& column : columns_) {
        switch (column.storage) {
        case Storage::Int32:
            column.int32s.reserve(rows);
            break;
        case Storage::Int64:
            column.int64s.reserve(rows);
            break;
        case Storage::Double:
            column.doubles.reserve(rows);
            break;
        case Storage::Bool:
            column.bools.reserve(rows);
            break;
        case Storage::Text:
        case Storage::Bytes:
            // The packed buffer gets no reservation, because the row count says nothing about how
            // long the texts will be.
            column.offsets.reserve(rows);
            column.lengths.reserve(rows);
            break;
        }
        // One 64-bit word covers 64 rows, rounded up: 100 rows give (100 + 63) / 64 = 2 words.
        column.nullBits.reserve((rows + 63) / 64);
    }
}

// Cells refer to packed data by offset, not by pointer, so they stay valid when the buffer moves.
// Bytes left behind by changed cells are not reclaimed.
void RowStore::shrinkToFit()
{
    for (Column& column : columns_) {
        column.int32s.shrink_to_fit();
        column.int64s.shrink_to_fit();
        column.doubles.shrink_to_fit();
        column.bools.shrink_to_fit();
        column.offsets.shrink_to_fit();
        column.lengths.shrink_to_fit();
        column.packed.shrink_to_fit();
        column.nullBits.shrink_to_fit();
    }
}

RowStore::RowId RowStore::appendRow()
{
    // Tested before anything changes, so a refused row leaves the store as it was. The highest id
    // handed out is 4294967293.
    if (rowCount_ >= std::numeric_limits<RowId>::max() - 1)
        throw EOutOfMemory(QStringLiteral("Demasiados registros en el conjunto de datos"));
    const std::size_t row = rowCount_++;
    // Each column gets a slot even though the cell is NULL; otherwise the array index would no
    // longer equal the row id.
    for (Column& column : columns_) {
        switch (column.storage) {
        case Storage::Int32:
            column.int32s.push_back(0);
            break;
        case Storage::Int64:
            column.int64s.push_back(0);
            break;
        case Storage::Double:
            column.doubles.push_back(0.0);
            break;
        case Storage::Bool:
            column.bools.push_back(0);
            break;
        case Storage::Text:
        case Storage::Bytes:
            column.offsets.push_back(0);
            column.lengths.push_back(0);
            break;
        }
        // Row 64 opens word 1 with every bit set; row 70 then uses bit 6 of that same word.
        if (row % 64 == 0)
            column.nullBits.push_back(~quint64{0});
        else
            column.nullBits[row / 64] |= quint64{1} << (row % 64);
    }
    return static_cast<RowId>(row);
}

bool RowStore::isNull(RowId row, std::size_t column) const
{
    return (columns_[column].nullBits[row / 64] >> (row % 64)) & 1U;
}

Variant RowStore::value(RowId row, std::size_t columnIndex) const
{
    // The slot of a NULL cell may hold a placeholder zero or an earlier value, so the bit has to
    // be tested before the slot is read.
    if (isNull(row, columnIndex))
        return Variant::null();
    const Column& column = columns_[columnIndex];
    switch (column.type) {
    case FieldType::SmallInt:
        return Variant(static_cast<qint16>(column.int32s[row]));
    case FieldType::Integer:
        return Variant(column.int32s[row]);
    case FieldType::LargeInt:
        return Variant(column.int64s[row]);
    case FieldType::Currency:
        return Variant::fromCurrency(column.int64s[row]);
    case FieldType::Float:
        return Variant(column.doubles[row]);
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Variant::fromDate(column.doubles[row]);
    case FieldType::Boolean:
        return Variant(column.bools[row] != 0);
    case FieldType::String:
    case FieldType::Memo:
        // The explicit length lets an empty text come back as empty text rather than NULL, and
        // lets a text contain zero characters. The bytes are decoded into a new string, so the
        // result does not depend on the buffer.
        return Variant(QString::fromUtf8(column.packed.data() + column.offsets[row],
                                         static_cast<qsizetype>(column.lengths[row])));
    case FieldType::Blob:
        return Variant(QByteArray(column.packed.data() + column.offsets[row],
                                  static_cast<qsizetype>(column.lengths[row])));
    }
    return Variant::null();
}

void RowStore::setPacked(Column& column, RowId row, const char* data, std::size_t size)
{
    // Offsets and lengths are 32-bit, so the buffer must not outgrow them; the check precedes any
    // change to the cell.
    if (column.packed.size() + size > std::numeric_limits<quint32>::max())
        throw EOutOfMemory(QStringLiteral("Demasiados datos en una columna del conjunto de datos"));
    column.offsets[row] = static_cast<quint32>(column.packed.size());
    column.lengths[row] = static_cast<quint32>(size);
    column.packed.append(data, size);
}

void RowStore::setText(Column& column, RowId row, const QString& text)
{
    // Only the latest text is remembered: storing A, A, B, A writes A twice. The shared bytes stay
    // right even if the row that first wrote them changes, as nothing in the buffer is
    // overwritten.
    if (column.hasLastText && column.lastText == text) {
        column.offsets[row] = column.lastOffset;
        column.lengths[row] = column.lastLength;
        return;
    }
    // Encoded straight into the column's buffer: no UTF-8 copy of its own per cell.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    const std::size_t start = column.packed.size();
    // An upper bound, as the encoded size is unknown until the text is encoded; the limit below is
    // tested against this bound.
    const auto room = static_cast<std::size_t>(toUtf8.requiredSpace(text.size()));
    if (start + room > std::numeric_limits<quint32>::max())
        throw EOutOfMemory(QStringLiteral("Demasiados datos en una columna del conjunto de datos"));
    column.packed.resize(start + room);
    // Taken after the resize, which may move the buffer.
    char* const begin = column.packed.data() + start;
    const char* const end = toUtf8.appendToBuffer(begin, text);
    const auto size = static_cast<std::size_t>(end - begin);
    // Drops the room not used. With 10 bytes already packed, "AÑO" ends up at offset 10 with
    // length 4, since Ñ takes two bytes in UTF-8.
    column.packed.resize(start + size);
    column.offsets[row] = static_cast<quint32>(start);
    column.lengths[row] = static_cast<quint32>(size);
    column.lastText = text;
    column.lastOffset = column.offsets[row];
    column.lastLength = column.lengths[row];
    column.hasLastText = true;
}

void RowStore::setValue(RowId row, std::size_t columnIndex, const Variant& value)
{
    Column& column = columns_[columnIndex];
    quint64& bits = column.nullBits[row / 64];
    const quint64 mask = quint64{1} << (row % 64);
    if (value.isNull() || value.isEmpty()) {
        // Only the bit changes; the old slot contents remain but are no longer read.
        bits |= mask;
        return;
    }
    switch (column.type) {
    case FieldType::SmallInt:
        column.int32s[row] = value.toSmallInt();
        break;
    case FieldType::Integer:
        column.int32s[row] = value.toInt();
        break;
    case FieldType::LargeInt:
        column.int64s[row] = value.toInt64();
        break;
    case FieldType::Currency:
        // Currency stays a scaled whole number, the same form value() passes to
        // Variant::fromCurrency.
        column.int64s[row] = value.toCurrencyScaled();
        break;
    case FieldType::Float:
        column.doubles[row] = value.toDouble();
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        column.doubles[row] = value.toDate();
        break;
    case FieldType::Boolean:
        column.bools[row] = value.toBool() ? 1 : 0;
        break;
    case FieldType::String:
    case FieldType::Memo:
        if (const QString* text = value.textIf())
            setText(column, row, *text);
        else
            setText(column, row, value.toString());
        break;
    case FieldType::Blob: {
        // Text given to a blob column is stored as its UTF-8 bytes.
        const QByteArray bytes = value.kind() == VariantKind::String ? value.toString().toUtf8() : value.toBytes();
        setPacked(column, row, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        break;
    }
    }
    // Cleared last, so that a conversion that raises leaves a NULL cell NULL and a filled cell
    // with its former value.
    bits &= ~mask;
}

std::vector<Variant> RowStore::rowValues(RowId row) const
{
    std::vector<Variant> values;
    values.reserve(columns_.size());
    for (std::size_t column = 0; column < columns_.size(); ++column)
        values.push_back(value(row, column));
    return values;
}

void RowStore::setRowValues(RowId row, const std::vector<Variant>& values)
{
    // A shorter list leaves the remaining columns untouched and surplus values are ignored. Cells
    // are written one by one, so an error at column 3 leaves columns 0 to 2 already changed.
    for (std::size_t column = 0; column < columns_.size() && column < values.size(); ++column)
        setValue(row, column, values[column]);
}

std::size_t RowStore::memoryBytes() const
{
    std::size_t bytes = columns_.capacity() * sizeof(Column);
    for (const Column& column : columns_) {
        // Capacity is counted rather than size: an Integer column with room for 128 rows adds 512
        // bytes of values and, with two NULL words, 16 more.
        bytes += column.int32s.capacity() * sizeof(qint32) + column.int64s.capacity() * sizeof(qint64)
               + column.doubles.capacity() * sizeof(double) + column.bools.capacity()
               + column.offsets.capacity() * sizeof(quint32) + column.lengths.capacity() * sizeof(quint32)
               + column.packed.capacity() + column.nullBits.capacity() * sizeof(quint64);
    }
    return bytes;
}

} // namespace platform
