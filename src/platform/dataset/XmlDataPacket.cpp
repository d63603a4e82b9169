/*
 * Converts a dataset's fields and rows to an XML document and back. Writing puts the field list
 * first and then one ROW element per row, with the values as attributes; reading walks the
 * elements in document order and builds the packet as it goes. Both directions rely on the
 * attribute name settled for each field in the field list, and on value formatters and parsers
 * that mirror each other, so a change to one side's text form needs the same change on the other.
 * NULL travels as a missing attribute. Text that a parser refuses raises EDatabaseError, and the
 * caller then gets no packet.
 */
#include "platform/dataset/XmlDataPacket.h"

#include "platform/dataset/Field.h"
#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace platform {

namespace {

// These two stand on the ROW element next to the field values, so rowAttributes keeps fields from
// using the same names.
const QString rowStateAttribute = QStringLiteral("_rowstate");
const QString sequenceAttribute = QStringLiteral("_seq");
// From this version on, texts are written escaped (see escapedText).
constexpr int escapedTextsVersion = 2;
// Changing this character also means changing the literals in escapedText, which spell it out.
constexpr char16_t escapeCharacter = u'\\';

// Being noreturn, it lets callers carry on after a failed check without a return of their own, as
// the reader does before it dereferences the field type.
[[noreturn]] void packetError(const QString& detail)
{
    throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: %1").arg(detail));
}

// Stricter than XML itself: only ASCII letters, digits and a few signs pass, and a colon is
// refused because it would read as a namespace prefix. A refused name is not an error;
// rowAttributes gives that field a substitute.
bool isXmlName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return pattern.match(name).hasMatch();
}

// Inverts fieldTypeName by trying each type in the list, ignoring case. A type missing from the
// list could be written but not read back.
std::optional<FieldType> fieldTypeFromName(const QString& name)
{
    for (const FieldType type : {FieldType::String, FieldType::SmallInt, FieldType::Integer, FieldType::LargeInt,
                                 FieldType::Boolean, FieldType::Float, FieldType::Currency, FieldType::Date,
                                 FieldType::Time, FieldType::DateTime, FieldType::Memo, FieldType::Blob}) {
        if (fieldTypeName(type).compare(name, Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

// Without a precision argument, to_chars gives the fewest digits that read back as the same
// double, with a point whatever the locale: 0.1 becomes "0.1". The longest such text has 24
// characters, so the buffer suffices.
QString shortestNumber(double value)
{
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(written.ptr - buffer));
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); }

QString dateText(double value)
{
    int year = 0, month = 0, day = 0;
    decodeDate(value, year, month, day);
    // Year 0 counts as a day without a calendar name; the empty text tells valueText to fall back
    // to the plain number.
    if (year == 0)
        return QString();
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QChar(u'0')).arg(twoDigits(month), twoDigits(day));
}

QString timeText(double value)
{
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    decodeTime(value, hour, minute, second, millisecond);
    // Milliseconds are padded on the left, so 5 ms is written ".005" and not ".5", which parseDays
    // would read as 500 ms.
    return QStringLiteral("%1:%2:%3.%4").arg(twoDigits(hour), twoDigits(minute), twoDigits(second))
        .arg(millisecond, 3, 10, QChar(u'0'));
}

// XML 1.0 has no way to write these, not even as character references.
bool outsideXml(QChar character)
{
    // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0 does
    // allow.
    return character.unicode() < 0x20 && character != u'\t' && character != u'\n' && character != u'\r';
}

// A memo keeps its form feeds and other control characters: each is written as "\xHH",
// and the escape character itself doubled.
QString escapedText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        if (character == escapeCharacter)
            escaped.append(QStringLiteral("\\\\"));
        else if (outsideXml(character))
            escaped.append(QStringLiteral("\\x") + QStringLiteral("%1").arg(character.unicode(), 2, 16, QChar(u'0')).toUpper());
        else
            escaped.append(character);
    }
    return escaped;
}

bool isHexDigit(QChar character)
{
    return (character >= u'0' && character <= u'9') || (character >= u'A' && character <= u'F')
        || (character >= u'a' && character <= u'f');
}

// Reverses escapedText and refuses any backslash that function would not have written. A lone
// backslash at the end is an error, and so is "\x41", because "A" needs no escape.
QString unescapedText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] != escapeCharacter) {
            plain.append(text[index]);
            continue;
        }
        const QStringView rest = QStringView(text).mid(index + 1);
        if (rest.startsWith(escapeCharacter)) {
            plain.append(escapeCharacter);
            // Skips the second backslash; the loop's own step passes the first.
            index += 1;
            continue;
        }
        // The length test comes first, since it guards the three index reads after it.
        const bool coded = rest.size() >= 3 && rest[0] == u'x' && isHexDigit(rest[1]) && isHexDigit(rest[2]);
        const QChar character = coded ? QChar(rest.mid(1, 2).toUShort(nullptr, 16)) : QChar();
        if (!coded || !outsideXml(character))
            packetError(QStringLiteral("secuencia de escape en '%1'").arg(text));
        plain.append(character);
        // Three characters here plus the loop's own step pass the four of "\xHH".
        index += 3;
    }
    return plain;
}

// Expects a value that is not NULL, as writeValues leaves those out. The text for each type must
// be one that parseValue accepts for the same type.
QString valueText(FieldType type, const Variant& value)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return escapedText(value.toString());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(value.toInt64());
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Float:
        return shortestNumber(value.toDouble());
    case FieldType::Currency: {
        const qint64 scaled = value.toCurrencyScaled();
        // Negating as unsigned also works for the lowest qint64, whose positive counterpart does
        // not fit the signed type.
        const quint64 magnitude = scaled < 0 ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
        // The sign is written apart because the whole part can be 0: -5 gives magnitude 5, whole
        // part 0 and fraction "0005", so "-0.0005". Likewise -12345 gives "-1.2345".
        return QStringLiteral("%1%2.%3").arg(scaled < 0 ? QStringLiteral("-") : QString())
            .arg(magnitude / 10000).arg(magnitude % 10000, 4, 10, QChar(u'0'));
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        const double days = value.toDate();
        QString text;
        // The short forms are used only when they lose nothing: a time within a single day, or a
        // date with no time of day. A Date that does carry a time gets the long form with "T", and
        // a Time of 1.5 gets no text here and ends up as the number "1.5".
        if (type == FieldType::Time && days >= 0 && days < 1)
            text = timeText(days);
        else if (type == FieldType::Date && dateOf(days) == days)
            text = dateText(days);
        else if (type != FieldType::Time)
            text = dateText(days).isEmpty() ? QString() : dateText(days) + u'T' + timeText(days);
        // Values the calendar cannot name are kept as their day count.
        if (text.isEmpty() || Q_UNLIKELY(std::isnan(days)))
            return shortestNumber(days);
        return text;
    }
    case FieldType::Blob:
        return QString::fromLatin1(value.toBytes().toBase64());
    }
    return QString();
}

// Reads what valueText writes for dates and times: a date, a time, both, or a plain day count. A
// time alone gives just the fraction of a day.
double parseDays(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(-?\\d{4,})-(\\d\\d)-(\\d\\d))?(?:T?(\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Both halves of the pattern are optional, so empty text matches it as well; the extra test
    // sends that to the number path, where it is refused.
    if (match.hasMatch() && !text.isEmpty()) {
        double date = 0;
        double time = 0;
        if (match.capturedLength(1) > 0
            && !tryEncodeDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), date))
            packetError(QStringLiteral("fecha '%1'").arg(text));
        // Fraction digits are padded on the right: ".5" becomes "500", half a second, and a
        // missing fraction becomes "000".
        if (match.capturedLength(4) > 0
            && !tryEncodeTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                              match.captured(7).leftJustified(3, u'0').toInt(), time))
            packetError(QStringLiteral("hora '%1'").arg(text));
        return match.capturedLength(1) > 0 ? combineDateTime(date, time) : time;
    }
    bool ok = false;
    // A day count such as "1.5" has no dashes or colons, so it fails the pattern and is read here.
    const double days = text.toDouble(&ok);
    if (!ok)
        packetError(QStringLiteral("fecha '%1'").arg(text));
    return days;
}

// Tells whether a backslash in the packet's texts is an ordinary character or starts an escape. It
// matters to String and Memo values only.
enum class TextForm { AsWritten, Escaped };

// The number cases leave their outcome in ok, so one check at the end reports any failure with the
// text and the type; the other early returns rely on their own parsers.
Variant parseValue(FieldType type, const QString& text, TextForm textForm)
{
    bool ok = true;
    Variant value;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return Variant(textForm == TextForm::Escaped ? unescapedText(text) : text);
    case FieldType::SmallInt:
        value = Variant(text.toShort(&ok));
        break;
    case FieldType::Integer:
        value = Variant(text.toInt(&ok));
        break;
    case FieldType::LargeInt:
        value = Variant(text.toLongLong(&ok));
        break;
    case FieldType::Boolean:
        // Only the exact lower-case words count; "TRUE" or "1" is an error, not false.
        ok = text == u"true" || text == u"false";
        value = Variant(text == u"true");
        break;
    case FieldType::Float:
        value = Variant(text.toDouble(&ok));
        break;
    case FieldType::Currency: {
        static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d{1,4}))?$"));
        const QRegularExpressionMatch match = pattern.match(text);
        ok = match.hasMatch();
        if (ok) {
            // An amount beyond the range of a currency is refused, never wrapped around.
            const qint64 whole = match.captured(2).toLongLong(&ok);
            qint64 scaled = 0;
            // For "12.5", 12 * 10000 = 120000, the fraction "5" is padded to "5000", and the sum
            // is 125000. The sign is applied only afterwards, so "-0.5" gives -5000 even though
            // its whole part is 0.
            ok = ok && !__builtin_mul_overflow(whole, qint64{10000}, &scaled)
              && !__builtin_add_overflow(scaled, match.captured(3).leftJustified(4, u'0').toLongLong(), &scaled);
            value = Variant::fromCurrency(match.captured(1).isEmpty() ? scaled : -scaled);
        }
        break;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Variant::fromDate(parseDays(text));
    case FieldType::Blob:
        return Variant(QByteArray::fromBase64(text.toLatin1()));
    }
    if (!ok)
        packetError(QStringLiteral("valor '%1' de tipo %2").arg(text, fieldTypeName(type)));
    return value;
}

// An unchanged row has no name, and the writer leaves the attribute out for it.
QString stateName(XmlRowState state)
{
    switch (state) {
    case XmlRowState::Inserted:
        return QStringLiteral("inserted");
    case XmlRowState::Modified:
        return QStringLiteral("modified");
    case XmlRowState::Deleted:
        return QStringLiteral("deleted");
    case XmlRowState::Unchanged:
        break;
    }
    return QString();
}

// The attribute each field's values take in a row.
std::vector<QString> rowAttributes(const std::vector<FieldDescriptor>& fields)
{
    std::vector<QString> names;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const QString& name = fields[index].name;
        const bool clashes = name.compare(rowStateAttribute, Qt::CaseInsensitive) == 0
                          || name.compare(sequenceAttribute, Qt::CaseInsensitive) == 0;
        // A field at index 3 whose name has a space or an accented letter is written as "f3". The
        // number is the field's position, so it holds only within one packet, and the field list
        // has to record it.
        names.push_back(isXmlName(name) && !clashes ? name : QStringLiteral("f%1").arg(index));
    }
    return names;
}

// Adds attributes to the element opened last, so it must run before any child element is started.
void writeValues(QXmlStreamWriter& writer, const XmlDataPacket& packet, const std::vector<QString>& attributes,
                 const std::vector<Variant>& values)
{
    for (std::size_t column = 0; column < packet.fields.size() && column < values.size(); ++column) {
        const Variant& value = values[column];
        // Leaving the attribute out is what marks NULL; an empty string is still written, as an
        // attribute with no text, and the two stay distinct on reading.
        if (value.isNull() || value.isEmpty())
            continue;
        writer.writeAttribute(attributes[column], valueText(packet.fields[column].type, value));
    }
}

// Gives one entry per field whatever the element holds, in the order of the field list. Names and
// fields must run in parallel, which the reader ensures by appending to both together.
std::vector<Variant> readValues(const QXmlStreamAttributes& attributes, const XmlDataPacket& packet,
                                const std::vector<QString>& names, TextForm textForm)
{
    std::vector<Variant> values;
    values.reserve(names.size());
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (attributes.hasAttribute(names[column]))
            values.push_back(parseValue(packet.fields[column].type, attributes.value(names[column]).toString(), textForm));
        else
            values.push_back(Variant::null());
    }
    return values;
}

} // namespace

QByteArray writeXmlDataPacket(const XmlDataPacket& packet)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    // The line breaks and indents this adds do no harm on reading, since the reader looks at
    // element starts and ends only.
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("DATAPACKET"));
    writer.writeAttribute(QStringLiteral("Version"), QString::number(escapedTextsVersion));
    writer.writeStartElement(QStringLiteral("METADATA"));
    writer.writeStartElement(QStringLiteral("FIELDS"));
    // Worked out once, so the field list, the rows and their original values all use the same
    // names.
    const std::vector<QString> attributes = rowAttributes(packet.fields);
    for (std::size_t index = 0; index < packet.fields.size(); ++index) {
        const FieldDescriptor& field = packet.fields[index];
        writer.writeEmptyElement(QStringLiteral("FIELD"));
        writer.writeAttribute(QStringLiteral("attrname"), field.name);
        writer.writeAttribute(QStringLiteral("fieldtype"), fieldTypeName(field.type));
        if (field.type == FieldType::String)
            writer.writeAttribute(QStringLiteral("width"), QString::number(field.size));
        if (field.required)
            writer.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (field.readOnly)
            writer.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        if (field.key)
            writer.writeAttribute(QStringLiteral("key"), QStringLiteral("true"));
        // Written only when the row attribute differs from the field's name; the reader falls back
        // to the name when it is missing.
        if (attributes[index] != field.name)
            writer.writeAttribute(QStringLiteral("rowattr"), attributes[index]);
    }
    writer.writeEndElement(); // FIELDS
    writer.writeEndElement(); // METADATA
    writer.writeStartElement(QStringLiteral("ROWDATA"));
    for (const XmlRow& row : packet.rows) {
        // Only a modified row has a child element and thus needs a closing tag; the others are
        // written as empty elements, which close themselves.
        const bool hasOriginal = row.state == XmlRowState::Modified;
        if (hasOriginal)
            writer.writeStartElement(QStringLiteral("ROW"));
        else
            writer.writeEmptyElement(QStringLiteral("ROW"));
        if (row.state != XmlRowState::Unchanged) {
            writer.writeAttribute(rowStateAttribute, stateName(row.state));
            writer.writeAttribute(sequenceAttribute, QString::number(row.sequence));
        }
        // The current values go in while the ROW tag is still open; once ORIGINAL begins,
        // attributes would land on that element instead.
        writeValues(writer, packet, attributes, row.values);
        if (hasOriginal) {
            writer.writeEmptyElement(QStringLiteral("ORIGINAL"));
            writeValues(writer, packet, attributes, row.original);
            writer.writeEndElement(); // ROW
        }
    }
    writer.writeEndElement(); // ROWDATA
    writer.writeEndElement(); // DATAPACKET
    writer.writeEndDocument();
    return xml;
}

XmlDataPacket readXmlDataPacket(const QByteArray& xml)
{
    XmlDataPacket packet;
    std::vector<QString> attributes;
    QXmlStreamReader reader(xml);
    bool sawPacket = false;
    // Packets of earlier versions hold their texts as they are.
    TextForm textForm = TextForm::AsWritten;
    // Points into packet.rows, so it holds only until the next row is added, at which point it is
    // set again.
    XmlRow* openRow = nullptr;
    // A syntax error also ends this loop, because atEnd turns true; the check after the loop tells
    // that from a normal end.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == u"ROW") {
            openRow = nullptr;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringView element = reader.name();
        const QXmlStreamAttributes attrs = reader.attributes();
        if (element == u"DATAPACKET") {
            sawPacket = true;
            // A missing or unreadable version converts to 0, which selects the texts as written.
            if (attrs.value(QStringLiteral("Version")).toInt() >= escapedTextsVersion)
                textForm = TextForm::Escaped;
        } else if (element == u"FIELD") {
            FieldDescriptor field;
            field.name = attrs.value(QStringLiteral("attrname")).toString();
            const std::optional<FieldType> type = fieldTypeFromName(attrs.value(QStringLiteral("fieldtype")).toString());
            // Must come before the type is dereferenced below.
            if (field.name.isEmpty() || !type)
                packetError(QStringLiteral("campo '%1'").arg(field.name));
            field.type = *type;
            field.size = field.type == FieldType::String ? attrs.value(QStringLiteral("width")).toInt() : 0;
            field.required = attrs.value(QStringLiteral("required")) == u"true";
            field.readOnly = attrs.value(QStringLiteral("readonly")) == u"true";
            field.key = attrs.value(QStringLiteral("key")) == u"true";
            // Rows read so far hold no value for a later field, and an attribute names
            // one field only.
            if (!packet.rows.empty())
                packetError(QStringLiteral("campo '%1' después de las filas").arg(field.name));
            const QString attribute = attrs.hasAttribute(QStringLiteral("rowattr")) ? attrs.value(QStringLiteral("rowattr")).toString() : field.name;
            // The comparison is exact, as XML attribute names are case-sensitive: "Code" and
            // "CODE" can both be present.
            if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end())
                packetError(QStringLiteral("campo '%1' repetido").arg(attribute));
            attributes.push_back(attribute);
            packet.fields.push_back(field);
        } else if (element == u"ROW") {
            XmlRow row;
            const QStringView state = attrs.value(rowStateAttribute);
            if (state == u"inserted")
                row.state = XmlRowState::Inserted;
            else if (state == u"modified")
                row.state = XmlRowState::Modified;
            else if (state == u"deleted")
                row.state = XmlRowState::Deleted;
            else if (!state.isEmpty())
                packetError(QStringLiteral("estado de fila '%1'").arg(state.toString()));
            // Only a change has a place in the change log.
            if (row.state != XmlRowState::Unchanged)
                row.sequence = attrs.value(sequenceAttribute).toULongLong();
            // Uses the fields collected so far, which is why a FIELD after the first row is
            // refused above.
            row.values = readValues(attrs, packet, attributes, textForm);
            packet.rows.push_back(std::move(row));
            openRow = &packet.rows.back();
        } else if (element == u"ORIGINAL") {
            // The pointer is cleared at the end of each ROW, so an ORIGINAL standing between rows
            // is caught here and not credited to the previous row.
            if (!openRow)
                packetError(QStringLiteral("ORIGINAL fuera de una fila"));
            if (openRow->state != XmlRowState::Modified)
                packetError(QStringLiteral("ORIGINAL en una fila que no fue modificada"));
            openRow->original = readValues(attrs, packet, attributes, textForm);
        }
    }
    // Checked before the missing element, since a document broken early would lack DATAPACKET too
    // and the parser's message says more.
    if (reader.hasError())
        packetError(reader.errorString());
    if (!sawPacket)
        packetError(QStringLiteral("falta el elemento DATAPACKET"));
    for (XmlRow& row : packet.rows) {
        // An ORIGINAL that was read has one entry per field, so a different size means there was
        // none. The current values then stand in, and code that compares the two lists finds them
        // equally long.
        if (row.state == XmlRowState::Modified && row.original.size() != packet.fields.size())
            row.original = row.values;
    }
    return packet;
}

} // namespace platform
