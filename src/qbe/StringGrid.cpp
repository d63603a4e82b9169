/*
 * Presents a QTableWidget whose rows are counted from 1, with row 0 standing for the column
 * headings, so rows are shifted by one wherever callers meet the Qt table. Cells are edited
 * through a delegate that copies typed text into the cell at once and tells the grid, through
 * editor_, whether an editor is open. Mouse presses and releases decide whether a click on the
 * current cell starts a timer that opens the editor. Double clicks and mouse moves go out as
 * signals carrying the shifted row.
 */
#include "qbe/StringGrid.h"

#include "platform/app/GuardedConnect.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace qbe {

namespace {

constexpr int lineHeight = 22;
// The criterion, or the filter value: the only column the user types in.
constexpr int editableColumn = 1;

} // namespace

// The in-place editor: a plain line edit with the grid's popup menu, writing through to
// its cell at every change.
class StringGridEditorDelegate : public QStyledItemDelegate {
public:
    explicit StringGridEditorDelegate(StringGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        platform::connectGuarded(editor, &QWidget::customContextMenuRequested, editor,
                [this, editor](QPoint position) { grid_.showPopup(editor, position); });
        // A persistent index follows its cell when rows are inserted or removed and becomes
        // invalid when the cell goes, so late typing cannot land in another row.
        const QPersistentModelIndex cell(index);
        // textEdited fires for the user's changes but not for setText, so setEditorData does not
        // trigger another write.
        platform::connectGuarded(editor, &QLineEdit::textEdited, editor, [this, cell](const QString& text) {
            if (cell.isValid())
                grid_.model()->setData(cell, text);
        });
        grid_.editor_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Typing writes the cell, which comes back here: the caret must stay where it is.
        if (line->text() != text)
            line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Also brings over text that code put into the editor with setText, which the textEdited
        // connection does not see.
        model->setData(index, static_cast<QLineEdit*>(editor)->text());
    }

    // A closed editor is deleted later; from now on the grid has none.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Another editor may already be registered, and its pointer must survive the end of this
        // one.
        if (grid_.editor_ == editor)
            grid_.editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    StringGrid& grid_;
};

StringGrid::StringGrid(int colCount, int rowCount, QWidget* parent)
    : QTableWidget(parent)
{
    setItemDelegate(new StringGridEditorDelegate(*this));
    setColumnCount(colCount);
    // A new QTableWidget column has no heading item; without these, SetCells on row 0 would find
    // nothing and drop the text.
    for (int col = 0; col < colCount; ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem());
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(lineHeight);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(lineHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid, as the toolkit's grid does without its tabs option.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setMouseTracking(true);
    clickEdit_ = new QTimer(this);
    clickEdit_->setSingleShot(true);
    // The editor may have been opened some other way while the timer ran, so editor_ is checked
    // again here.
    platform::connectGuarded(clickEdit_, &QTimer::timeout, this, [this] {
        if (currentIndex().isValid() && !editor_)
            edit(currentIndex());
    });
    SetAlwaysShowEditor(false);
    // The fixed column is disabled so that it is never selected; its labels and a disabled
    // grid still read as the toolkit draws them.
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, colours.color(QPalette::Active, QPalette::Text));
    setPalette(colours);
    setContextMenuPolicy(Qt::CustomContextMenu);
    platform::connectGuarded(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint position) { showPopup(viewport(), position); });
    platform::connectGuarded(this, &QTableWidget::cellDoubleClicked, this,
            [this](int tableRow, int col) { Q_EMIT CellDblClick(col, tableRow + 1); });
    // Comes after the columns are set up, because prepareRow creates one item per existing column.
    SetRowCount(rowCount);
}

// The count includes the heading row: 5 gives four table rows, and 0 or 1 gives none. When
// growing, just the added rows get new items, so existing rows keep their text; shrinking discards
// the items of the rows cut off.
void StringGrid::SetRowCount(int value)
{
    const int previous = rowCount();
    setRowCount(std::max(value - 1, 0));
    for (int tableRow = previous; tableRow < rowCount(); ++tableRow)
        prepareRow(tableRow + 1);
}

void StringGrid::prepareRow(int row)
{
    for (int col = 0; col < columnCount(); ++col) {
        auto* cell = new QTableWidgetItem();
        if (col == 0) {
            cell->setFlags(Qt::NoItemFlags);
            cell->setBackground(palette().button());
        } else {
            cell->setFlags(col == editableColumn ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        setItem(row - 1, col, cell);
    }
}

// Row 3 is table row 2, while row 0 is the heading. The result is null outside the grid, which
// Cells reads as an empty string and SetCells ignores.
QTableWidgetItem* StringGrid::cellItem(int col, int row) const
{
    if (row == 0)
        return horizontalHeaderItem(col);
    return item(row - 1, col);
}

QString StringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem* cell = cellItem(col, row);
    return cell ? cell->text() : QString();
}

void StringGrid::SetCells(int col, int row, const QString& value)
{
    if (QTableWidgetItem* cell = cellItem(col, row))
        cell->setText(value);
}

int StringGrid::Col() const
{
    return currentIndex().isValid() ? currentColumn() : 0;
}

// 0 means that no cell is current; it cannot be confused with a real one, since the first table
// row is reported as 1.
int StringGrid::Row() const
{
    return currentIndex().isValid() ? currentRow() + 1 : 0;
}

void StringGrid::SelectCell(int col, int row)
{
    setCurrentCell(row - 1, col);
}

// A row without an item, including row 0, leaves the scroll position alone.
void StringGrid::SetTopRow(int row)
{
    if (const QTableWidgetItem* cell = item(row - 1, 1))
        scrollToItem(cell, QAbstractItemView::PositionAtTop);
}

// rowAt gives -1 when no row lies at the top edge, so an empty grid returns 0.
int StringGrid::TopRow() const
{
    return rowAt(0) + 1;
}

void StringGrid::SetColWidths(std::initializer_list<int> widths)
{
    int col = 0;
    for (const int width : widths)
        setColumnWidth(col++, width);
}

void StringGrid::SetAlwaysShowEditor(bool value)
{
    // A click on the selected cell is served by clickEdit_, not by Qt.
    const EditTriggers typing = QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed;
    // With value set, CurrentChanged opens the editor as soon as a cell becomes current; otherwise
    // typing or the edit key is needed.
    setEditTriggers(value ? typing | QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked : typing);
}

void StringGrid::SetBackground(const QColor& colour)
{
    QPalette colours = palette();
    // All three groups are set so that the colour stays when the grid is disabled or its window
    // inactive.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Base, colour);
    setPalette(colours);
}

// The position is relative to the widget passed in, the viewport or the open editor, and is mapped
// from there to the screen.
void StringGrid::showPopup(QWidget* over, QPoint position)
{
    if (popup_)
        popup_->popup(over->mapToGlobal(position));
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int tableRow = rowAt(position.y());
    const int col = columnAt(position.x());
    if (tableRow >= 0 && col >= 0)
        Q_EMIT MouseMoveOverCell(col, tableRow + 1, event->globalPosition().toPoint());
    QTableWidget::mouseMoveEvent(event);
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    clickEdit_->stop();
    const QModelIndex pressed = indexAt(event->position().toPoint());
    // Must be worked out before the base class handles the press, which makes the pressed cell
    // current; afterwards a first click on a cell would look like a second one.
    pressedOnCurrent_ = pressed.isValid() && pressed == currentIndex() && event->button() == Qt::LeftButton
        ? QPersistentModelIndex(pressed)
        : QPersistentModelIndex();
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    const QModelIndex released = indexAt(event->position().toPoint());
    // Waits out the double-click interval before editing. With an interval of 400 ms, a second
    // press after 200 ms reaches mouseDoubleClickEvent, which stops the timer, so the double click
    // does not also open the editor this way.
    if (pressedOnCurrent_.isValid() && released == pressedOnCurrent_ && !editor_
        && (released.flags() & Qt::ItemIsEditable))
        clickEdit_->start(QApplication::doubleClickInterval());
    // Cleared on each release, so the release that ends a double click does not start the timer
    // again.
    pressedOnCurrent_ = QPersistentModelIndex();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    clickEdit_->stop();
    QTableWidget::mouseDoubleClickEvent(event);
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    // The key opens the editor itself, and goes into it.
    clickEdit_->stop();
    QTableWidget::keyPressEvent(event);
}

bool StringGrid::viewportEvent(QEvent* event)
{
    // The grid's hint, which the form changes with the cell under the mouse, rather than
    // the hints of single cells.
    if (event->type() == QEvent::ToolTip) {
        // An empty hint hides the one being shown.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTip(), viewport());
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

} // namespace qbe
