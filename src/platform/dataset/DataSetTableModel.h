#pragma once
// A Qt table model over a data source, for grids: one column per visible field titled
// with its label, one row per visible record (the record being inserted included),
// the display text of each cell. It follows the dataset: opening, closing, rows added
// or removed and fields shown, hidden or moved reset it; a changed record refreshes
// its row. Cells are read in place, without moving the dataset.

#include "platform/dataset/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <vector>

namespace platform {

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataSetTableModel(QObject* parent = nullptr);
    ~DataSetTableModel() override;

    DataSource* dataSource() const;
    void setDataSource(DataSource* source);
    // The field shown in a column; null outside the columns.
    Field* fieldAt(int column) const;
    // The dataset's current record as a row; -1 when there is none.
    int currentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void rebuild();
    void recordChanged();
    void scrolled();

    std::unique_ptr<Link> link_;
    std::vector<Field*> columns_;
    int rows_ = 0;
    int currentRow_ = -1;
    quint64 fieldsVersion_ = 0;
};

} // namespace platform
