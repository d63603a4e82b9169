/*
 * Keeps the named parameters of a command text and hands them over as request records. The names
 * come from the text through namesIn; parseCommandText matches them with the parameters already
 * held, callers then set values by name or index, and toRequest copies the list out in its order.
 * A value and its type travel together: typed setters replace both, while setValue touches the
 * type only if none is known yet. Lookups ignore case.
 */
#include "platform/dataset/Params.h"

#include "platform/errors/errors.h"

namespace platform {

namespace {

// Null, Empty and the kinds not listed give Unknown, so the parameter stays open to take its type
// from a later value. A date value gives DateTime, since its kind does not tell a plain date
// apart.
ParamType typeOfValue(const Variant& value)
{
    switch (value.kind()) {
    case VariantKind::Bool:
        return ParamType::Boolean;
    case VariantKind::SmallInt:
        return ParamType::SmallInt;
    case VariantKind::Integer:
        return ParamType::Integer;
    case VariantKind::Int64:
        return ParamType::LargeInt;
    case VariantKind::Double:
        return ParamType::Float;
    case VariantKind::Currency:
        return ParamType::Currency;
    case VariantKind::Date:
        return ParamType::DateTime;
    case VariantKind::String:
        return ParamType::String;
    case VariantKind::Bytes:
        return ParamType::Blob;
    default:
        return ParamType::Unknown;
    }
}

bool isNameCharacter(QChar character)
{
    return character.isLetterOrNumber() || character == u'_';
}

} // namespace

Parameter::Parameter(QString name, ParamType type, ParamDirection direction)
    : name_(std::move(name)), type_(type), direction_(direction)
{
}

void Parameter::setValue(const Variant& value)
{
    // Empty is stored as Null, so an unset value reaches the request as NULL.
    value_ = value.isEmpty() ? Variant::null() : value;
    if (type_ == ParamType::Unknown)
        type_ = typeOfValue(value_);
}

// The readers test for null first, so a missing value yields the neutral result without any
// conversion being tried.
QString Parameter::asString() const { return isNull() ? QString() : value_.toString(); }
qint16 Parameter::asSmallInt() const { return isNull() ? qint16{0} : value_.toSmallInt(); }
qint32 Parameter::asInteger() const { return isNull() ? 0 : value_.toInt(); }
qint64 Parameter::asLargeInt() const { return isNull() ? 0 : value_.toInt64(); }
double Parameter::asFloat() const { return isNull() ? 0.0 : value_.toDouble(); }
double Parameter::asDateTime() const { return isNull() ? 0.0 : value_.toDate(); }
bool Parameter::asBoolean() const { return !isNull() && value_.toBool(); }

// Unlike setValue, these setters overwrite a type set earlier. String and Memo hold the same kind
// of value, as do Date and DateTime; there the type alone carries the difference to the provider.
void Parameter::setAsString(const QString& value) { type_ = ParamType::String; value_ = Variant(value); }
void Parameter::setAsMemo(const QString& value) { type_ = ParamType::Memo; value_ = Variant(value); }
void Parameter::setAsSmallInt(qint16 value) { type_ = ParamType::SmallInt; value_ = Variant(value); }
void Parameter::setAsInteger(qint32 value) { type_ = ParamType::Integer; value_ = Variant(value); }
void Parameter::setAsLargeInt(qint64 value) { type_ = ParamType::LargeInt; value_ = Variant(value); }
void Parameter::setAsFloat(double value) { type_ = ParamType::Float; value_ = Variant(value); }
void Parameter::setAsCurrency(double value) { type_ = ParamType::Currency; value_ = Variant::currencyFromDouble(value); }
void Parameter::setAsDate(double value) { type_ = ParamType::Date; value_ = Variant::fromDate(value); }
void Parameter::setAsDateTime(double value) { type_ = ParamType::DateTime; value_ = Variant::fromDate(value); }
void Parameter::setAsBoolean(bool value) { type_ = ParamType::Boolean; value_ = Variant(value); }

// The returned reference survives later additions, because the list holds pointers and growing it
// does not move the parameters. It ends when clear or parseCommandText drops the parameter.
Parameter& Params::createParam(ParamType type, const QString& name, ParamDirection direction)
{
    if (findParam(name)) {
        const QString prefix = ownerName_.isEmpty() ? QString() : ownerName_ + QStringLiteral(": ");
        throw EDatabaseError(prefix + QStringLiteral("Parámetro '%1' duplicado").arg(name));
    }
    items_.push_back(std::make_unique<Parameter>(name, type, direction));
    return *items_.back();
}

Parameter* Params::findParam(const QString& name)
{
    for (const auto& item : items_) {
        if (item->name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

const Parameter* Params::findParam(const QString& name) const
{
    // The other overload changes nothing in the list, so dropping const here has no effect on the
    // object.
    return const_cast<Params*>(this)->findParam(name);
}

Parameter& Params::paramByName(const QString& name)
{
    if (Parameter* parameter = findParam(name))
        return *parameter;
    const QString prefix = ownerName_.isEmpty() ? QString() : ownerName_ + QStringLiteral(": ");
    throw EDatabaseError(prefix + QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

QStringList Params::namesIn(const QString& commandText)
{
    QStringList names;
    QChar quote;
    const qsizetype size = commandText.size();
    for (qsizetype index = 0; index < size; ++index) {
        const QChar character = commandText.at(index);
        if (!quote.isNull()) {
            // A doubled quote inside a literal closes it and opens it again at once, so the text
            // after it still counts as quoted.
            if (character == quote)
                quote = QChar();
            continue;
        }
        if (character == u'\'' || character == u'"') {
            quote = character;
            continue;
        }
        if (character != u':')
            continue;
        // "::" is a cast in some dialects, not a parameter.
        if (index + 1 < size && commandText.at(index + 1) == u':') {
            // Skips the second colon as well; otherwise the type name in x::int would be taken for
            // a parameter.
            ++index;
            continue;
        }
        qsizetype end = index + 1;
        while (end < size && isNameCharacter(commandText.at(end)))
            ++end;
        // A colon with no name character after it, as in :=, is not a parameter.
        if (end == index + 1)
            continue;
        const QString name = commandText.mid(index + 1, end - index - 1);
        // The first spelling is kept: :Id and later :ID give one name, Id.
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
        // The increment of the for then moves to the first character after the name.
        index = end - 1;
    }
    return names;
}

// Kept parameters are moved as they are, so references to them stay valid and their own spelling
// remains, even if the new text writes the name in another case. Those whose name is gone are
// destroyed when the list is replaced.
void Params::parseCommandText(const QString& commandText)
{
    std::vector<std::unique_ptr<Parameter>> rebuilt;
    for (const QString& name : namesIn(commandText)) {
        auto kept = std::find_if(items_.begin(), items_.end(), [&name](const std::unique_ptr<Parameter>& item) {
            // Entries already moved to the new list are null pointers by now, so the pointer is
            // tested before its name is read.
            return item && item->name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (kept != items_.end())
            rebuilt.push_back(std::move(*kept));
        else
            rebuilt.push_back(std::make_unique<Parameter>(name, ParamType::Unknown, ParamDirection::Input));
    }
    items_ = std::move(rebuilt);
}

std::vector<Param> Params::toRequest() const
{
    std::vector<Param> request;
    request.reserve(items_.size());
    for (const auto& item : items_)
        request.push_back(item->toParam());
    return request;
}

} // namespace platform
