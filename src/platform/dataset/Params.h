#pragma once
// The named parameters of a dataset's command text. A name written several times in the
// text (":P_FOR_NOTA ... :P_FOR_NOTA") is one parameter: one value stands for every
// occurrence. Setting a value through a typed setter also gives the parameter that type,
// so that the provider receives it as such.

#include "platform/com/DataPacket.h"
#include "platform/com/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {

class Parameter {
public:
    Parameter(QString name, ParamType type, ParamDirection direction);

    const QString& name() const { return name_; }
    ParamType type() const { return type_; }
    void setType(ParamType type) { type_ = type; }
    ParamDirection direction() const { return direction_; }
    void setDirection(ParamDirection direction) { direction_ = direction; }

    const Variant& value() const { return value_; }
    // Keeps the type; a parameter without a type takes the type of the value.
    void setValue(const Variant& value);
    bool isNull() const { return value_.isNull() || value_.isEmpty(); }
    void clear() { value_ = Variant::null(); }

    // Readers give 0, "" or false for a parameter without value.
    QString asString() const;
    qint16 asSmallInt() const;
    qint32 asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    double asDateTime() const;
    bool asBoolean() const;

    void setAsString(const QString& value);
    void setAsMemo(const QString& value);
    void setAsSmallInt(qint16 value);
    void setAsInteger(qint32 value);
    void setAsLargeInt(qint64 value);
    void setAsFloat(double value);
    void setAsCurrency(double value);
    void setAsDate(double value);
    void setAsDateTime(double value);
    void setAsBoolean(bool value);

    Param toParam() const { return Param{name_, type_, direction_, isNull() ? Variant::null() : value_}; }

private:
    QString name_;
    ParamType type_;
    ParamDirection direction_;
    Variant value_ = Variant::null();
};

class Params {
public:
    // ownerName prefixes the error messages, as the dataset's own errors are.
    explicit Params(QString ownerName = QString()) : ownerName_(std::move(ownerName)) {}
    Params(const Params&) = delete;
    Params& operator=(const Params&) = delete;

    void setOwnerName(const QString& name) { ownerName_ = name; }

    int count() const { return static_cast<int>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    Parameter& operator[](int index) { return *items_[static_cast<std::size_t>(index)]; }
    const Parameter& operator[](int index) const { return *items_[static_cast<std::size_t>(index)]; }

    // Raises EDatabaseError when a parameter of that name exists already.
    Parameter& createParam(ParamType type, const QString& name, ParamDirection direction = ParamDirection::Input);
    // Names are matched without regard to case.
    Parameter* findParam(const QString& name);
    const Parameter* findParam(const QString& name) const;
    // Raises EDatabaseError "Parámetro '<name>' no encontrado".
    Parameter& paramByName(const QString& name);
    void clear() { items_.clear(); }

    // Rebuilds the list from the names of a command text, in order of first occurrence;
    // a parameter that keeps its name keeps its type, direction and value.
    void parseCommandText(const QString& commandText);
    // ":NAME" occurrences outside quoted text, each name once, in order.
    static QStringList namesIn(const QString& commandText);

    std::vector<Param> toRequest() const;

private:
    QString ownerName_;
    std::vector<std::unique_ptr<Parameter>> items_;
};

} // namespace platform
