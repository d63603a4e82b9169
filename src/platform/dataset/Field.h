#pragma once
// One column of a client dataset as its owner sees it: the value of the current row
// (or of the row being calculated, filtered or drawn), its presentation and, for
// calculated and look-up fields, where its value comes from.

#include "platform/com/DataPacket.h"
#include "platform/com/Variant.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace platform {

class ClientDataSet;

enum class FieldKind {
    Data,       // a column of the data packet
    Calculated, // set per row by the dataset's onCalcFields
    Lookup,     // a value of another dataset found by key
};

class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
    ~Field();

    ClientDataSet* dataSet() const { return dataSet_; }
    const QString& fieldName() const { return name_; }
    FieldType dataType() const { return type_; }
    // Characters of a String field; 0 for the others.
    int size() const { return size_; }
    FieldKind fieldKind() const { return kind_; }
    bool isCalculated() const { return kind_ != FieldKind::Data; }
    // Bytes of one value as the toolkit counts them: a String field takes its width plus one.
    int dataSize() const;

    // The position in the dataset's field list; moving a field shifts the others.
    int index() const;
    void setIndex(int index);

    // The label falls back to the name.
    QString displayLabel() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
    void setDisplayLabel(const QString& label);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    int displayWidth() const;
    void setDisplayWidth(int width) { displayWidth_ = width; }
    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format);
    const QString& editFormat() const { return editFormat_; }
    void setEditFormat(const QString& format) { editFormat_ = format; }
    bool required() const { return required_; }
    void setRequired(bool required) { required_ = required; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Part of the key by which the provider finds the row to update or delete.
    bool key() const { return key_; }
    void setKey(bool key) { key_ = key; }

    // Look-up fields: the value of lookupResultField in the row of lookupDataSet whose
    // lookupKeyFields equal this dataset's keyFields (names separated by ';').
    ClientDataSet* lookupDataSet() const;
    void setLookupDataSet(ClientDataSet* dataSet);
    const QString& lookupKeyFields() const { return lookupKeyFields_; }
    void setLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
    const QString& lookupResultField() const { return lookupResultField_; }
    void setLookupResultField(const QString& name) { lookupResultField_ = name; }
    const QString& keyFields() const { return keyFields_; }
    void setKeyFields(const QString& names) { keyFields_ = names; }

    // The value of the row the dataset is reading: NULL on a closed or empty dataset.
    Variant value() const;
    // In edit or insert state for data fields, also while calculating for calculated
    // ones. NULL and Empty clear the field; text of a String field is cut to its size.
    void setValue(const Variant& value);
    void clear() { setValue(Variant::null()); }
    bool isNull() const;

    // Readers give "", 0 or false for NULL; a value without such a reading raises
    // EConvertError or EVariantError.
    QString asString() const;
    qint32 asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    double asDateTime() const;
    bool asBoolean() const;
    QByteArray asBytes() const;

    // Text is read by the field's type (an empty text is NULL for every type but String
    // and Memo); numbers and dates use the regional settings.
    void setAsString(const QString& value);
    void setAsInteger(qint32 value);
    void setAsLargeInt(qint64 value);
    void setAsFloat(double value);
    void setAsDateTime(double value);
    void setAsBoolean(bool value);

    // The value as shown: numbers and dates through the display format.
    QString displayText() const;
    // The value as edited: through the edit format, else the display format for numbers.
    QString text() const;
    void setText(const QString& text) { setAsString(text); }

    // Runs after a new value was written to the record being edited.
    std::function<void(Field&)> onChange;

private:
    friend class ClientDataSet;
    Field(ClientDataSet* dataSet, QString name, FieldType type, int size, FieldKind kind);

    QString formatted(bool forDisplay) const;

    ClientDataSet* dataSet_;
    QString name_;
    FieldType type_;
    int size_;
    FieldKind kind_;
    QString displayLabel_;
    bool visible_ = true;
    int displayWidth_ = 0;
    QString displayFormat_;
    QString editFormat_;
    bool required_ = false;
    bool readOnly_ = false;
    bool key_ = false;
    // Cleared when the look-up dataset is destroyed.
    QPointer<QObject> lookupDataSet_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    QString keyFields_;
    // Where the value lives: the packet column of a data field, the slot of a calculated
    // field in the row's calculated values; -1 while unbound.
    int column_ = -1;
    int calcSlot_ = -1;
    // Made from the packet because the owner declared no fields; gone at close.
    bool dynamic_ = false;
};

QString fieldTypeName(FieldType type);
// "True", "T", "S(í)", "1" are true; "False", "F", "N(o)", "0" and "" false; anything
// else raises EConvertError.
bool booleanFromText(const QString& text);

} // namespace platform
