#pragma once
// The suite's unit UVarselDBgrid (TVarselDBgrid).
// The suite's data grid: the toolkit's data-bound grid, one row per record and one
// column per visible field, drawn with alternating row colours by record number and a
// colour of its own for the current row, so that long lists stay readable.

#include "platform/dataset/DataSource.h"

#include <QColor>
#include <QFlags>
#include <QHash>
#include <QTableView>

#include <functional>
#include <memory>

class TVarselDBgrid : public QTableView {
    Q_OBJECT
public:
    enum TDBGridOption {
        dgEditing = 0x1,          // cells can be edited
        dgAlwaysShowEditor = 0x2, // the current cell's editor stays open while the grid has the focus
        dgTitles = 0x4,           // a title row with the fields' labels
        dgIndicator = 0x8,        // a column that marks the current record and its state
        dgColumnResize = 0x10,    // the user can resize columns
        dgColLines = 0x20,
        dgRowLines = 0x40,
        dgTabs = 0x80,            // Tab moves between cells instead of leaving the grid
        dgRowSelect = 0x100,      // whole rows are selected; no cell editing
        dgConfirmDelete = 0x200,  // Ctrl+Delete asks before deleting the record
        dgCancelOnExit = 0x400,   // leaving the grid cancels an untouched new record
        dgTitleClick = 0x800,     // titles act as buttons and raise OnTitleClick
        dgTitleHotTrack = 0x1000, // the title under the mouse is highlighted
    };
    Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)

    struct TCellColours {
        QColor Background;
        QColor Text;
    };

    explicit TVarselDBgrid(QWidget* AOwner = nullptr);
    ~TVarselDBgrid() override;

    platform::DataSource* DataSource() const;
    void SetDataSource(platform::DataSource* value);
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions value);

    // Rows with an odd record number (and rows whose record number is unknown).
    QColor ColorFilaA() const { return FColorFilaA; }
    void SetColorFilaA(const QColor& value);
    // Rows with an even record number.
    QColor ColorFilaB() const { return FColorFilaB; }
    void SetColorFilaB(const QColor& value);
    // The current row.
    QColor ColorFoco() const { return FColorFoco; }
    void SetColorFoco(const QColor& value);
    // The grid's colour, which is every column's colour unless the column has its own.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value);
    // The colour of the column showing the field; a marking colour (the light grey
    // 233, 233, 233, the inactive-caption and scroll-bar colours, grey 128, 128, 128)
    // stays on every row.
    QColor ColumnColor(const QString& FieldName) const;
    void SetColumnColor(const QString& FieldName, const QColor& value);

    // How a data cell is drawn: in the current row or not, the record number of its row
    // (-1 when the dataset cannot tell) and the colours of its column.
    TCellColours CellColours(bool CurrentRow, int RecordNumber, const QColor& ColumnColour,
                             const QColor& ColumnText) const;

    std::function<void(TVarselDBgrid& Sender, int Column)> OnTitleClick;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Model;
    class CellDelegate;
    class Indicator;
    class Link;

    platform::ClientDataSet* activeDataSet() const;
    int recordNumberOfRow(int row) const;
    bool canEditCells() const;
    void followDataSet();
    void sizeColumns();
    void showEditorIfWanted();
    void commitEditor();
    void exitGrid();
    void moveToRow(int row);
    void handleKey(QKeyEvent& event);
    void repaintAll();

    std::unique_ptr<Link> FDataLink;
    Model* FModel;
    TDBGridOptions FOptions;
    QColor FColorFilaA;
    QColor FColorFilaB;
    QColor FColorFoco;
    QColor FColor;
    QHash<QString, QColor> FColumnColors;
    // The column of the current cell, kept across the resets of the rows.
    int FColumn = 0;
    // While the view follows the dataset, its own current-cell changes must not move it.
    bool FFollowing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TVarselDBgrid::TDBGridOptions)
