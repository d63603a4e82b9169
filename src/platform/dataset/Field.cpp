/*
 * Converts between the variants a dataset stores and the typed, textual and formatted forms
 * callers work with. A field keeps its type and presentation settings but not its value: reads go
 * through value() and writes through setValue(), and both hand over to the owning dataset. The
 * typed readers turn a missing value into zero, false or an empty result, while setAsString()
 * parses text according to the field type. Display and edit text share formatted(), which picks
 * the format, and changes to label, visibility or display format are reported to the dataset as
 * layout changes.
 */
#include "platform/dataset/Field.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/NumberFormat.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/FormatSettings.h"

#include <cmath>
#include <limits>

namespace platform {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    }
    // Reached only by a value outside the listed types, since each case returns.
    return QString();
}

namespace {

bool isWholeNumberType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::LargeInt;
}

bool isDateType(FieldType type)
{
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime;
}

// Expects one of the three date types; the default branch serves DateTime.
QString dateText(FieldType type, double value)
{
    switch (type) {
    case FieldType::Date:
        return dateToStr(value);
    case FieldType::Time:
        return timeToStr(value);
    default:
        return dateTimeToStr(value);
    }
}

} // namespace

bool booleanFromText(const QString& value)
{
    const QString text = value.trimmed();
    // Letters are matched by their first character in either case, but digits must be the whole
    // text: " true " and "S" give true, "no" and blank text give false, and "10" throws.
    if (text.startsWith(u'T', Qt::CaseInsensitive) || text.startsWith(u'S', Qt::CaseInsensitive) || text == u"1")
        return true;
    if (text.isEmpty() || text.startsWith(u'F', Qt::CaseInsensitive) || text.startsWith(u'N', Qt::CaseInsensitive)
        || text == u"0")
        return false;
    throw EConvertError(QStringLiteral("'%1' no es un valor booleano válido").arg(text));
}

// The size is kept only for strings; for other types the given size is replaced by 0.
Field::Field(ClientDataSet* dataSet, QString name, FieldType type, int size, FieldKind kind)
    : dataSet_(dataSet), name_(std::move(name)), type_(type), size_(type == FieldType::String ? size : 0), kind_(kind)
{
}

Field::~Field() = default;

// A string of size 20 gives 21. Memo, Blob and Currency fall under the default of 8, so the result
// does not depend on how long a stored text or blob is.
int Field::dataSize() const
{
    switch (type_) {
    case FieldType::String:
        return size_ + 1;
    case FieldType::SmallInt:
    case FieldType::Boolean:
        return 2;
    case FieldType::Integer:
    case FieldType::Date:
    case FieldType::Time:
        return 4;
    default:
        return 8;
    }
}

ClientDataSet* Field::lookupDataSet() const
{
    // The cast relies on setLookupDataSet() accepting nothing but a ClientDataSet.
    return static_cast<ClientDataSet*>(lookupDataSet_.data());
}

void Field::setLookupDataSet(ClientDataSet* dataSet)
{
    lookupDataSet_ = dataSet;
}

int Field::index() const
{
    // The position is asked of the dataset, which keeps the field order, and is not stored in the
    // field.
    return dataSet_->fieldIndex(this);
}

void Field::setIndex(int index)
{
    dataSet_->moveField(this, index);
}

void Field::setDisplayLabel(const QString& label)
{
    displayLabel_ = label;
    dataSet_->fieldLayoutChanged();
}

void Field::setVisible(bool visible)
{
    // Setting the same visibility again reports no layout change.
    if (visible_ == visible)
        return;
    visible_ = visible;
    dataSet_->fieldLayoutChanged();
}

void Field::setDisplayFormat(const QString& format)
{
    displayFormat_ = format;
    dataSet_->fieldLayoutChanged();
}

int Field::displayWidth() const
{
    // A width set explicitly wins if positive; zero or less falls back to a default by type, which
    // for strings is the declared size.
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (type_) {
    case FieldType::String:
        return size_;
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
        return 11;
    case FieldType::LargeInt:
        return 15;
    case FieldType::Boolean:
        return 5;
    case FieldType::DateTime:
        return 18;
    default:
        return 10;
    }
}

Variant Field::value() const
{
    return dataSet_->fieldValue(*this);
}

void Field::setValue(const Variant& value)
{
    dataSet_->setFieldValue(*this, value);
}

bool Field::isNull() const
{
    const Variant current = value();
    // Both variant states count as null. The readers below repeat this test on the copy they have
    // already fetched, so they ask the dataset for the value once.
    return current.isNull() || current.isEmpty();
}

QString Field::asString() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return QString();
    // Dates are handled before the general conversion so that the field type decides whether the
    // date, the time or both are written.
    if (isDateType(type_))
        return dateText(type_, current.toDate());
    if (type_ == FieldType::Blob)
        return QString::fromUtf8(current.toBytes());
    // A Float field may hold a variant of another kind; passing it through double gives the same
    // text form as a stored double.
    if (type_ == FieldType::Float && current.kind() != VariantKind::Double)
        return Variant(current.toDouble()).toString();
    return current.toString();
}

qint32 Field::asInteger() const
{
    // Read as 64 bits first and then checked, so 2147483648 throws instead of wrapping to a
    // negative number.
    const qint64 value = asLargeInt();
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw EConvertError(QStringLiteral("El valor %1 del campo '%2' no cabe en un entero").arg(value).arg(name_));
    return static_cast<qint32>(value);
}

qint64 Field::asLargeInt() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return 0;
    if (type_ == FieldType::Float || type_ == FieldType::Currency || isDateType(type_)) {
        // The toolkit rounds a number with decimals read as a whole number.
        const double number = isDateType(type_) ? current.toDate() : current.toDouble();
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Date values follow the same
        // rule, so 100.75 becomes 101.
        const double rounded = std::round(number);
        // The test is negated so that NaN, which fails both comparisons, also throws. The limits
        // lie just inside the qint64 range, because casting a double beyond that range is
        // undefined behaviour.
        if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
            throw EConvertError(QStringLiteral("El valor del campo '%1' no cabe en un entero").arg(name_));
        return static_cast<qint64>(rounded);
    }
    if (current.kind() == VariantKind::String)
        return strToInt64(current.toString().trimmed());
    return current.toInt64();
}

double Field::asFloat() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return 0.0;
    // The branch depends on the kind of the stored variant, not on the field type, so a string
    // field holding a number is parsed as one.
    if (current.kind() == VariantKind::Date)
        return current.toDate();
    if (current.kind() == VariantKind::String)
        return strToFloat(current.toString().trimmed());
    return current.toDouble();
}

double Field::asDateTime() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return 0.0;
    // Text is parsed as a date and time, and a plain number is taken directly as the date value.
    if (current.kind() == VariantKind::String)
        return strToDateTime(current.toString().trimmed());
    if (current.kind() == VariantKind::Date)
        return current.toDate();
    return current.toDouble();
}

bool Field::asBoolean() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return false;
    if (current.kind() == VariantKind::String)
        return booleanFromText(current.toString());
    return current.toBool();
}

QByteArray Field::asBytes() const
{
    const Variant current = value();
    if (current.isNull() || current.isEmpty())
        return QByteArray();
    if (current.kind() == VariantKind::Bytes)
        return current.toBytes();
    // Values that are not bytes are encoded as UTF-8, the same encoding setAsString() uses when it
    // stores text in a Blob field.
    return current.toString().toUtf8();
}

void Field::setAsString(const QString& text)
{
    // Text and blob fields keep the input exactly, spaces and empty text included. Other types
    // trim it first and treat blank input as null, so three spaces stay three spaces in a String
    // field but clear an Integer field.
    switch (type_) {
    case FieldType::String:
    case FieldType::Memo:
        setValue(Variant(text));
        return;
    case FieldType::Blob:
        setValue(Variant(text.toUtf8()));
        return;
    default:
        break;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        clear();
        return;
    }
    // Each conversion finishes before setValue() is called, so when parsing throws, the write is
    // not reached.
    switch (type_) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        setValue(Variant(strToInt(trimmed)));
        break;
    case FieldType::LargeInt:
        setValue(Variant(strToInt64(trimmed)));
        break;
    case FieldType::Float:
        setValue(Variant(strToFloat(trimmed)));
        break;
    case FieldType::Currency:
        // Wrapped as a currency variant, where the Float case above stores a plain double.
        setValue(Variant::currencyFromDouble(strToFloat(trimmed)));
        break;
    case FieldType::Date:
        setValue(Variant::fromDate(strToDate(trimmed)));
        break;
    case FieldType::Time:
        setValue(Variant::fromDate(strToTime(trimmed)));
        break;
    case FieldType::DateTime:
        setValue(Variant::fromDate(strToDateTime(trimmed)));
        break;
    case FieldType::Boolean:
        setValue(Variant(booleanFromText(trimmed)));
        break;
    default:
        break;
    }
}

// Unlike setAsString(), these setters do not look at the field type: the variant takes the type of
// the argument, and setFieldValue() receives it as it is.
void Field::setAsInteger(qint32 value) { setValue(Variant(value)); }
void Field::setAsLargeInt(qint64 value) { setValue(Variant(value)); }
void Field::setAsFloat(double value) { setValue(Variant(value)); }
void Field::setAsDateTime(double value) { setValue(Variant::fromDate(value)); }
void Field::setAsBoolean(bool value) { setValue(Variant(value)); }

QString Field::formatted(bool forDisplay) const
{
    const Variant current = value();
    const bool null = current.isNull() || current.isEmpty();
    if (type_ == FieldType::Memo || type_ == FieldType::Blob) {
        // Editing a memo or blob needs its real content, so the marker is used only for display.
        if (!forDisplay)
            return asString();
        // Grids show a marker for text and binary blobs, in capitals when there is a value.
        const QString marker = type_ == FieldType::Memo ? QStringLiteral("(MEMO)") : QStringLiteral("(BLOB)");
        return null ? marker.toLower() : marker;
    }
    // Checked after the markers, because a null memo or blob still displays its lowercase marker.
    if (null)
        return QString();
    if (isWholeNumberType(type_) || type_ == FieldType::Float || type_ == FieldType::Currency) {
        // Display uses displayFormat_ alone. Editing prefers editFormat_ and falls back to
        // displayFormat_ when it is empty, so a field with only a display format uses it in both
        // cases.
        const QString format = forDisplay || editFormat_.isEmpty() ? displayFormat_ : editFormat_;
        if (!format.isEmpty())
            return formatFloat(format, asFloat());
        // Reached only without a format, so the currency string is not added to a value that has
        // one. When editing, the amount falls through to the plain number below.
        if (type_ == FieldType::Currency && forDisplay) {
            const FormatSettings& settings = formatSettings();
            QString pattern = QStringLiteral("#,##0");
            // With 2 decimals the pattern becomes "#,##0.00"; with 0 it stays "#,##0", without a
            // trailing point.
            if (settings.currencyDecimals > 0)
                pattern += u'.' + QString(settings.currencyDecimals, u'0');
            return settings.currencyString + formatFloat(pattern, asFloat());
        }
        if (type_ == FieldType::Float || type_ == FieldType::Currency)
            return Variant(asFloat()).toString();
        return QString::number(asLargeInt());
    }
    if (isDateType(type_)) {
        // Editing ignores displayFormat_ and uses the form from dateText(), since setAsString()
        // parses with the standard date conversions and knows nothing of the display format.
        if (forDisplay && !displayFormat_.isEmpty())
            return formatDateTime(displayFormat_, asDateTime());
        return dateText(type_, asDateTime());
    }
    // String and Boolean fields end here, so their display and edit texts are the same.
    return asString();
}

QString Field::displayText() const
{
    return formatted(true);
}

QString Field::text() const
{
    return formatted(false);
}

} // namespace platform
