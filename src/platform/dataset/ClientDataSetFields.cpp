/*
 * Gives fields their values and takes assignments to them. Binding ties data fields to packet
 * columns and calculated fields to slots; a read then finds its row through a row reference, which
 * points at the edit buffer or at a stored row. A read scope replaces the cursor's reference for a
 * while, which is how filters, searches and calculation handlers see other rows. Calculated values
 * are produced by a handler and cached per stored row, while lookups ask the other data set on
 * every read. Writes to data fields land in the buffer and recompute the current calculated
 * values.
 */
#include "platform/dataset/ClientDataSetPrivate.h"

namespace platform {

using namespace dataset_detail;

namespace {

bool compatible(FieldType declared, FieldType column)
{
    // Types of one category may differ, such as an integer declared over a wider one;
    // setFieldValue() converts to the column's own type when it writes.
    if (categoryOf(declared) == categoryOf(column))
        return true;
    // A memo may be declared over binary data and the other way round.
    return (declared == FieldType::Memo && column == FieldType::Blob)
        || (declared == FieldType::Blob && column == FieldType::Memo);
}

// A value as a field of the given type holds it.
Variant coerce(FieldType type, int size, const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return Variant::null();
    switch (type) {
    case FieldType::String: {
        QString text = value.kind() == VariantKind::Bytes ? QString::fromUtf8(value.toBytes()) : value.toString();
        // A size of 0 means no limit. The size counts UTF-16 units: with size 5, Madrid is cut to
        // Madri.
        if (size > 0 && text.size() > size)
            text.truncate(size);
        return Variant(text);
    }
    case FieldType::Memo:
        return Variant(value.kind() == VariantKind::Bytes ? QString::fromUtf8(value.toBytes()) : value.toString());
    case FieldType::SmallInt:
        return Variant(value.toSmallInt());
    case FieldType::Integer:
        return Variant(value.toInt());
    case FieldType::LargeInt:
        return Variant(value.toInt64());
    case FieldType::Boolean:
        return Variant(value.kind() == VariantKind::String ? booleanFromText(value.toString()) : value.toBool());
    case FieldType::Float:
        return Variant(value.kind() == VariantKind::Date ? value.toDate() : value.toDouble());
    case FieldType::Currency:
        return Variant::fromCurrency(value.toCurrencyScaled());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Variant::fromDate(value.toDate());
    case FieldType::Blob:
        return Variant(value.kind() == VariantKind::Bytes ? value.toBytes() : value.toString().toUtf8());
    }
    return value;
}

} // namespace

// Describes the row under the cursor: the buffer while editing, otherwise a stored row, and source
// None when there is no row. The reference carries a pointer to currentCalc, and setFieldValue()
// writes calculated fields through it, hence the cast.
ClientDataSet::Private::RowRef ClientDataSet::Private::cursorRef() const
{
    RowRef ref;
    if (!active())
        return ref;
    if (editing()) {
        ref.source = RowRef::Source::Buffer;
    } else if (current >= 0 && current < visibleCount()) {
        ref.source = RowRef::Source::Store;
        ref.row = view[static_cast<std::size_t>(current)];
    } else {
        return ref;
    }
    ref.calc = const_cast<std::vector<Variant>*>(&currentCalc);
    return ref;
}

// The handler runs with field access redirected to a fresh vector, so what it assigns lands in
// values and not in currentCalc. Because calc is already set, reading a calculated field inside
// the handler gives what has been assigned so far, or null, and does not start another
// calculation.
std::vector<Variant> ClientDataSet::Private::computeCalc(const RowRef& base) const
{
    std::vector<Variant> values(static_cast<std::size_t>(calcCount), Variant::null());
    if (calcCount == 0 || !q->onCalcFields || base.source == RowRef::Source::None)
        return values;
    RowRef row;
    row.source = base.source;
    row.row = base.row;
    row.calc = &values;
    ReadScope scope(*this, &row, DataSetState::CalcFields);
    q->onCalcFields(*q);
    return values;
}

// Handler results are kept per row id until the row changes or refreshCalcFields() clears them. A
// full cache is emptied whole, which costs some recalculation but needs no record of use.
std::vector<Variant> ClientDataSet::Private::cachedCalc(RowId row) const
{
    if (calcCount == 0 || !q->onCalcFields)
        return std::vector<Variant>(static_cast<std::size_t>(calcCount), Variant::null());
    if (auto found = calcCache.find(row); found != calcCache.end())
        return found->second;
    RowRef base;
    base.source = RowRef::Source::Store;
    base.row = row;
    std::vector<Variant> values = computeCalc(base);
    if (calcCache.size() >= calcCacheLimit)
        calcCache.clear();
    calcCache[row] = values;
    return values;
}

void ClientDataSet::Private::recomputeCurrentCalc()
{
    if (calcCount == 0) {
        currentCalc.clear();
        return;
    }
    RowRef base = cursorRef();
    // Nulls go in first, so if the handler throws the vector still has one value per slot.
    currentCalc.assign(static_cast<std::size_t>(calcCount), Variant::null());
    currentCalc = computeCalc(base);
    // Values computed from the buffer are not cached, because the edit may still be cancelled.
    if (base.source == RowRef::Source::Store) {
        if (calcCache.size() >= calcCacheLimit)
            calcCache.clear();
        calcCache[base.row] = currentCalc;
    }
}

// Makes the fields match the packet's columns: declared data fields are bound to
// the column of their name, or the columns become fields when none are declared.
void ClientDataSet::Private::bindFields(const std::vector<FieldDescriptor>& packetFields)
{
    ++fieldsVersion;
    // Asked before the dynamic fields go: fields made from an earlier packet do not count as
    // declared and are built afresh.
    const bool declared = std::any_of(fields.begin(), fields.end(),
                                      [](const std::unique_ptr<Field>& field) { return !field->dynamic_; });
    dropDynamicFields();
    if (!declared) {
        for (std::size_t column = 0; column < packetFields.size(); ++column) {
            const FieldDescriptor& descriptor = packetFields[column];
            auto field = std::unique_ptr<Field>(
                new Field(q, descriptor.name, descriptor.type, descriptor.size, FieldKind::Data));
            field->required_ = descriptor.required;
            field->readOnly_ = descriptor.readOnly;
            field->key_ = descriptor.key;
            field->dynamic_ = true;
            field->column_ = static_cast<int>(column);
            fields.push_back(std::move(field));
        }
    } else {
        for (const auto& field : fields) {
            field->column_ = -1;
            if (field->kind_ != FieldKind::Data)
                continue;
            const auto found = std::find_if(packetFields.begin(), packetFields.end(),
                                            [&field](const FieldDescriptor& descriptor) {
                                                return descriptor.name.compare(field->name_, Qt::CaseInsensitive) == 0;
                                            });
            if (found == packetFields.end())
                q->databaseError(QStringLiteral("Campo '%1' no encontrado").arg(field->name_));
            if (!compatible(field->type_, found->type))
                q->databaseError(QStringLiteral("Tipo de dato no coincide para el campo '%1', se esperaba: %2, actual: %3")
                                     .arg(field->name_, fieldTypeName(field->type_), fieldTypeName(found->type)));
            field->column_ = static_cast<int>(found - packetFields.begin());
        }
    }
    calcCount = 0;
    for (const auto& field : fields) {
        // Slots number the calculated fields alone: for data, calculated, lookup, calculated they
        // are -1, 0, -1, 1, and calcCount ends at 2.
        field->calcSlot_ = field->kind_ == FieldKind::Calculated ? calcCount++ : -1;
    }
}

void ClientDataSet::Private::dropDynamicFields()
{
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const std::unique_ptr<Field>& field) { return field->dynamic_; }),
                 fields.end());
}

// --- fields ----------------------------------------------------------------------

Field& ClientDataSet::addField(const QString& name, FieldType type, int size, FieldKind kind)
{
    d->checkInactive();
    if (findField(name))
        databaseError(QStringLiteral("Nombre de campo duplicado '%1'").arg(name));
    // Declared fields replace the ones a previous opening made from its packet.
    d->dropDynamicFields();
    // The field is held by its own pointer, so the returned reference stays good when later
    // additions make the vector grow.
    d->fields.push_back(std::unique_ptr<Field>(new Field(this, name, type, size, kind)));
    ++d->fieldsVersion;
    return *d->fields.back();
}

Field& ClientDataSet::addLookupField(const QString& name, FieldType type, int size, ClientDataSet* lookupDataSet,
                                     const QString& keyFields, const QString& lookupKeyFields,
                                     const QString& lookupResultField)
{
    // keyFields name fields of this data set and lookupKeyFields those of the other one;
    // lookupValue() matches them by position.
    Field& field = addField(name, type, size, FieldKind::Lookup);
    field.setLookupDataSet(lookupDataSet);
    field.setKeyFields(keyFields);
    field.setLookupKeyFields(lookupKeyFields);
    field.setLookupResultField(lookupResultField);
    return field;
}

void ClientDataSet::clearFields()
{
    d->checkInactive();
    d->fields.clear();
    ++d->fieldsVersion;
}

int ClientDataSet::fieldCount() const { return static_cast<int>(d->fields.size()); }

Field* ClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        return nullptr;
    return d->fields[static_cast<std::size_t>(index)].get();
}

std::vector<Field*> ClientDataSet::fields() const
{
    std::vector<Field*> list;
    for (const auto& field : d->fields)
        list.push_back(field.get());
    return list;
}

QStringList ClientDataSet::fieldNames() const
{
    QStringList names;
    for (const auto& field : d->fields)
        names.append(field->name_);
    return names;
}

Field* ClientDataSet::findField(const QString& name) const
{
    const QString trimmed = name.trimmed();
    for (const auto& field : d->fields) {
        if (field->name_.compare(trimmed, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) const
{
    if (Field* field = findField(name))
        return *field;
    databaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

int ClientDataSet::fieldIndex(const Field* field) const
{
    for (std::size_t index = 0; index < d->fields.size(); ++index) {
        if (d->fields[index].get() == field)
            return static_cast<int>(index);
    }
    return -1;
}

void ClientDataSet::moveField(Field* field, int index)
{
    const int from = fieldIndex(field);
    if (from < 0)
        return;
    // The index is the place after the move: in A, B, C, D moving A to 2 gives B, C, A, D. Column
    // and slot are kept in the field itself, so the order can change while the data set is open.
    const int to = std::clamp(index, 0, fieldCount() - 1);
    if (from == to)
        return;
    std::unique_ptr<Field> moving = std::move(d->fields[static_cast<std::size_t>(from)]);
    d->fields.erase(d->fields.begin() + from);
    d->fields.insert(d->fields.begin() + to, std::move(moving));
    ++d->fieldsVersion;
    fieldLayoutChanged();
}

void ClientDataSet::fieldLayoutChanged()
{
    if (d->active())
        d->notify(DataEvent::LayoutChange);
}

Variant ClientDataSet::fieldValue(const Field& field) const
{
    if (!d->active())
        return Variant::null();
    // An active read scope takes precedence over the cursor.
    const Private::RowRef cursor = d->reading ? Private::RowRef() : d->cursorRef();
    const Private::RowRef& row = d->reading ? *d->reading : cursor;
    switch (field.kind_) {
    case FieldKind::Data: {
        if (field.column_ < 0)
            return Variant::null();
        const auto column = static_cast<std::size_t>(field.column_);
        if (row.source == Private::RowRef::Source::Buffer)
            return d->buffer.empty() || d->buffer[column].isEmpty() ? Variant::null() : d->buffer[column];
        if (row.source == Private::RowRef::Source::Store)
            return d->store.value(row.row, column);
        return Variant::null();
    }
    case FieldKind::Calculated: {
        if (field.calcSlot_ < 0 || row.source == Private::RowRef::Source::None)
            return Variant::null();
        // A stored row's calculated values are fetched on first use and kept in the row reference,
        // so reading several of them in one scope costs one cache access.
        if (!row.calc) {
            row.lazyCalc = d->cachedCalc(row.row);
            row.calc = &*row.lazyCalc;
        }
        return (*row.calc)[static_cast<std::size_t>(field.calcSlot_)];
    }
    case FieldKind::Lookup:
        if (row.source == Private::RowRef::Source::None)
            return Variant::null();
        if (d->reading)
            return d->lookupValue(field);
        {
            Private::ReadScope scope(*d, &cursor, std::nullopt);
            return d->lookupValue(field);
        }
    }
    return Variant::null();
}

// Calculated fields may be set by the calculation handler, or on the current record while editing;
// data fields only while editing, and not from calculation or filter handlers. Lookup fields are
// never written. The refusals come before the buffer is touched.
void ClientDataSet::setFieldValue(Field& field, const Variant& value)
{
    d->checkActive();
    const Variant typed = coerce(field.type_, field.size_, value);
    const DataSetState inner = d->innerState.value_or(DataSetState::Inactive);
    if (field.kind_ == FieldKind::Lookup)
        databaseError(QStringLiteral("No se puede modificar el campo '%1'").arg(field.name_));
    if (field.kind_ == FieldKind::Calculated) {
        const Private::RowRef cursor = d->reading ? Private::RowRef() : d->cursorRef();
        const Private::RowRef& row = d->reading ? *d->reading : cursor;
        const bool writable = inner == DataSetState::CalcFields || (d->editing() && !d->reading);
        if (!writable || !row.calc || field.calcSlot_ < 0)
            databaseError(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
        (*row.calc)[static_cast<std::size_t>(field.calcSlot_)] = typed;
        return;
    }
    if (inner == DataSetState::CalcFields || inner == DataSetState::Filter)
        databaseError(QStringLiteral("No se puede modificar el campo '%1' mientras se calculan los campos").arg(field.name_));
    if (!d->editing())
        databaseError(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
    if (field.readOnly_)
        databaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(field.displayLabel()));
    if (field.column_ < 0)
        databaseError(QStringLiteral("Campo '%1' no encontrado").arg(field.name_));
    const auto column = static_cast<std::size_t>(field.column_);
    // Converted a second time: the declared type has shaped the value already, and now the
    // column's type and size decide how it is stored, as the two may differ.
    d->buffer[column] = coerce(d->columns[column].type, d->columns[column].size, typed);
    d->modified = true;
    // Calculated values are brought up to date before onChange and the listeners run, so both see
    // results for the new value. This also replaces any calculated value set by hand earlier in
    // the edit.
    d->recomputeCurrentCalc();
    if (field.onChange)
        field.onChange(field);
    d->notify(DataEvent::FieldChange, &field);
}

// Lets reader see one row without moving the cursor. The current index uses cursorRef(), so
// unposted edits are visible and pendingRow is not looked up in the store. For an index out of
// range or a closed data set the reader still runs, and its fields give null.
void ClientDataSet::readRecord(int index, const std::function<void()>& reader) const
{
    Private::RowRef ref;
    if (d->active() && index >= 0 && index < d->visibleCount()) {
        if (index == d->current) {
            ref = d->cursorRef();
        } else {
            ref.source = Private::RowRef::Source::Store;
            ref.row = d->view[static_cast<std::size_t>(index)];
        }
    }
    Private::ReadScope scope(*d, &ref, std::nullopt);
    reader();
}

// Needed when onCalcFields depends on something outside the row, whose change the cache cannot
// notice. The cache is cleared even while the data set is closed.
void ClientDataSet::refreshCalcFields()
{
    d->calcCache.clear();
    if (!d->active())
        return;
    d->recomputeCurrentCalc();
    d->notify(DataEvent::DataSetChange);
}

} // namespace platform
