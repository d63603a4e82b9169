/*
 * Converts the platform's values, requests, change sets, results and errors to and from the
 * protobuf messages that client and server exchange. Each toWire has a matching fromWire, and the
 * reading side checks enumerations, ranges and counts, raising EVariantError through malformed
 * when one does not fit. Data packets take another path: PacketPager cuts a packet into pages
 * stored by column, and PacketAssembler puts the rows together again. Both keep a numbered list of
 * values per column that grows over the whole stream, so the pages must be appended once each and
 * in the order they were made. Errors cross as a class number plus a message, written by failureOf
 * and thrown again by raise.
 */
#include "platform/net/WireFormat.h"

#include <QHash>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform::net {

namespace {

// The most cells a packet's announced size makes room for ahead of its pages.
constexpr std::size_t kMaxReservedCells = 4 * 1024 * 1024;

// Being noreturn, it can end a function that returns a value, as in fromWire for Variant and
// ColumnReader::next. Its EVariantError is one of the classes failureOf knows, so a refusal raised
// while reading a request can itself be sent back as a failure.
[[noreturn]] void malformed(const QString& what)
{
    throw EVariantError(QStringLiteral("Mensaje de red no válido: %1").arg(what));
}

// Enumerations travel by number; a number the contract does not know is refused, never
// taken for a neighbour.
template <class Enum>
Enum checkedEnum(int number, int last, const char* what)
{
    // Works for enumerations numbered from 0 without gaps, where last is the number of the final
    // enumerator. An enumerator added at the end of a platform enumeration is refused here until
    // the callers pass the new last one.
    if (number < 0 || number > last)
        malformed(QStringLiteral("%1 desconocido (%2)").arg(QLatin1String(what)).arg(number));
    return static_cast<Enum>(number);
}

qint16 checkedSmallInt(qint32 value)
{
    // The value arrives in 32 bits, and a plain cast would wrap it: 40000 would turn into -25536
    // without a word.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        malformed(QStringLiteral("entero corto fuera de rango (%1)").arg(value));
    return static_cast<qint16>(value);
}

VariantArray arrayFromWire(const wire::VariantArray& message)
{
    const qint64 low = message.low_bound();
    // The high bound does not travel; it follows from the low bound and the number of items. Low
    // bound 1 with 3 items gives 3, and low bound 0 with no items gives -1, the form of an empty
    // array. The sum is done in 64 bits so that it cannot overflow before it is checked.
    const qint64 high = low + message.items_size() - 1;
    // The lowest int is refused as a low bound because an empty array there would need a high
    // bound one below it, which an int cannot hold. At the other end, low bound 2147483640 with 10
    // items would reach 2147483649 and is refused too.
    if (low == std::numeric_limits<int>::min() || high > std::numeric_limits<int>::max())
        malformed(QStringLiteral("límites de arreglo (%1 y %2 elementos)").arg(low).arg(message.items_size()));
    VariantArray array = VariantArray::create(static_cast<int>(low), static_cast<int>(high));
    int index = static_cast<int>(low);
    for (const wire::Variant& item : message.items())
        array[index++] = fromWire(item);
    return array;
}

} // namespace

std::string toWireText(const QString& text)
{
    // Protobuf text fields must hold UTF-8. The length is passed along with the bytes, so a text
    // with a zero character inside is not cut short there.
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString fromWireText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void toWire(const Variant& value, wire::Variant* message)
{
    // A new kind of value needs a case here, in fromWire, in ColumnWriter::add and in
    // ColumnReader::next, since packets do not send their plain cells through this function.
    switch (value.kind()) {
    // Empty and Null stay apart on the wire: Empty is a message with no value set, while Null sets
    // the null member.
    case VariantKind::Empty: message->clear_value(); break;
    case VariantKind::Null: message->set_null(wire::NULL_VALUE); break;
    case VariantKind::Bool: message->set_boolean(value.toBool()); break;
    case VariantKind::SmallInt: message->set_small_int(value.toSmallInt()); break;
    case VariantKind::Integer: message->set_integer(value.toInt()); break;
    case VariantKind::Int64: message->set_int64(value.toInt64()); break;
    case VariantKind::Double: message->set_real(value.toDouble()); break;
    // Currency crosses as its scaled integer, so no amount is rounded by passing through a
    // floating point number.
    case VariantKind::Currency: message->set_currency(value.toCurrencyScaled()); break;
    case VariantKind::Date: message->set_date(value.toDate()); break;
    case VariantKind::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        // Asking for the mutable text already selects the text member, so an empty string arrives
        // as an empty string and not as Empty. The same holds for empty bytes and empty arrays
        // below.
        message->mutable_text()->assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        break;
    }
    case VariantKind::Bytes: {
        const QByteArray bytes = value.toBytes();
        message->mutable_binary()->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        break;
    }
    case VariantKind::Array: {
        const VariantArray& array = value.toArray();
        wire::VariantArray* items = message->mutable_array();
        // The low bound is sent because the items alone would not tell it; arrayFromWire rebuilds
        // the same bounds from it and the item count. Items may be arrays themselves, which the
        // recursive call handles.
        items->set_low_bound(array.lowBound());
        items->mutable_items()->Reserve(array.count());
        for (int index = array.lowBound(); index <= array.highBound(); ++index)
            toWire(array.at(index), items->add_items());
        break;
    }
    }
}

Variant fromWire(const wire::Variant& message)
{
    switch (message.value_case()) {
    case wire::Variant::VALUE_NOT_SET: return Variant();
    case wire::Variant::kNull: return Variant::null();
    case wire::Variant::kBoolean: return Variant(message.boolean());
    case wire::Variant::kSmallInt: return Variant(checkedSmallInt(message.small_int()));
    case wire::Variant::kInteger: return Variant(static_cast<qint32>(message.integer()));
    case wire::Variant::kInt64: return Variant(static_cast<qint64>(message.int64()));
    case wire::Variant::kReal: return Variant(message.real());
    case wire::Variant::kCurrency: return Variant::fromCurrency(message.currency());
    case wire::Variant::kDate: return Variant::fromDate(message.date());
    case wire::Variant::kText: return Variant(fromWireText(message.text()));
    case wire::Variant::kBinary:
        return Variant(QByteArray(message.binary().data(), static_cast<qsizetype>(message.binary().size())));
    case wire::Variant::kArray: return Variant(arrayFromWire(message.array()));
    }
    // Reached when the message holds a member that has no case above, for instance one added to
    // the contract but not yet to this switch.
    malformed(QStringLiteral("clase de valor %1").arg(static_cast<int>(message.value_case())));
}

void toWire(const FieldDescriptor& field, wire::FieldDescriptor* message)
{
    message->set_name(toWireText(field.name));
    // The plain cast is right only while both enumerations carry the same numbers, which the
    // static_asserts further down help to keep.
    message->set_type(static_cast<wire::FieldType>(field.type));
    message->set_size(field.size);
    message->set_required(field.required);
    message->set_read_only(field.readOnly);
    message->set_key(field.key);
}

FieldDescriptor fromWire(const wire::FieldDescriptor& message)
{
    FieldDescriptor field;
    field.name = fromWireText(message.name());
    field.type = checkedEnum<FieldType>(message.type(), static_cast<int>(FieldType::Blob), "tipo de campo");
    field.size = message.size();
    field.required = message.required();
    field.readOnly = message.read_only();
    field.key = message.key();
    return field;
}

std::vector<FieldDescriptor> fieldsFromWire(const google::protobuf::RepeatedPtrField<wire::FieldDescriptor>& messages)
{
    std::vector<FieldDescriptor> fields;
    fields.reserve(static_cast<std::size_t>(messages.size()));
    for (const wire::FieldDescriptor& message : messages)
        fields.push_back(fromWire(message));
    return fields;
}

// The contract lists the field, parameter and update kinds in the platform's order.
static_assert(static_cast<int>(FieldType::Blob) == wire::FIELD_TYPE_BLOB);
// Comparing the last enumerators catches one added or removed on one side only, because that
// side's last number shifts. The order of those in between has to be kept the same by hand, as the
// casts in toWire and checkedEnum go by number alone.
static_assert(static_cast<int>(ParamType::Blob) == wire::PARAM_TYPE_BLOB);
static_assert(static_cast<int>(ParamDirection::InputOutput) == wire::PARAM_DIRECTION_INPUT_OUTPUT);
static_assert(static_cast<int>(UpdateKind::Delete) == wire::UPDATE_KIND_DELETE);

void toWire(const QString& provider, const ProviderRequest& request, wire::ProviderRequest* message)
{
    // The provider name is not a member of ProviderRequest, so it comes as a separate argument. On
    // the way back fromWire leaves it in the message, and whoever receives the request reads it
    // there. The provider and the error limit of an ApplyRequest are treated alike.
    message->set_provider(toWireText(provider));
    message->set_command_text(toWireText(request.commandText));
    message->set_max_rows(request.maxRows);
    for (const Param& param : request.params) {
        wire::Param* item = message->add_params();
        item->set_name(toWireText(param.name));
        item->set_type(static_cast<wire::ParamType>(param.type));
        item->set_direction(static_cast<wire::ParamDirection>(param.direction));
        toWire(param.value, item->mutable_value());
    }
}

ProviderRequest fromWire(const wire::ProviderRequest& message)
{
    ProviderRequest request;
    request.commandText = fromWireText(message.command_text());
    request.maxRows = message.max_rows();
    request.params.reserve(static_cast<std::size_t>(message.params_size()));
    for (const wire::Param& item : message.params()) {
        Param param;
        param.name = fromWireText(item.name());
        param.type = checkedEnum<ParamType>(item.type(), static_cast<int>(ParamType::Blob), "tipo de parámetro");
        param.direction = checkedEnum<ParamDirection>(item.direction(), static_cast<int>(ParamDirection::InputOutput),
                                                      "sentido de parámetro");
        param.value = fromWire(item.value());
        request.params.push_back(std::move(param));
    }
    return request;
}

void toWire(const QString& provider, const Delta& delta, int maxErrors, wire::ApplyRequest* message)
{
    message->set_provider(toWireText(provider));
    message->set_max_errors(maxErrors);
    for (const FieldDescriptor& field : delta.fields)
        toWire(field, message->add_fields());
    for (const DeltaRow& row : delta.rows) {
        wire::DeltaRow* item = message->add_rows();
        item->set_kind(static_cast<wire::UpdateKind>(row.kind));
        toWire(row.oldValues, item->mutable_old_values());
        toWire(row.newValues, item->mutable_new_values());
    }
}

Delta fromWire(const wire::ApplyRequest& message)
{
    Delta delta;
    // The fields are read before the rows because each row is measured against their number. With
    // 3 fields, a row holding 4 old or new values is refused, while one with 2 passes.
    delta.fields = fieldsFromWire(message.fields());
    delta.rows.reserve(static_cast<std::size_t>(message.rows_size()));
    for (const wire::DeltaRow& item : message.rows()) {
        DeltaRow row;
        row.kind = checkedEnum<UpdateKind>(item.kind(), static_cast<int>(UpdateKind::Delete), "tipo de cambio");
        row.oldValues = fromWire(item.old_values());
        row.newValues = fromWire(item.new_values());
        // The server indexes the values by field.
        if (row.oldValues.size() > delta.fields.size() || row.newValues.size() > delta.fields.size())
            malformed(QStringLiteral("fila de cambios con más valores que campos"));
        delta.rows.push_back(std::move(row));
    }
    return delta;
}

void toWire(const ApplyResult& result, wire::ApplyReply* message)
{
    // The error count travels as a number of its own; fromWire takes it as sent and does not work
    // it out from the list of refusals.
    message->set_error_count(result.errorCount);
    for (const RowRefusal& refusal : result.refusals) {
        wire::RowRefusal* item = message->add_refusals();
        item->set_delta_row(refusal.deltaRow);
        item->set_message(toWireText(refusal.message));
        item->set_error_code(refusal.errorCode);
        toWire(refusal.currentValues, item->mutable_current_values());
    }
    for (const StoredRow& stored : result.stored) {
        wire::StoredRow* item = message->add_stored();
        item->set_delta_row(stored.deltaRow);
        toWire(stored.values, item->mutable_values());
    }
}

ApplyResult fromWire(const wire::ApplyReply& message)
{
    ApplyResult result;
    result.errorCount = message.error_count();
    for (const wire::RowRefusal& item : message.refusals()) {
        result.refusals.push_back({static_cast<std::size_t>(item.delta_row()), fromWireText(item.message()),
                                   item.error_code(), fromWire(item.current_values())});
    }
    for (const wire::StoredRow& item : message.stored())
        result.stored.push_back({static_cast<std::size_t>(item.delta_row()), fromWire(item.values())});
    return result;
}

// Per column, the number of every text sent so far in the stream.
struct PacketPager::ColumnValues {
    // Maps a text to the number it was sent under. Only texts are entered, so bytes are sent in
    // full each time.
    QHash<QString, quint32> numbers;
    // The number the next new value will get. Bytes use up numbers as well, because the reader
    // numbers each new value by its place in one list shared by both kinds.
    quint32 count = 0;
};

PacketPager::PacketPager(const DataPacket& packet, std::size_t pageBytes)
    : packet_(packet)
    , pageBytes_(pageBytes)
    , values_(packet.fields.size())
{
}

// Defined here, where ColumnValues is a complete type, since destroying values_ needs its
// definition.
PacketPager::~PacketPager() = default;

namespace {

// The column cells of a page being filled.
class ColumnWriter {
public:
    // A writer serves one page, but the numbers and the count are references to the pager's own,
    // so a text first sent on page 1 is sent as a bare number on page 2.
    ColumnWriter(wire::ColumnCells* column, QHash<QString, quint32>& numbers, quint32& count)
        : column_(column)
        , numbers_(numbers)
        , count_(count)
    {
    }

    // The bytes the cell added, near what it costs on the wire.
    std::size_t add(const Variant& cell)
    {
        // Every cell leaves one kind byte, and its content goes to the list for that sort of
        // value: integers, reals, value numbers or arrays. For the texts A, B, A in a fresh column
        // the value numbers are 0, 1, 0, the new lengths 1, 1 and the new bytes AB. The sizes
        // returned are 6, 6 and 3.
        switch (cell.kind()) {
        case VariantKind::Empty: return kind(wire::Variant::VALUE_NOT_SET);
        case VariantKind::Null: return kind(wire::Variant::kNull);
        case VariantKind::Bool: return integer(wire::Variant::kBoolean, cell.toBool() ? 1 : 0);
        case VariantKind::SmallInt: return integer(wire::Variant::kSmallInt, cell.toSmallInt());
        case VariantKind::Integer: return integer(wire::Variant::kInteger, cell.toInt());
        case VariantKind::Int64: return integer(wire::Variant::kInt64, cell.toInt64());
        case VariantKind::Currency: return integer(wire::Variant::kCurrency, cell.toCurrencyScaled());
        case VariantKind::Double: return real(wire::Variant::kReal, cell.toDouble());
        case VariantKind::Date: return real(wire::Variant::kDate, cell.toDate());
        case VariantKind::String: {
            const QString text = cell.toString();
            const auto known = numbers_.constFind(text);
            if (known != numbers_.constEnd()) {
                column_->add_value_numbers(*known);
                return kind(wire::Variant::kText) + 2;
            }
            // Must come before newValue, which raises the count: entered afterwards, the text
            // would be filed under the number of the next value.
            numbers_.insert(text, count_);
            std::string& bytes = *column_->mutable_new_values();
            const std::size_t before = bytes.size();
            // The required space is an upper bound for the encoded text, so the buffer is first
            // grown to it, filled in place, and then cut back to the last byte written. This
            // spares a temporary copy for each text.
            bytes.resize(before + static_cast<std::size_t>(utf8_.requiredSpace(text.size())));
            const char* end = utf8_.appendToBuffer(bytes.data() + before, text);
            bytes.resize(static_cast<std::size_t>(end - bytes.data()));
            return newValue(wire::Variant::kText, bytes.size() - before);
        }
        case VariantKind::Bytes: {
            // Blobs (attached files) hardly repeat: each is a value of its own.
            const QByteArray data = cell.toBytes();
            column_->mutable_new_values()->append(data.constData(), static_cast<std::size_t>(data.size()));
            return newValue(wire::Variant::kBinary, static_cast<std::size_t>(data.size()));
        }
        case VariantKind::Array: {
            wire::Variant holder;
            toWire(cell, &holder);
            // toWire fills a whole Variant message, of which the column needs just the array;
            // swapping moves the items over without copying them. The size returned is a rough 10
            // bytes per element, so an array of 3 counts as 31.
            column_->mutable_arrays()->Add()->Swap(holder.mutable_array());
            return kind(wire::Variant::kArray) + 10 * static_cast<std::size_t>(cell.toArray().count());
        }
        }
        // A kind without a case would end here with no kind byte written, and the receiver would
        // refuse the page because its kinds no longer match the row count.
        return 0;
    }

private:
    std::size_t kind(wire::Variant::ValueCase number)
    {
        // The kind is stored as the number of the matching member of wire::Variant, so renumbering
        // those members changes the packet format too. Each number must fit in one byte.
        column_->mutable_kinds()->push_back(static_cast<char>(number));
        return 1;
    }
    std::size_t integer(wire::Variant::ValueCase number, qint64 value)
    {
        column_->add_integers(value);
        return kind(number) + 5;
    }
    std::size_t real(wire::Variant::ValueCase number, double value)
    {
        column_->add_reals(value);
        return kind(number) + 8;
    }
    std::size_t newValue(wire::Variant::ValueCase number, std::size_t length)
    {
        // The number, the length and the bytes of a new value have to stay in step, since the
        // reader finds the bytes by adding up the lengths in this same order.
        column_->add_value_numbers(count_++);
        column_->add_new_value_lengths(static_cast<quint32>(length));
        return kind(number) + 4 + length;
    }

    wire::ColumnCells* column_;
    QHash<QString, quint32>& numbers_;
    quint32& count_;
    QStringEncoder utf8_{QStringEncoder::Utf8};
};

// Reads one column's cells in row order, checking every count against what is there.
class ColumnReader {
public:
    ColumnReader(const wire::ColumnCells& column, std::vector<Variant>& values)
        : column_(column)
        , values_(values)
    {
    }

    Variant next(std::size_t row)
    {
        // The row picks out only the kind byte; the contents come from cursors that move forward
        // with each call. It must therefore be called once per row, from row 0 upwards.
        // PacketAssembler::append has already checked that there are as many kinds as rows, which
        // keeps this index in range.
        const auto number = static_cast<unsigned char>(column_.kinds()[row]);
        switch (number) {
        case wire::Variant::VALUE_NOT_SET: return Variant();
        case wire::Variant::kNull: return Variant::null();
        case wire::Variant::kBoolean: return Variant(integer() != 0);
        // The 32-bit check has to come first: passed straight to checkedSmallInt, 4294967301 would
        // be narrowed to 5 and accepted.
        case wire::Variant::kSmallInt: return Variant(checkedSmallInt(checkedInteger(integer())));
        case wire::Variant::kInteger: return Variant(checkedInteger(integer()));
        case wire::Variant::kInt64: return Variant(static_cast<qint64>(integer()));
        case wire::Variant::kCurrency: return Variant::fromCurrency(integer());
        case wire::Variant::kReal: return Variant(real());
        case wire::Variant::kDate: return Variant::fromDate(real());
        case wire::Variant::kText: return value(VariantKind::String);
        case wire::Variant::kBinary: return value(VariantKind::Bytes);
        case wire::Variant::kArray:
            if (arrays_ >= column_.arrays_size())
                malformed(QStringLiteral("faltan arreglos en la columna"));
            return Variant(arrayFromWire(column_.arrays(arrays_++)));
        default: malformed(QStringLiteral("clase de valor %1").arg(number));
        }
    }

private:
    static qint32 checkedInteger(qint64 value)
    {
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            malformed(QStringLiteral("entero fuera de rango (%1)").arg(value));
        return static_cast<qint32>(value);
    }
    qint64 integer()
    {
        if (integers_ >= column_.integers_size())
            malformed(QStringLiteral("faltan enteros en la columna"));
        return column_.integers(integers_++);
    }
    double real()
    {
        if (reals_ >= column_.reals_size())
            malformed(QStringLiteral("faltan números reales en la columna"));
        return column_.reals(reals_++);
    }
    // A value sent before is shared, not decoded again; the next new one is read from the page.
    Variant value(VariantKind kind)
    {
        if (numbers_ >= column_.value_numbers_size())
            malformed(QStringLiteral("faltan textos en la columna"));
        // A number below the size of the list repeats an earlier value, and one equal to the size
        // announces the next new value. With 2 values known, 0 and 1 are repeats, 2 is new and 5
        // is refused.
        const std::size_t number = column_.value_numbers(numbers_++);
        if (number < values_.size()) {
            // Texts and bytes share one numbering, so without this check a cell marked as text
            // could come out holding bytes.
            if (values_[number].kind() != kind)
                malformed(QStringLiteral("un valor repetido de otra clase"));
            return values_[number];
        }
        if (number != values_.size() || lengths_ >= column_.new_value_lengths_size())
            malformed(QStringLiteral("un texto que no se envió"));
        const std::size_t length = column_.new_value_lengths(lengths_++);
        // Written as a subtraction so that a huge length cannot overflow a sum. The offset never
        // passes the size, because it advances only by lengths that passed this test, so the
        // difference cannot wrap either.
        if (length > column_.new_values().size() - offset_)
            malformed(QStringLiteral("un texto pasa del fin de la columna"));
        const char* bytes = column_.new_values().data() + offset_;
        offset_ += length;
        values_.push_back(kind == VariantKind::String
                              ? Variant(QString::fromUtf8(bytes, static_cast<qsizetype>(length)))
                              : Variant(QByteArray(bytes, static_cast<qsizetype>(length))));
        return values_.back();
    }

    const wire::ColumnCells& column_;
    std::vector<Variant>& values_;
    int integers_ = 0;
    int reals_ = 0;
    int numbers_ = 0;
    int lengths_ = 0;
    int arrays_ = 0;
    std::size_t offset_ = 0;
};

} // namespace

void PacketPager::nextPage(wire::PacketPage* page)
{
    // The caller may reuse one message for all pages, since whatever the last page left in it is
    // dropped first.
    page->Clear();
    // The fields and the total row count go out once, with the first page. A packet without rows
    // still yields that page, so the receiver learns its columns.
    if (!started_) {
        started_ = true;
        for (const FieldDescriptor& field : packet_.fields)
            toWire(field, page->add_fields());
        page->set_packet_rows(packet_.rowCount());
    }
    const std::size_t columns = packet_.fields.size();
    std::vector<ColumnWriter> writers;
    writers.reserve(columns);
    // Each writer keeps a pointer to its column message. Adding further columns does not move the
    // earlier ones, because a repeated message field holds its elements by pointer.
    for (std::size_t column = 0; column < columns; ++column)
        writers.emplace_back(page->add_columns(), values_[column].numbers, values_[column].count);
    std::size_t bytes = 0;
    quint32 rows = 0;
    // The size is tested before each row, so a page can exceed the limit by part of its last row:
    // with a limit of 1000 and rows of 400 it takes three, 1200 in all. The test for no rows lets
    // a single row larger than the limit through; without it the pager would give empty pages
    // forever.
    while (nextRow_ < packet_.rowCount() && (bytes < pageBytes_ || rows == 0)) {
        for (std::size_t column = 0; column < columns; ++column)
            bytes += writers[column].add(packet_.cell(nextRow_, column));
        ++nextRow_;
        ++rows;
    }
    page->set_row_count(rows);
}

PacketAssembler::PacketAssembler() = default;
PacketAssembler::~PacketAssembler() = default;

void PacketAssembler::append(const wire::PacketPage& page)
{
    // This has to run before the rows are read, as the first page can bring both the fields and
    // rows that depend on them. A second set of fields is refused because it would change the
    // columns under cells already stored.
    if (page.fields_size() > 0) {
        if (!packet_.fields.empty())
            malformed(QStringLiteral("los campos del paquete llegaron dos veces"));
        packet_.fields = fieldsFromWire(page.fields());
        values_.resize(packet_.fields.size());
        // Only a hint from the other side: never more room than a page could fill.
        const std::size_t columns = std::max<std::size_t>(1, packet_.fields.size());
        // The cap is set in whole rows. With 10 columns it is 419430 rows, so a packet announcing
        // a million reserves 4194300 cells and grows from there as real cells arrive, while one
        // announcing 100 rows reserves 1000.
        packet_.cells.reserve(std::min<std::uint64_t>(page.packet_rows(), kMaxReservedCells / columns) * columns);
    }
    const std::size_t rows = page.row_count();
    if (rows == 0)
        return;
    // The test for no fields also catches a page with rows that arrives before any fields: with no
    // columns either, the two counts would agree at zero.
    if (static_cast<std::size_t>(page.columns_size()) != packet_.fields.size() || packet_.fields.empty())
        malformed(QStringLiteral("página de datos con %1 columnas para %2 campos")
                      .arg(page.columns_size())
                      .arg(packet_.fields.size()));
    std::vector<ColumnReader> readers;
    readers.reserve(packet_.fields.size());
    for (int column = 0; column < page.columns_size(); ++column) {
        // ColumnReader::next indexes the kinds by row without a check of its own and relies on
        // this one.
        if (page.columns(column).kinds().size() != rows)
            malformed(QStringLiteral("página de datos sin filas completas"));
        readers.emplace_back(page.columns(column), values_[static_cast<std::size_t>(column)]);
    }
    // Turns the columns back into rows: one cell from each reader in field order, then the next
    // row. If a reader throws midway, the packet is left with part of the page, so the assembler
    // cannot be used further.
    for (std::size_t row = 0; row < rows; ++row) {
        for (ColumnReader& reader : readers)
            packet_.cells.push_back(reader.next(row));
    }
}

wire::Failure failureOf(const Exception& error)
{
    wire::Failure failure;
    failure.set_message(toWireText(error.message()));
    // An exception derived from one of the tested classes travels as that class, and one that
    // matches none travels as general and is raised as a plain Exception. The native code is
    // filled in for database errors alone.
    if (dynamic_cast<const EDatabaseError*>(&error)) {
        failure.set_error_class(wire::ERROR_CLASS_DATABASE);
        failure.set_native_code(toWireText(error.nativeCode()));
    }
    else if (dynamic_cast<const EConvertError*>(&error))
        failure.set_error_class(wire::ERROR_CLASS_CONVERSION);
    else if (dynamic_cast<const EVariantError*>(&error))
        failure.set_error_class(wire::ERROR_CLASS_VARIANT);
    else if (dynamic_cast<const EOleError*>(&error))
        failure.set_error_class(wire::ERROR_CLASS_AUTOMATION);
    else
        failure.set_error_class(wire::ERROR_CLASS_GENERAL);
    return failure;
}

void raise(const wire::Failure& failure)
{
    const QString message = fromWireText(failure.message());
    // Unlike checkedEnum, an unknown number is not refused here: it becomes a plain Exception, so
    // the message still reaches the user.
    switch (failure.error_class()) {
    case wire::ERROR_CLASS_DATABASE: throw EDatabaseError(message, QString(), fromWireText(failure.native_code()));
    case wire::ERROR_CLASS_CONVERSION: throw EConvertError(message);
    case wire::ERROR_CLASS_VARIANT: throw EVariantError(message);
    case wire::ERROR_CLASS_AUTOMATION: throw EOleError(message);
    default: throw Exception(message);
    }
}

} // namespace platform::net
