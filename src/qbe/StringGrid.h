#pragma once
// The grid of texts the query-by-example dialog edits its criteria and filters in, with
// the toolkit's string-grid addressing: Cells(column, row), row 0 the fixed title row,
// column 0 the fixed column of row labels, both drawn in the button face and never
// selected. Only column 1 takes typing, and what is typed reaches the cell with every
// keystroke, as in the toolkit, so that a cell always says what its editor shows.

#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QPersistentModelIndex>
#include <QTableWidget>
#include <QTimer>

#include <initializer_list>

namespace qbe {

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    StringGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    // Counted as the toolkit counts it: the title row included.
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int value);

    QString Cells(int col, int row) const;
    // Also the text of an editor open on that cell.
    void SetCells(int col, int row, const QString& value);

    // The selected cell; 0 when there is none (a grid of the title row only).
    int Col() const;
    int Row() const;
    void SelectCell(int col, int row);
    void SetTopRow(int row);
    int TopRow() const;

    void SetColWidths(std::initializer_list<int> widths);
    // The editor stays open on the selected cell, ready for typing.
    void SetAlwaysShowEditor(bool value);
    void SetBackground(const QColor& colour);

    // The in-place editor, when one is open.
    QLineEdit* InplaceEditor() const { return editor_; }
    // The grid's popup menu, also the popup menu of its in-place editor.
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }

Q_SIGNALS:
    void CellDblClick(int col, int row);
    void MouseMoveOverCell(int col, int row, QPoint globalPosition);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class StringGridEditorDelegate;

    QTableWidgetItem* cellItem(int col, int row) const;
    void prepareRow(int row);
    void showPopup(QWidget* over, QPoint position);

    QPointer<QLineEdit> editor_;
    QPointer<QMenu> popup_;
    // A click on the selected cell opens its editor once no double click can follow.
    // Qt's own wait for that refuses every key meanwhile, and the first letters typed
    // right after the click were lost; this one gives way to the first key.
    QTimer* clickEdit_ = nullptr;
    QPersistentModelIndex pressedOnCurrent_;
};

} // namespace qbe
