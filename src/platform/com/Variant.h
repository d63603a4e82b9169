#pragma once
// The automation value the module exchanges with its application server. Conversions
// between kinds are checked: a value that does not fit its target, or a kind that has
// no meaning as the target, raises EVariantError instead of being cut short.

#include "platform/com/VariantArray.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace platform {

enum class VariantKind {
    Empty, // never assigned
    Null,  // assigned "no value", as a database NULL
    Bool,
    SmallInt,
    Integer,
    Int64,
    Double,
    Currency,
    Date,
    String,
    Bytes,
    Array,
};

// The Spanish name of a kind, as the conversion messages show it.
QString kindName(VariantKind kind);

class Variant {
public:
    Variant() = default;
    Variant(bool value);
    Variant(qint16 value);
    Variant(qint32 value);
    Variant(qint64 value);
    Variant(double value);
    Variant(const QString& value);
    // A null pointer is the empty text.
    Variant(const char16_t* value);
    // Without this a narrow literal would silently become a Bool.
    Variant(const char* value) = delete;
    Variant(const QByteArray& value);
    Variant(const VariantArray& value);

    static Variant null();
    // Days since 1899-12-30; the fraction is the time of day.
    static Variant fromDate(double days);
    // A count of 1/10000 units.
    static Variant fromCurrency(qint64 scaled);
    // Rounded half away from zero to 4 decimals, as the decimal text of the double
    // reads; raises EVariantError when it is out of range.
    static Variant currencyFromDouble(double value);

    VariantKind kind() const;
    bool isEmpty() const { return kind() == VariantKind::Empty; }
    bool isNull() const { return kind() == VariantKind::Null; }
    bool isArray() const { return kind() == VariantKind::Array; }

    // Empty gives 0, "" or false; Null raises for every target (test isNull first).
    bool toBool() const;
    qint16 toSmallInt() const;
    qint32 toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    qint64 toCurrencyScaled() const;
    double toDate() const;
    QString toString() const;
    QByteArray toBytes() const;
    const VariantArray& toArray() const;
    // "" for Null and Empty, toString() for anything else.
    QString toStringOrEmpty() const;
    // The text of a String value, without a copy; null for every other kind.
    const QString* textIf() const { return std::get_if<QString>(&value_); }

    friend bool operator==(const Variant& left, const Variant& right);

private:
    struct NullValue {
        friend bool operator==(NullValue, NullValue) = default;
    };
    struct CurrencyValue {
        qint64 scaled;
        friend bool operator==(CurrencyValue, CurrencyValue) = default;
    };
    struct DateValue {
        double days;
        friend bool operator==(DateValue, DateValue) = default;
    };

    // The alternatives are in VariantKind order, so index() is the kind.
    using Storage = std::variant<std::monostate, NullValue, bool, qint16, qint32, qint64,
                                 double, CurrencyValue, DateValue, QString, QByteArray,
                                 VariantArray>;

    // The value as a whole number or as a double, for any numeric target; target only
    // names the kind in the error raised when the value has no such reading.
    qint64 exactInteger(VariantKind target) const;
    double exactDouble(VariantKind target) const;

    Storage value_;
};

} // namespace platform
