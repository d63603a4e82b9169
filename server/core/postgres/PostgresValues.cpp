/*
 * Carries values between the module's Variant and the forms libpq exchanges with PostgreSQL.
 * BoundParameters turns named parameters into parallel arrays of types, texts, lengths and
 * formats, in the order of the statement's $n. PacketBuilder goes the other way: its constructor
 * derives the fields from a result's description, append converts rows and notes what it saw in
 * each column, and take uses those notes to settle the fields before handing the packet over. So
 * take comes last, after every append. Cells are parsed as text, which relies on the connection's
 * ISO dates and UTC.
 */
#include "postgres/PostgresValues.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <libpq-fe.h>

#include <algorithm>
#include <limits>

namespace server::postgres {

using platform::FieldType;
using platform::Variant;
using platform::VariantKind;

namespace {

// PostgreSQL's type oids (pg_type.dat); they never change.
enum TypeOid : unsigned {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampWithZone = 1184,
    kNumeric = 1700,
};

[[noreturn]] void refuse(const QString& message)
{
    throw platform::EDatabaseError(message);
}

// Pads but never cuts: 7 gives "07" and 12 stays "12".
QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// The year comes first with four digits, a form PostgreSQL reads the same way under any date order
// of the session.
QByteArray isoDate(double value)
{
    int y = 0, m = 0, d = 0;
    platform::decodeDate(value, y, m, d);
    return QByteArray::number(y).rightJustified(4, '0') + '-' + twoDigits(m) + '-' + twoDigits(d);
}

// Stops at whole seconds: the milliseconds are decoded but not written.
QByteArray isoDateTime(double value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    platform::decodeTime(value, h, n, s, ms);
    return isoDate(value) + ' ' + twoDigits(h) + ':' + twoDigits(n) + ':' + twoDigits(s);
}

// Currency is a count of 1/10000 units: its exact decimal text.
QByteArray currencyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negated as unsigned, because the lowest qint64 has no positive counterpart and negating it
    // as signed would overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    // The sign is written apart so that it survives a zero whole part: -5 gives "-0.0005". The
    // padding keeps the decimal places: 10005 splits into 1 and 5 and gives "1.0005", not "1.5".
    return (negative ? "-" : "") + QByteArray::number(magnitude / 10000) + '.'
        + QByteArray::number(magnitude % 10000).rightJustified(4, '0');
}

// Reads exactly count characters, so the caller checks the length first. A character that is no
// digit gives -1, which callers test as a negative number.
int digitsAt(const char* p, int count)
{
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return -1;
        value = value * 10 + (p[k] - '0');
    }
    return value;
}

// 'HH:MM:SS[.ffffff]' from p; the milliseconds are truncated, as SQLite's texts have none.
bool parseTime(const char* p, int n, double& result, int& used)
{
    if (n < 8 || p[2] != ':' || p[5] != ':')
        return false;
    const int h = digitsAt(p, 2), mi = digitsAt(p + 3, 2), s = digitsAt(p + 6, 2);
    // Tells the caller how many characters belonged to the time; whatever follows is for the
    // caller to accept or refuse.
    used = 8;
    int ms = 0;
    if (used < n && p[used] == '.') {
        ++used;
        // The scale goes 100, 10, 1 and then 0, so later digits are consumed but add nothing: ".5"
        // gives 500 and ".123456" gives 123.
        for (int scale = 100; used < n && p[used] >= '0' && p[used] <= '9'; ++used, scale /= 10)
            ms += (p[used] - '0') * scale;
    }
    return h >= 0 && mi >= 0 && s >= 0 && platform::tryEncodeTime(h, mi, s, ms, result);
}

// 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM:SS[.ffffff][+zz]' or 'HH:MM:SS[.ffffff]' as the ISO
// DateStyle writes them; BC dates and infinity have no value in the module.
bool parseDateTime(unsigned type, const char* p, int n, double& result)
{
    int used = 0;
    if (type == kTime)
        return parseTime(p, n, result, used) && used == n;
    // The length is tested before the dashes are looked at. "infinity" fails for being too short,
    // and a five-digit year such as "10000-01-01" because its dash is not at index 4.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return false;
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    double date = 0.0;
    if (y < 0 || m < 0 || d < 0 || !platform::tryEncodeDate(y, m, d, date))
        return false;
    if (type == kDate) {
        result = date;
        // Anything after the day, such as " BC", makes the date invalid.
        return n == 10;
    }
    double time = 0.0;
    // 19 is ten characters of date, a space and eight of time.
    if (n < 19 || p[10] != ' ' || !parseTime(p + 11, n - 11, time, used))
        return false;
    // In "2024-05-06 07:08:09.5+00" the time uses 10 characters, so rest is 21, where the '+'
    // stands.
    const int rest = 11 + used;
    // The session's time zone is UTC: a zone suffix can only say +00.
    if (rest != n && !(type == kTimestampWithZone && (p[rest] == '+' || p[rest] == '-')))
        return false;
    result = platform::combineDateTime(date, time);
    return true;
}

// The expression flag matters only for text: a table's text column is a Memo, while a computed
// text is a String whose size take finds from the data. Types not listed travel as String,
// matching the default branch of cell.
FieldType fieldTypeOf(unsigned type, bool expression)
{
    switch (type) {
    case kBool: return FieldType::Boolean;
    case kBytea: return FieldType::Blob;
    case kInt2: return FieldType::SmallInt;
    case kInt4: return FieldType::Integer;
    case kInt8: return FieldType::LargeInt;
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    case kDate: return FieldType::Date;
    case kTime: return FieldType::Time;
    case kTimestamp:
    case kTimestampWithZone: return FieldType::DateTime;
    case kText: return expression ? FieldType::String : FieldType::Memo;
    default: return FieldType::String;
    }
}

} // namespace

// Entry k belongs to $k+1. Names are matched without regard to case and the first match wins; a
// name without a value is refused, while a value no name asks for is ignored.
BoundParameters::BoundParameters(const QStringList& names, const std::vector<platform::Param>& params,
                                 const QueryLimits& limits)
{
    const auto size = static_cast<std::size_t>(names.size());
    types_.reserve(size);
    texts_.reserve(size);
    lengths_.reserve(size);
    formats_.reserve(size);
    // Kept apart from the texts because NULL and an empty string both leave an empty text; only
    // this tells which gets a null pointer.
    std::vector<bool> isNull;
    for (const QString& name : names) {
        const auto found = std::find_if(params.begin(), params.end(), [&](const platform::Param& p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == params.end())
            refuse(QStringLiteral("Falta el valor del parámetro %1.").arg(name));
        const Variant& v = found->value;
        // Type 0 leaves PostgreSQL to infer the type from the statement; nulls and strings keep
        // it. Format 0 is text and 1 is binary.
        unsigned type = 0;
        QByteArray text;
        int format = 0;
        switch (v.kind()) {
        case VariantKind::Empty:
        case VariantKind::Null:
            break;
        case VariantKind::Bool:
            type = kBool;
            text = v.toBool() ? "t" : "f";
            break;
        case VariantKind::SmallInt:
            type = kInt2;
            text = QByteArray::number(v.toSmallInt());
            break;
        case VariantKind::Integer:
            type = kInt4;
            text = QByteArray::number(v.toInt());
            break;
        case VariantKind::Int64:
            type = kInt8;
            text = QByteArray::number(v.toInt64());
            break;
        case VariantKind::Double:
            type = kFloat8;
            // 17 significant digits, enough for the server to read back the very same double; 0.1
            // goes as "0.10000000000000001".
            text = QByteArray::number(v.toDouble(), 'g', std::numeric_limits<double>::max_digits10);
            break;
        case VariantKind::Currency:
            type = kNumeric;
            text = currencyText(v.toCurrencyScaled());
            break;
        case VariantKind::Date: {
            const double days = v.toDate();
            // The declared type decides first: DateTime sends a timestamp even at midnight, and
            // Date drops any time. With another declared type the value decides: 45000.5 goes as a
            // timestamp and 45000.0 as a date.
            const bool withTime = found->type == platform::ParamType::DateTime
                || (found->type != platform::ParamType::Date && platform::timeOf(days) != 0.0);
            type = withTime ? kTimestamp : kDate;
            text = withTime ? isoDateTime(days) : isoDate(days);
            break;
        }
        case VariantKind::String:
            // Counted as UTF-16, two bytes a unit, before the UTF-8 copy is made.
            requireValueSize(name, v.toString().size() * 2, limits);
            text = v.toString().toUtf8();
            break;
        case VariantKind::Bytes:
            requireValueSize(name, v.toBytes().size(), limits);
            type = kBytea;
            text = v.toBytes();
            // Binary format sends the bytes as they are, zero bytes included, without escaping.
            format = 1;
            break;
        case VariantKind::Array:
            refuse(QStringLiteral("El parámetro %1 es una matriz; se esperaba un valor simple.").arg(name));
        }
        isNull.push_back(v.kind() == VariantKind::Empty || v.kind() == VariantKind::Null);
        types_.push_back(type);
        // Taken before the text is moved away below. libpq uses the length only for binary values.
        lengths_.push_back(static_cast<int>(text.size()));
        formats_.push_back(format);
        texts_.push_back(std::move(text));
    }
    // The texts are all in place before any pointer into them is taken.
    for (std::size_t k = 0; k < texts_.size(); ++k)
        pointers_.push_back(isNull[k] ? nullptr : texts_[k].constData());
}

// origins must hold an entry for each column of the description, in the same order; it is indexed
// without a check.
PacketBuilder::PacketBuilder(const PGresult* description, std::vector<ColumnOrigin> origins)
{
    const int count = PQnfields(description);
    columns_.resize(static_cast<std::size_t>(count));
    packet_.fields.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        Column& column = columns_[index];
        const ColumnOrigin& origin = origins[index];
        column.type = PQftype(description, i);
        platform::FieldDescriptor& field = packet_.fields[index];
        // PostgreSQL folds the unquoted names of the module's SQL to lower case; the
        // suite's engines answer them in upper case, as the schema writes them.
        field.name = QString::fromUtf8(PQfname(description, i)).toUpper();
        field.type = fieldTypeOf(column.type, !origin.fromTable);
        // Provisional: an outer join can give nulls in a NOT NULL column, so take clears this once
        // a null was seen.
        field.required = origin.notNull;
        field.key = origin.key;
        if (field.type == FieldType::String) {
            // PostgreSQL stores a declared length plus 4: varchar(30) has modifier 34. Without a
            // declared length it is -1, and the size falls to 255 for a table's column or to the
            // longest text seen for an expression.
            const int modifier = PQfmod(description, i);
            if (column.type == kChar)
                field.size = 1;
            else if ((column.type == kVarchar || column.type == kBpchar) && modifier > 4)
                field.size = modifier - 4;
            else if (origin.fromTable)
                field.size = 255;
            else
                column.expression = true;
        } else if (field.type == FieldType::LargeInt && !origin.fromTable) {
            // A computed int8, such as a count(*), may become a plain Integer in take if its
            // values allow it.
            column.expression = true;
        }
    }
}

// Besides converting, records in the column what take needs: nulls, the longest text and whether
// the integers fit 32 bits.
Variant PacketBuilder::cell(const PGresult* rows, int row, int index)
{
    Column& column = columns_[static_cast<std::size_t>(index)];
    if (PQgetisnull(rows, row, index)) {
        column.sawNull = true;
        return Variant::null();
    }
    const char* text = PQgetvalue(rows, row, index);
    const int length = PQgetlength(rows, row, index);
    // Never returns, since refuse throws; the Variant result type only lets it stand in the
    // conditional expressions below.
    const auto bad = [&](const char* expected) -> Variant {
        refuse(QStringLiteral("Valor no válido en la columna %1 (se esperaba %2): %3")
                   .arg(QString::fromUtf8(PQfname(rows, index)), QString::fromLatin1(expected),
                        QString::fromUtf8(text, length)));
    };
    bool ok = true;
    switch (column.type) {
    case kBool:
        return Variant(*text == 't');
    case kInt2: {
        const qint16 value = QByteArray(text, length).toShort(&ok);
        return ok ? Variant(value) : bad("un entero de 16 bits");
    }
    case kInt4: {
        const qint32 value = QByteArray(text, length).toInt(&ok);
        return ok ? Variant(value) : bad("un entero de 32 bits");
    }
    case kInt8: {
        const qint64 value = QByteArray(text, length).toLongLong(&ok);
        if (!ok)
            return bad("un número entero");
        // One value outside the range, such as 2147483648, settles it for the whole column.
        column.allFitInteger = column.allFitInteger && value >= std::numeric_limits<qint32>::min()
            && value <= std::numeric_limits<qint32>::max();
        return Variant(value);
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        // QByteArray reads numbers in the C locale, so the decimal point does not depend on the
        // machine's settings.
        const double value = QByteArray(text, length).toDouble(&ok);
        return ok ? Variant(value) : bad("un número");
    }
    case kDate:
    case kTime:
    case kTimestamp:
    case kTimestampWithZone: {
        double value = 0.0;
        return parseDateTime(column.type, text, length, value) ? Variant::fromDate(value) : bad("una fecha");
    }
    case kBytea:
        // Expects PostgreSQL's hex output, two digits a byte after the prefix: \x4142 is the two
        // bytes "AB".
        if (length < 2 || text[0] != '\\' || text[1] != 'x')
            return bad("datos binarios");
        return Variant(QByteArray::fromHex(QByteArray(text + 2, length - 2)));
    default: {
        QString value = QString::fromUtf8(text, length);
        // In UTF-16 units, not bytes, and measured before the move below empties the string.
        column.longest = std::max(column.longest, value.size());
        return Variant(std::move(value));
    }
    }
}

void PacketBuilder::append(const PGresult* rows, const QueryLimits& limits)
{
    constexpr std::size_t chunkRows = 4096;
    const std::size_t width = columns_.size();
    for (int row = 0; row < PQntuples(rows); ++row) {
        // Measured before the row is taken: a text is held as UTF-16, twice its bytes.
        qint64 rowBytes = 0;
        for (int column = 0; column < static_cast<int>(width); ++column)
            rowBytes += kCellBytes + 2LL * PQgetlength(rows, row, column);
        addAnswerBytes(&bytes_, rowBytes, limits);
        // A new chunk starts when a whole row no longer fits, so rows are never split and
        // push_back never reallocates a chunk. With 3 columns a chunk reserves 12288 cells.
        if (chunks_.empty() || chunks_.back().size() + width > chunks_.back().capacity()) {
            chunks_.emplace_back();
            chunks_.back().reserve(std::max<std::size_t>(width, 1) * chunkRows);
        }
        for (int column = 0; column < static_cast<int>(width); ++column)
            chunks_.back().push_back(cell(rows, row, column));
        ++rows_;
    }
}

platform::DataPacket PacketBuilder::take() &&
{
    // A single chunk is handed over whole; several are joined in order, which keeps the cells row
    // after row. With no rows the packet has fields and no cells.
    if (chunks_.size() == 1) {
        packet_.cells = std::move(chunks_.front());
    } else {
        packet_.cells.reserve(static_cast<std::size_t>(rows_) * columns_.size());
        for (auto& chunk : chunks_) {
            for (Variant& v : chunk)
                packet_.cells.push_back(std::move(v));
            chunk = {};
        }
    }
    const std::size_t width = columns_.size();
    for (std::size_t i = 0; i < width; ++i) {
        const Column& column = columns_[i];
        platform::FieldDescriptor& field = packet_.fields[i];
        if (column.sawNull)
            field.required = false;
        if (!column.expression)
            continue;
        // A column has one type, so it narrows only if all its values fit: 12 and 40 become
        // Integer, but 3000000000 beside them keeps LargeInt.
        if (field.type == FieldType::LargeInt && column.allFitInteger) {
            field.type = FieldType::Integer;
            // Cells lie row by row, so steps of width stay in one column: with width 3 and i = 1
            // they are cells 1, 4 and 7.
            for (std::size_t k = i; k < packet_.cells.size(); k += width)
                if (!packet_.cells[k].isNull())
                    packet_.cells[k] = Variant(packet_.cells[k].toInt());
        } else if (field.type == FieldType::String) {
            // 255 stands in when no text longer than zero was seen.
            field.size = column.longest > 0 ? static_cast<int>(column.longest) : 255;
        }
    }
    return std::move(packet_);
}

} // namespace server::postgres
