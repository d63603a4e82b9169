#pragma once
// The rows of a client dataset, kept column by column in typed arrays: whole numbers and
// doubles in plain vectors, text and bytes packed into one buffer per column, and one
// bit per cell for NULL. A dataset of a hundred thousand rows then costs about the size
// of its values instead of a variant object per cell.

#include "platform/com/DataPacket.h"
#include "platform/com/Variant.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class RowStore {
public:
    using RowId = quint32;

    void reset(const std::vector<FieldType>& columnTypes);
    void clear();
    void reserve(std::size_t rows);
    void shrinkToFit();

    std::size_t columnCount() const { return columns_.size(); }
    std::size_t rowCount() const { return rowCount_; }
    FieldType columnType(std::size_t column) const { return columns_[column].type; }

    // A new row with every cell NULL.
    RowId appendRow();

    bool isNull(RowId row, std::size_t column) const;
    // NULL cells give Variant::null(); the others a variant of the column's kind.
    Variant value(RowId row, std::size_t column) const;
    // Null and Empty store NULL; other values are converted to the column's type, which
    // raises EVariantError when the value has no such reading.
    void setValue(RowId row, std::size_t column, const Variant& value);

    std::vector<Variant> rowValues(RowId row) const;
    void setRowValues(RowId row, const std::vector<Variant>& values);

    // Bytes held by the columns, counting reserved capacity.
    std::size_t memoryBytes() const;

private:
    enum class Storage { Int32, Int64, Double, Bool, Text, Bytes };

    struct Column {
        FieldType type = FieldType::String;
        Storage storage = Storage::Text;
        std::vector<qint32> int32s;
        std::vector<qint64> int64s;
        std::vector<double> doubles;
        std::vector<quint8> bools;
        // Text (UTF-8) and bytes: where each cell's bytes start in `packed` and how many
        // there are. A changed cell appends its new bytes; the old ones stay unused.
        std::vector<quint32> offsets;
        std::vector<quint32> lengths;
        std::string packed;
        std::vector<quint64> nullBits;
        // The text stored last and where its bytes are: rows of a join repeat a name row
        // after row, and such a row then points at the bytes already there.
        QString lastText;
        quint32 lastOffset = 0;
        quint32 lastLength = 0;
        bool hasLastText = false;
    };

    static Storage storageOf(FieldType type);
    void setPacked(Column& column, RowId row, const char* data, std::size_t size);
    void setText(Column& column, RowId row, const QString& text);

    std::vector<Column> columns_;
    std::size_t rowCount_ = 0;
};

} // namespace platform
