// The suite's unit UVarselDBgrid (TVarselDBgrid): the striped data grid.
#include "controls/StripedGrid.h"

#include "controls/RecordDeletion.h"
#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/dataset/DataSetTableModel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

// The column colours that mark a column as special.
const QColor lightGreyMarking(233, 233, 233);
// The system's inactive-caption and scroll-bar colours of current Windows versions.
const QColor inactiveCaptionMarking(191, 205, 219);
const QColor scrollBarMarking(200, 200, 200);
const QColor greyMarking(128, 128, 128);

// Compares 8-bit RGB values instead of QColor objects, so a colour given in another colour model
// still matches once it converts to the same RGB. Alpha plays no part, because rgb() reports every
// colour as opaque.
bool isMarkingColour(const QColor& colour)
{
    const QRgb rgb = colour.rgb();
    return rgb == lightGreyMarking.rgb() || rgb == inactiveCaptionMarking.rgb() || rgb == scrollBarMarking.rgb()
        || rgb == greyMarking.rgb();
}

const QColor cellLineColour(192, 192, 192);
constexpr int indicatorWidth = 11;

// The keys an open editor passes on to its grid.
bool isRecordKey(const QKeyEvent& key)
{
    // The keypad flag is masked out so that Ctrl+Home on the numeric keypad counts the same as on
    // the main block; the exact comparisons below would otherwise fail.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    // Without Ctrl these keys move the text cursor or delete a character, so they stay with the
    // editor.
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return modifiers == Qt::ControlModifier;
    // Only the bare key starts a new record; Ctrl+Insert and Shift+Insert remain the editor's copy
    // and paste.
    case Qt::Key_Insert:
        return modifiers == Qt::NoModifier;
    default:
        return false;
    }
}

} // namespace

// The grid's own link: before the dataset posts, the open editor's text goes into the record.
class TVarselDBgrid::Link : public platform::DataLink {
public:
    explicit Link(TVarselDBgrid& grid) : grid_(grid) {}

protected:
    void updateData() override { grid_.commitEditor(); }

private:
    TVarselDBgrid& grid_;
};

// The table model with cells the user may edit while the grid allows it.
class TVarselDBgrid::Model : public platform::DataSetTableModel {
public:
    explicit Model(TVarselDBgrid& grid) : platform::DataSetTableModel(&grid), grid_(grid) {}

    // Adds the editable flag only when both the grid and the field allow writing.
    // TVarselDBgrid::edit reads this flag before it puts the dataset into edit state, so a
    // read-only or calculated column does not trigger that.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = platform::DataSetTableModel::flags(index);
        const platform::Field* field = fieldAt(index.column());
        if (field && grid_.canEditCells() && !field->readOnly() && !field->isCalculated())
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    // Receives the editor's text when the delegate commits. The return value is true only if the
    // field holds the text afterwards; it stays false when the dataset refuses edit state or the
    // guarded block ends early.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        platform::Field* field = fieldAt(index.column());
        const platform::ClientDataSet* dataSet = grid_.activeDataSet();
        // A field reads and writes the dataset's current record, so a value meant for another row
        // is refused instead of landing in the wrong record.
        if (role != Qt::EditRole || !field || !dataSet || index.row() != dataSet->currentIndex())
            return false;
        const QString text = value.toString();
        bool written = false;
        platform::Application::instance().guarded([&] {
            // An unchanged text counts as written without calling edit(). An editor that was
            // merely opened and closed therefore leaves the dataset in browse state.
            if (text == field->text()) {
                written = true;
                return;
            }
            if (grid_.FDataLink->edit()) {
                field->setText(text);
                written = true;
            }
        });
        return written;
    }

private:
    TVarselDBgrid& grid_;
};

// Draws every data cell in the grid's colours, on the toolkit's default cell drawing.
class TVarselDBgrid::CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TVarselDBgrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    // Paints background, text, lines and focus frame in that order, since each lies over the one
    // before. The colours come from CellColours, which needs the row's record number and not its
    // position, so that stripes hold still during an insert.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool current = index.row() == grid_.FModel->currentRow();
        const platform::Field* field = grid_.FModel->fieldAt(index.column());
        const QColor columnColour = field ? grid_.ColumnColor(field->fieldName()) : grid_.Color();
        const TCellColours colours = grid_.CellColours(current, grid_.recordNumberOfRow(index.row()), columnColour,
                                                       grid_.palette().color(QPalette::Text));
        const QRect& cell = option.rect;
        painter->save();
        painter->fillRect(cell, colours.Background);
        // Keeps a text wider than its column from running into the next cell.
        painter->setClipRect(cell);
        painter->setFont(option.font);
        painter->setPen(colours.Text);
        const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        painter->drawText(cell.adjusted(2, 0, -2, 0), static_cast<int>(alignment | Qt::TextSingleLine),
                          index.data(Qt::DisplayRole).toString());
        // Each cell draws just its right and bottom edge, so neighbours do not double a line. The
        // view's own grid is switched off in the constructor.
        painter->setPen(cellLineColour);
        if (grid_.FOptions.testFlag(dgColLines))
            painter->drawLine(cell.topRight(), cell.bottomRight());
        if (grid_.FOptions.testFlag(dgRowLines))
            painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        // The frame marks the single cell that has the keyboard; in row-select mode the row colour
        // alone shows the position.
        if (current && index == grid_.currentIndex() && grid_.hasFocus() && !grid_.FOptions.testFlag(dgRowSelect)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(&grid_);
            focus.rect = cell.adjusted(1, 1, -2, -2);
            focus.backgroundColor = colours.Background;
            grid_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &grid_);
        }
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The editor writes where the cell shows its text: numbers at the right.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
        // The grid hears the first key that changes the text, to put the dataset into edit state.
        editor->installEventFilter(&grid_);
        return editor;
    }

private:
    TVarselDBgrid& grid_;
};

// The indicator column: an arrow at the current record while browsing, an I-beam while
// it is edited, an asterisk while it is being inserted.
class TVarselDBgrid::Indicator : public QHeaderView {
public:
    explicit Indicator(TVarselDBgrid& grid) : QHeaderView(Qt::Vertical, &grid), grid_(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setFixedWidth(indicatorWidth);
    }

protected:
    // The option gets no text, so the header shows no row numbers. The state mark is then drawn
    // over the current row only, and not at all without an active dataset.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        // The style may leave the painter clipped to nothing.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        const platform::ClientDataSet* dataSet = grid_.activeDataSet();
        if (!dataSet || logicalIndex != grid_.FModel->currentRow())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPointF centre = QRectF(rect).center();
        switch (dataSet->state()) {
        case platform::DataSetState::Edit:
            painter->drawLine(QPointF(centre.x(), centre.y() - 4), QPointF(centre.x(), centre.y() + 4));
            painter->drawLine(QPointF(centre.x() - 2, centre.y() - 4), QPointF(centre.x() + 2, centre.y() - 4));
            painter->drawLine(QPointF(centre.x() - 2, centre.y() + 4), QPointF(centre.x() + 2, centre.y() + 4));
            break;
        case platform::DataSetState::Insert:
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
            break;
        // Every state other than Edit and Insert shows the arrow. In a section 11 wide and 20 high
        // starting at 0, 0 the centre is 5.5, 10, and the triangle runs from 3.5, 6 through its
        // tip at 8, 10 to 3.5, 14.
        default: {
            const QPointF arrow[] = {{centre.x() - 2, centre.y() - 4}, {centre.x() + 2.5, centre.y()},
                                     {centre.x() - 2, centre.y() + 4}};
            painter->drawPolygon(arrow, 3);
            break;
        }
        }
        painter->restore();
    }

private:
    TVarselDBgrid& grid_;
};

TVarselDBgrid::TVarselDBgrid(QWidget* AOwner)
    : QTableView(AOwner), FDataLink(std::make_unique<Link>(*this)), FModel(new Model(*this))
{
    const QPalette system = QGuiApplication::palette();
    FColorFilaA = Qt::white;
    FColorFilaB = system.color(QPalette::ToolTipBase);
    FColorFoco = system.color(QPalette::Highlight);
    FColor = system.color(QPalette::Base);

    // The header goes in before the model so that setModel connects it too, and both must be in
    // place before SetOptions and sizeColumns below use them.
    setVerticalHeader(new Indicator(*this));
    setModel(FModel);
    setItemDelegate(new CellDelegate(*this));
    // The grid draws the current row itself; the view's own selection would hide it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The dataset leads and the view follows: a new current record moves the view's cell through
    // followDataSet, while the user's own moves travel the other way through currentChanged and
    // moveToRow.
    platform::connectGuarded(FModel, &platform::DataSetTableModel::currentRowChanged, this, [this] { followDataSet(); });
    platform::connectGuarded(FModel, &QAbstractItemModel::modelReset, this, [this] { sizeColumns(); });
    // The grid's own focusOutEvent also fires when focus passes to a cell editor, which is a child
    // of the grid. The application-wide signal gives both widgets, so only a move from inside to
    // outside counts as leaving.
    platform::connectGuarded(qApp, &QApplication::focusChanged, this, [this](QWidget* previous, QWidget* now) {
        const auto inside = [this](const QWidget* widget) { return widget && (widget == this || isAncestorOf(widget)); };
        if (inside(previous) && !inside(now))
            exitGrid();
    });
    platform::connectGuarded(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (FOptions.testFlag(dgTitleClick) && OnTitleClick)
            platform::Application::instance().guarded([&] { OnTitleClick(*this, column); });
    });

    SetOptions({dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                dgConfirmDelete, dgCancelOnExit, dgTitleClick, dgTitleHotTrack});
    // Run through the setter because it also writes the colour into the palette, which assigning
    // the field above does not.
    SetColor(FColor);
    sizeColumns();
}

// Defined here, where Link is a complete type; the unique_ptr in the class cannot destroy it from
// the header's forward declaration.
TVarselDBgrid::~TVarselDBgrid() = default;

platform::DataSource* TVarselDBgrid::DataSource() const { return FModel->dataSource(); }

void TVarselDBgrid::SetDataSource(platform::DataSource* value)
{
    // The link is set first because the grid's handlers for the model's signals find the dataset
    // through it, by way of activeDataSet. Both must refer to the same source.
    FDataLink->setDataSource(value);
    FModel->setDataSource(value);
}

// Applies every option to the headers and the view at once. dgAlwaysShowEditor, dgConfirmDelete
// and dgCancelOnExit have no setting here; they are read from FOptions at the moment they matter.
void TVarselDBgrid::SetOptions(TDBGridOptions value)
{
    FOptions = value;
    horizontalHeader()->setVisible(value.testFlag(dgTitles));
    verticalHeader()->setVisible(value.testFlag(dgIndicator));
    horizontalHeader()->setSectionResizeMode(value.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                             : QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(value.testFlag(dgTitleClick));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setAttribute(Qt::WA_Hover, value.testFlag(dgTitleHotTrack));
    setTabKeyNavigation(value.testFlag(dgTabs));
    // Row selection overrides dgEditing. The same pair of conditions stands in canEditCells, so
    // the two should change together.
    setEditTriggers(value.testFlag(dgEditing) && !value.testFlag(dgRowSelect)
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    repaintAll();
}

void TVarselDBgrid::SetColorFilaA(const QColor& value)
{
    FColorFilaA = value;
    repaintAll();
}

void TVarselDBgrid::SetColorFilaB(const QColor& value)
{
    FColorFilaB = value;
    repaintAll();
}

void TVarselDBgrid::SetColorFoco(const QColor& value)
{
    FColorFoco = value;
    repaintAll();
}

// Columns without a colour of their own change too, because ColumnColor falls back to FColor at
// each call.
void TVarselDBgrid::SetColor(const QColor& value)
{
    FColor = value;
    // The area below the last row shows the grid's colour too.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, value);
    setPalette(colours);
    repaintAll();
}

QColor TVarselDBgrid::ColumnColor(const QString& FieldName) const
{
    // Upper-casing the name here and in SetColumnColor makes the lookup ignore case: a colour set
    // for "Nombre" is found under "NOMBRE".
    return FColumnColors.value(FieldName.toUpper(), FColor);
}

void TVarselDBgrid::SetColumnColor(const QString& FieldName, const QColor& value)
{
    FColumnColors.insert(FieldName.toUpper(), value);
    repaintAll();
}

// A marking colour wins over both the current-row colour and the stripes. In the current row it
// takes the system's normal text colour, since highlighted text is meant for the highlight
// background. A column colour that is not a marking has no effect on the background here.
TVarselDBgrid::TCellColours TVarselDBgrid::CellColours(bool CurrentRow, int RecordNumber, const QColor& ColumnColour,
                                                       const QColor& ColumnText) const
{
    const QPalette system = QGuiApplication::palette();
    const bool marked = isMarkingColour(ColumnColour);
    if (CurrentRow) {
        if (marked)
            return {ColumnColour, system.color(QPalette::Text)};
        return {FColorFoco, system.color(QPalette::HighlightedText)};
    }
    if (marked)
        return {ColumnColour, ColumnText};
    // Record 1 gets FColorFilaA and record 2 FColorFilaB. The unknown number -1 leaves a remainder
    // of -1 in C++, so testing for non-zero puts it with the odd rows, where a test for 1 would
    // not.
    const bool odd = RecordNumber % 2 != 0;
    return {odd ? FColorFilaA : FColorFilaB, ColumnText};
}

// Null whenever the link is inactive, even if a dataset is attached; callers test the result
// before they use it.
platform::ClientDataSet* TVarselDBgrid::activeDataSet() const
{
    return FDataLink->active() ? FDataLink->dataSet() : nullptr;
}

// The record number the dataset gives the row: the record being inserted has none, and
// the rows after it keep the numbers they had before it came.
int TVarselDBgrid::recordNumberOfRow(int row) const
{
    const platform::ClientDataSet* dataSet = activeDataSet();
    if (!dataSet || dataSet->state() != platform::DataSetState::Insert)
        return row + 1;
    // With a new record at row 2, rows 0 and 1 keep numbers 1 and 2, row 2 gives -1, and rows 3
    // and 4 give 3 and 4. The stripes below the new row therefore do not swap colours.
    const int inserted = dataSet->currentIndex();
    if (row == inserted)
        return -1;
    return row < inserted ? row + 1 : row;
}

// The common condition for editable cells, the permanent editor, the Insert key and the record
// that Down appends. Ctrl+Delete does not use it and tests only whether the dataset and link can
// be modified, so it also works in a row-select grid.
bool TVarselDBgrid::canEditCells() const
{
    const platform::ClientDataSet* dataSet = activeDataSet();
    return FOptions.testFlag(dgEditing) && !FOptions.testFlag(dgRowSelect) && dataSet && dataSet->canModify()
        && !FDataLink->readOnly();
}

// The indicator column is a separate widget with its own viewport, so updating the cells alone
// would leave an old mark there.
void TVarselDBgrid::repaintAll()
{
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// The view's current cell goes to the dataset's current record, in the same column.
void TVarselDBgrid::followDataSet()
{
    const int row = FModel->currentRow();
    // The remembered column is clamped for this call only: with FColumn 5 and three columns the
    // cell is in column 2, and FColumn stays 5 for a later, wider set of fields.
    if (row >= 0 && FModel->columnCount() > 0) {
        const QModelIndex cell = FModel->index(row, std::clamp(FColumn, 0, FModel->columnCount() - 1));
        // currentChanged runs inside setCurrentIndex. The flag stops it from storing the clamped
        // column or moving the dataset again.
        FFollowing = true;
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        FFollowing = false;
        scrollTo(cell);
    }
    repaintAll();
    showEditorIfWanted();
}

// Runs on every model reset and font change, which replaces widths the user has dragged. A field
// of display width 10 in a font with 7-pixel digits gets 10 * 7 + 4 = 74 pixels, or more if its
// title with 12 pixels of padding needs it.
void TVarselDBgrid::sizeColumns()
{
    // handleKey divides by this row height to work out a page.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    const QFontMetrics titles = horizontalHeader()->fontMetrics();
    for (int column = 0; column < FModel->columnCount(); ++column) {
        const platform::Field* field = FModel->fieldAt(column);
        int width = field->displayWidth() * fontMetrics().horizontalAdvance(u'0') + 4;
        if (FOptions.testFlag(dgTitles))
            width = std::max(width, titles.horizontalAdvance(field->displayLabel()) + 12);
        horizontalHeader()->resizeSection(column, width);
    }
}

// Opens the current cell's editor unless one is already there. It requires the grid itself to have
// the focus, so following the dataset does not pull the focus out of another control.
void TVarselDBgrid::showEditorIfWanted()
{
    const QModelIndex cell = currentIndex();
    if (!FOptions.testFlag(dgAlwaysShowEditor) || !canEditCells() || !hasFocus() || !cell.isValid()
        || indexWidget(cell) || state() == QAbstractItemView::EditingState)
        return;
    // The base class's edit is called directly so that showing the editor does not put the dataset
    // into edit state; that waits for the first key that changes text, in eventFilter.
    QTableView::edit(cell, QAbstractItemView::AllEditTriggers, nullptr);
}

// Hands the open editor's text to Model::setData by way of the delegate and leaves the editor
// open. Without an open editor it does nothing.
void TVarselDBgrid::commitEditor()
{
    const QModelIndex cell = currentIndex();
    if (QWidget* editor = cell.isValid() ? indexWidget(cell) : nullptr)
        commitData(editor);
}

bool TVarselDBgrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    constexpr EditTriggers userTriggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked;
    // Programmatic opening, cells that cannot be edited and a dataset already in edit state need
    // no preparation and go straight to the base class.
    if (!userTriggers.testFlag(trigger) || !index.isValid() || !FModel->flags(index).testFlag(Qt::ItemIsEditable)
        || FDataLink->editing())
        return QTableView::edit(index, trigger, event);
    // The user starts to change the cell: the dataset goes into edit state first, which
    // may rebuild the rows, so the cell is looked up again.
    const int row = index.row();
    const int column = index.column();
    bool editing = false;
    platform::Application::instance().guarded([&] { editing = FDataLink->edit(); });
    // Returning false leaves the editor closed when the dataset did not enter edit state.
    if (!editing)
        return false;
    // The old index may be stale after a rebuild, so a new one is made. The row is limited to
    // those left: row 7 becomes 6 if only seven rows remain.
    return QTableView::edit(FModel->index(std::min(row, FModel->rowCount() - 1), column), trigger, event);
}

// The open editor leaves the keys that move between records to the grid, and a key
// that changes its text puts the dataset into edit state first.
bool TVarselDBgrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QTableView::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isRecordKey(*key)) {
        keyPressEvent(key);
        return true;
    }
    if (FDataLink->editing())
        return QTableView::eventFilter(watched, event);
    // The text must be printable because Ctrl combinations such as Ctrl+C can carry a control
    // character, and copying must not start an edit. Backspace, Delete, paste and cut change the
    // text without printable input, so they are listed by themselves.
    const bool changesText = (!key->text().isEmpty() && key->text().front().isPrint())
        || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
        || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut);
    if (!changesText)
        return QTableView::eventFilter(watched, event);
    bool editing = false;
    platform::Application::instance().guarded([&] { editing = FDataLink->edit(); });
    // The key is swallowed when edit state was not reached, so the editor cannot show a change the
    // record will not take.
    if (!editing)
        return true;
    // Rebuilt rows close the editor; the key goes to the one opened in its place.
    const QModelIndex cell = currentIndex();
    if (indexWidget(cell) != watched) {
        QTableView::edit(cell, QAbstractItemView::AnyKeyPressed, event);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TVarselDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class first writes an open editor into the record that is still current.
    QTableView::currentChanged(current, previous);
    if (current.isValid() && !FFollowing) {
        // Without a previous cell the view picked one of its own after its rows were
        // rebuilt: it goes back to the dataset's record and column instead.
        if (!previous.isValid()) {
            followDataSet();
            return;
        }
        // A move within the row only updates the remembered column; the dataset is involved only
        // when the row differs.
        FColumn = current.column();
        if (current.row() != FModel->currentRow())
            moveToRow(current.row());
    }
    repaintAll();
}

// Carries a cell change made in the view over to the dataset. If the guarded call fails, for
// example because the current record cannot be posted, the view returns to the record the dataset
// is still on.
void TVarselDBgrid::moveToRow(int row)
{
    const bool moved = platform::Application::instance().guardedCall([&] {
        platform::ClientDataSet* dataSet = activeDataSet();
        if (!dataSet)
            return;
        int target = row;
        // A new record the user never touched goes away instead of being posted.
        if (dataSet->state() == platform::DataSetState::Insert && !dataSet->modified()) {
            // Cancelling removes the new row, so later rows move up by one. With the new record at
            // row 2 and a click on row 5, the wanted record is at row 4 afterwards.
            if (target > dataSet->currentIndex())
                --target;
            dataSet->cancel();
        }
        // The distance is taken from the current index as it is after a cancel, which may have
        // changed it.
        dataSet->moveBy(target - dataSet->currentIndex());
    });
    if (!moved)
        followDataSet();
}

// Entry point for keys pressed in the grid and for record keys that eventFilter takes from an open
// editor, so both follow the same rules.
void TVarselDBgrid::keyPressEvent(QKeyEvent* event)
{
    platform::Application::instance().guarded([&] { handleKey(*event); });
}

// Navigation acts on the dataset, and the view catches up through currentRowChanged. Keys that are
// not handled go to the base class and return early, leaving it to decide whether the event is
// accepted.
void TVarselDBgrid::handleKey(QKeyEvent& event)
{
    platform::ClientDataSet* dataSet = activeDataSet();
    if (!dataSet) {
        QTableView::keyPressEvent(&event);
        return;
    }
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    const bool untouchedNewRecord = dataSet->state() == platform::DataSetState::Insert && !dataSet->modified();
    const bool atLastRow = dataSet->currentIndex() == dataSet->visibleRecordCount() - 1;
    // A viewport of 200 pixels with rows of 20 gives a page of 10. The inner limit prevents
    // division by zero, and the outer one makes a very low grid still move by one record.
    const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
    switch (event.key()) {
    case Qt::Key_Up:
        // For an untouched new record in the last row the cancel itself is the step up; calling
        // prior() as well would go one record further.
        if (untouchedNewRecord && atLastRow)
            dataSet->cancel();
        else
            dataSet->prior();
        break;
    case Qt::Key_Down:
        // Below an untouched new record the next row moves up into its place, so cancelling is the
        // whole step. In the last row nothing happens, which stops repeated Down presses from
        // adding blank records.
        if (untouchedNewRecord) {
            if (!atLastRow)
                dataSet->cancel();
        } else {
            dataSet->next();
            // Moving past the last record starts a new one, but only where cells can be edited;
            // elsewhere Down simply stops at the end.
            if (dataSet->eof() && canEditCells())
                dataSet->append();
        }
        break;
    case Qt::Key_PageUp:
        dataSet->moveBy(-page);
        break;
    case Qt::Key_PageDown:
        dataSet->moveBy(page);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!control) {
            QTableView::keyPressEvent(&event);
            return;
        }
        if (event.key() == Qt::Key_Home)
            dataSet->first();
        else
            dataSet->last();
        break;
    case Qt::Key_Insert:
        if (!canEditCells()) {
            QTableView::keyPressEvent(&event);
            return;
        }
        dataSet->insert();
        break;
    case Qt::Key_Delete:
        if (!control || !dataSet->canModify() || FDataLink->readOnly() || dataSet->isEmpty()) {
            QTableView::keyPressEvent(&event);
            return;
        }
        // The question is asked only with dgConfirmDelete set. A refusal still counts as handling
        // the key, so it does not go on to the base class.
        if (!FOptions.testFlag(dgConfirmDelete) || controls::confirmRecordDeletion())
            dataSet->deleteRecord();
        break;
    case Qt::Key_Escape:
        // Escape undoes the pending changes of the whole record, not just the cell. With nothing
        // being edited it is left to the base class.
        if (!FDataLink->editing()) {
            QTableView::keyPressEvent(&event);
            return;
        }
        dataSet->cancel();
        break;
    default:
        QTableView::keyPressEvent(&event);
        return;
    }
    event.accept();
}

void TVarselDBgrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    showEditorIfWanted();
    repaintAll();
}

void TVarselDBgrid::focusOutEvent(QFocusEvent* event)
{
    // The focus frame depends on hasFocus(), so losing the focus needs a repaint.
    QTableView::focusOutEvent(event);
    repaintAll();
}

// The focus left the grid and its editor.
void TVarselDBgrid::exitGrid()
{
    if (!FOptions.testFlag(dgCancelOnExit))
        return;
    platform::Application::instance().guarded([this] {
        platform::ClientDataSet* dataSet = activeDataSet();
        // Only an untouched new record is dropped. One with entered data, or an existing record
        // being edited, stays pending when the focus leaves.
        if (dataSet && dataSet->state() == platform::DataSetState::Insert && !dataSet->modified())
            dataSet->cancel();
    });
}

void TVarselDBgrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Row height and column widths are measured in the grid's font, so they are worked out again
    // after the base class has taken the change.
    if (event->type() == QEvent::FontChange)
        sizeColumns();
}
