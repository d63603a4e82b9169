// The client dataset as a row source: the report engine's view of it.
#include "platform/dataset/ClientDataSet.h"

namespace platform {
namespace {

const Field& fieldOf(RowSource::Column column) { return *static_cast<const Field*>(column.handle()); }

} // namespace

bool ClientDataSet::rowsOpen() const { return active(); }

void ClientDataSet::firstRow() { first(); }

void ClientDataSet::nextRow() { next(); }

bool ClientDataSet::pastLastRow() const { return eof(); }

RowSource::Column ClientDataSet::column(const QString& name) const { return Column(&fieldByName(name)); }

quint64 ClientDataSet::columnsVersion() const { return fieldsVersion(); }

Variant ClientDataSet::cellValue(Column column) const { return fieldOf(column).value(); }

QString ClientDataSet::cellText(Column column) const
{
    const Field& field = fieldOf(column);
    // A memo prints its text, not the marker a grid shows for it.
    return field.dataType() == FieldType::Memo ? field.asString() : field.displayText();
}

QByteArray ClientDataSet::cellBytes(Column column) const { return fieldOf(column).asBytes(); }

} // namespace platform
