/*
 * Presents a dataset's visible records as table rows and its visible fields as columns. A private
 * link receives the dataset's events and turns them into a full reset, a refresh of the current
 * row, or a move of the current row. The reset stores the columns, row count and layout version;
 * later refreshes and reads compare these with the dataset to notice when the stored shape no
 * longer fits. Cell text is not cached: data() reads it from the dataset each time a view asks.
 */
#include "platform/dataset/DataSetTableModel.h"

#include "platform/errors/errors.h"

namespace platform {

class DataSetTableModel::Link : public DataLink {
public:
    explicit Link(DataSetTableModel& model) : model_(model) {}

protected:
    void activeChanged() override { model_.rebuild(); }
    void dataSetChanged() override { model_.rebuild(); }
    void layoutChanged() override { model_.rebuild(); }
    // Goes through recordChanged() rather than a plain repaint because that method also compares
    // the row count and resets the model if it differs.
    void editingChanged() override { model_.recordChanged(); }
    void dataSetScrolled() override { model_.scrolled(); }
    // The changed field is ignored, so the whole row is refreshed, including cells whose values
    // depend on that field.
    void recordChanged(Field*) override { model_.recordChanged(); }

private:
    DataSetTableModel& model_;
};

DataSetTableModel::DataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this))
{
}

// Defined here because the header only declares Link, and unique_ptr needs the complete type to
// delete it.
DataSetTableModel::~DataSetTableModel() = default;

DataSource* DataSetTableModel::dataSource() const { return link_->dataSource(); }

void DataSetTableModel::setDataSource(DataSource* source)
{
    link_->setDataSource(source);
    // The link ignores a source it already has, so this call is what makes the model reset in that
    // case too.
    rebuild();
}

void DataSetTableModel::rebuild()
{
    beginResetModel();
    // Everything is emptied first, so a closed or absent dataset leaves no columns, no rows and a
    // current row of -1.
    columns_.clear();
    rows_ = 0;
    currentRow_ = -1;
    ClientDataSet* dataSet = link_->dataSet();
    if (dataSet && link_->active()) {
        for (Field* field : dataSet->fields()) {
            // Hidden fields take no column: with A and C visible and B hidden, column 1 is C, so a
            // column number is not a field index.
            if (field->visible())
                columns_.push_back(field);
        }
        rows_ = dataSet->visibleRecordCount();
        currentRow_ = dataSet->currentIndex();
        fieldsVersion_ = dataSet->fieldsVersion();
    }
    endResetModel();
    emit currentRowChanged(currentRow_);
}

void DataSetTableModel::recordChanged()
{
    ClientDataSet* dataSet = link_->dataSet();
    if (!dataSet || !link_->active())
        return;
    // dataChanged cannot express a change of shape. If 5 rows are stored and the dataset now shows
    // 6, views must be told through a reset.
    if (dataSet->visibleRecordCount() != rows_ || dataSet->fieldsVersion() != fieldsVersion_) {
        rebuild();
        return;
    }
    const int row = dataSet->currentIndex();
    // Without columns the last column would be -1, which makes no valid index.
    if (row >= 0 && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
}

void DataSetTableModel::scrolled()
{
    ClientDataSet* dataSet = link_->dataSet();
    const int row = dataSet && link_->active() ? dataSet->currentIndex() : -1;
    if (row == currentRow_)
        return;
    const int previous = currentRow_;
    // Stored before any signal goes out, so a slot that calls currentRow() already gets the new
    // row.
    currentRow_ = row;
    // The calculated values of the new current row were computed again on arrival.
    for (const int changed : {previous, row}) {
        // Moving from row 2 to 3 refreshes both; moving from -1 to 0 refreshes only row 0.
        if (changed >= 0 && changed < rows_ && !columns_.empty())
            emit dataChanged(index(changed, 0), index(changed, static_cast<int>(columns_.size()) - 1));
    }
    emit currentRowChanged(row);
}

Field* DataSetTableModel::fieldAt(int column) const
{
    ClientDataSet* dataSet = link_->dataSet();
    // The stored pointers belong to one layout version. Once the dataset reports another, no field
    // is returned until rebuild() has collected them again.
    if (column < 0 || column >= static_cast<int>(columns_.size()) || !dataSet
        || dataSet->fieldsVersion() != fieldsVersion_)
        return nullptr;
    return columns_[static_cast<std::size_t>(column)];
}

int DataSetTableModel::currentRow() const { return currentRow_; }

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    Field* field = fieldAt(index.column());
    ClientDataSet* dataSet = link_->dataSet();
    // The row is checked against both counts because the dataset may have changed before its event
    // has updated rows_.
    if (!field || !dataSet || !dataSet->active() || index.row() < 0 || index.row() >= rows_
        || index.row() >= dataSet->visibleRecordCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        QString text;
        // A cell that cannot be read shows empty: painting must never throw.
        try {
            dataSet->readRecord(index.row(), [&] { text = role == Qt::DisplayRole ? field->displayText() : field->text(); });
        } catch (const Exception&) {
            return QVariant();
        }
        return text;
    }
    case Qt::TextAlignmentRole:
        switch (field->dataType()) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Currency:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    default:
        return QVariant();
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from 1: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    Field* field = fieldAt(section);
    return field ? QVariant(field->displayLabel()) : QVariant();
}

} // namespace platform
