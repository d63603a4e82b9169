// The suite's unit UPsLista (TFrmPsLista): the report selection form.
#include "reports/ReportForm.h"

#include "controls/CodeComboBox.h"
#include "controls/DateEdit.h"
#include "controls/StripedGrid.h"
#include "platform/app/GuardedConnect.h"
#include "reports/DateUtilities.h"
#include "session/Session.h"
#include "notes/NotesButton.h"
#include "platform/app/Application.h"
#include "platform/app/HelpContexts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetTableModel.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"
#include "qbe/QbeButton.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>
#include <stdexcept>
#include <vector>

using platform::Application;

QPointer<TFrmPsLista> FrmPsLista;

namespace {

const QString kTitulo = QStringLiteral("Reportes de Planta de Personal, Contratos y Encargos ");
const QString kSeleccion = QStringLiteral("&Selección");
const QString kSeleccionHint = QStringLiteral("Planta: Selección y ordenamientos");
const QStringList kCamposExcluidos = {QStringLiteral("cod_empr"), QStringLiteral("cod_rtem")};
// The queries open with their fields and no rows until the user runs a selection.
const QString kSinFilas = QStringLiteral(" and 1 = 0");

const QString kSinDatos = QStringLiteral("No se han seleccionado datos para realizar el proceso.");
const QString kFormatoNoValido = QStringLiteral("Formato de fecha no válido...");
const QString kOrdenFechas = QStringLiteral("La fecha inicial no puede ser mayor a la final...");

// Where the accept panel sits in the scroll box at the designed size: below the grid.
constexpr int kAcceptPanelTop = 313;

// The widest a column grows to show its values; its title always fits.
constexpr int kMaxContentWidth = 320;
// The rows whose values a column is fitted to: a selection of many thousands of rows
// costs no more to show than one of a page.
constexpr int kFittedRows = 100;

QLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint at)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(at);
    return label;
}

QLineEdit* edit(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    return box;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(geometry);
    return group;
}

TKsFecha* datePicker(QWidget* parent, const char* name, QPoint at)
{
    auto* picker = new TKsFecha(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->move(at);
    return picker;
}

// Characters typed into a date box: digits, the date separator, and the control
// characters bell, backspace, tab and carriage return.
bool isDateBoxCharacter(QChar key)
{
    const char16_t code = key.unicode();
    return (code >= u'0' && code <= u'9') || key == platform::formatSettings().dateSeparator || code == 7 || code == 8
        || code == 9 || code == 13;
}

// Edit commands reach a box as keys with a control character; they are not typing.
bool isEditCommand(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Delete || key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Cut)
        || key.matches(QKeySequence::Paste) || key.matches(QKeySequence::SelectAll) || key.matches(QKeySequence::Undo)
        || key.matches(QKeySequence::Redo);
}

double dateOrToday(const QString& text, double today)
{
    double date = 0;
    return platform::tryStrToDate(text, date) ? date : today;
}

// The date of a box for Accept: an empty box and a text that is no date are refused.
double boxDate(const QLineEdit& box, const QString& emptyMessage, const QString& invalidMessage)
{
    if (box.text().isEmpty())
        throw platform::Exception(emptyMessage);
    double date = 0;
    if (!platform::tryStrToDate(box.text(), date))
        throw platform::Exception(invalidMessage);
    return date;
}

// What users expect of a grid beyond the suite's: the cells they select are marked and
// Ctrl+C copies them, under their column titles, as tab-separated lines that paste into
// a spreadsheet; the status bar counts the rows (and the selected ones); columns are as
// wide as their titles, and as the values of the first rows up to a limit, fitted once
// for a query: opening it again, or a row added or gone, keeps the widths, unless the
// first fit saw fewer rows than it samples.
class GridHabits : public QObject {
public:
    // Owned by the grid.
    GridHabits(TVarselDBgrid& grid, QLabel& rowCount);

    // The text Ctrl+C puts on the clipboard: the titles of the selected columns, then one
    // line per selected row; a cell of those rows and columns that is not selected is empty.
    QString selectionText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SelectionMarks;

    QModelIndexList selectedCells() const;
    void showRowCount();
    void fitColumns();
    // The width a column's title and its first rows' values ask for.
    int fittedWidth(int column) const;
    // What the widths were fitted to: the query's text and its columns.
    QStringList shownQuery() const;

    TVarselDBgrid& grid_;
    QLabel& rowCount_;
    QStringList fittedQuery_;
    // The rows the fit saw, up to kFittedRows: a query first shown with fewer is fitted
    // again once it has more.
    int fittedRows_ = 0;
    std::vector<int> widths_;
};

// The grid's own cell drawing with a mark over the selected cells; the editors it opens
// hand Ctrl+C to the grid.
class GridHabits::SelectionMarks : public QStyledItemDelegate {
public:
    SelectionMarks(QAbstractItemDelegate& cells, GridHabits& habits)
        : QStyledItemDelegate(&habits.grid_), cells_(cells), habits_(habits)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        cells_.paint(painter, option, index);
        if (!option.state.testFlag(QStyle::State_Selected))
            return;
        QColor mark = option.palette.color(QPalette::Highlight);
        mark.setAlpha(90);
        painter->fillRect(option.rect, mark);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return cells_.sizeHint(option, index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = cells_.createEditor(parent, option, index);
        if (editor)
            editor->installEventFilter(&habits_);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { cells_.setEditorData(editor, index); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        cells_.setModelData(editor, model, index);
    }

private:
    QAbstractItemDelegate& cells_;
    GridHabits& habits_;
};

GridHabits::GridHabits(TVarselDBgrid& grid, QLabel& rowCount)
    : QObject(&grid), grid_(grid), rowCount_(rowCount)
{
    grid_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_.setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_.setItemDelegate(new SelectionMarks(*grid_.itemDelegate(), *this));
    grid_.installEventFilter(this);
    QAbstractItemModel* model = grid_.model();
    // After the grid's own sizing, which runs first on a reset.
    platform::connectGuarded(model, &QAbstractItemModel::modelReset, this, [this] {
        fitColumns();
        showRowCount();
    });
    platform::connectGuarded(model, &QAbstractItemModel::rowsInserted, this, [this] { showRowCount(); });
    platform::connectGuarded(model, &QAbstractItemModel::rowsRemoved, this, [this] { showRowCount(); });
    platform::connectGuarded(grid_.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showRowCount(); });
    showRowCount();
}

bool GridHabits::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
        return QObject::eventFilter(watched, event);
    // Part of a cell's text selected in its editor is what the user means to copy.
    if (const auto* editor = qobject_cast<const QLineEdit*>(watched);
        editor && editor->hasSelectedText() && editor->selectedText() != editor->text())
        return QObject::eventFilter(watched, event);
    const QString text = selectionText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
    return true;
}

QModelIndexList GridHabits::selectedCells() const
{
    QModelIndexList cells = grid_.selectionModel()->selectedIndexes();
    if (cells.isEmpty() && grid_.currentIndex().isValid())
        cells.append(grid_.currentIndex());
    return cells;
}

QString GridHabits::selectionText() const
{
    const QModelIndexList cells = selectedCells();
    if (cells.isEmpty())
        return {};
    std::set<int> rows;
    std::set<int> columns;
    std::set<std::pair<int, int>> chosen;
    for (const QModelIndex& cell : cells) {
        rows.insert(cell.row());
        columns.insert(cell.column());
        chosen.emplace(cell.row(), cell.column());
    }
    // A tab or a line break inside a value would split it over cells of the spreadsheet.
    const auto flat = [](QString text) {
        for (QChar& character : text) {
            if (character == u'\t' || character == u'\r' || character == u'\n')
                character = u' ';
        }
        return text;
    };
    const QAbstractItemModel& model = *grid_.model();
    QStringList titles;
    for (int column : columns)
        titles.append(flat(model.headerData(column, Qt::Horizontal).toString()));
    QStringList lines{titles.join(u'\t')};
    for (int row : rows) {
        QStringList values;
        for (int column : columns)
            values.append(chosen.count({row, column}) != 0 ? flat(model.index(row, column).data().toString()) : QString());
        lines.append(values.join(u'\t'));
    }
    return lines.join(u'\n') + u'\n';
}

void GridHabits::showRowCount()
{
    const platform::DataSource* source = grid_.DataSource();
    if (!source || source->state() == platform::DataSetState::Inactive) {
        rowCount_.clear();
        return;
    }
    const int rows = grid_.model()->rowCount();
    std::set<int> selectedRows;
    for (const QModelIndex& cell : grid_.selectionModel()->selectedIndexes())
        selectedRows.insert(cell.row());
    // Short: the status bar leaves the rest of its width to the company's name.
    const QString count = rows == 1 ? QStringLiteral("1 registro") : QStringLiteral("%1 registros").arg(rows);
    rowCount_.setText(selectedRows.size() > 1 ? QStringLiteral("%1 de %2").arg(selectedRows.size()).arg(count) : count);
}

QStringList GridHabits::shownQuery() const
{
    const platform::DataSource* source = grid_.DataSource();
    const platform::ClientDataSet* dataSet = source ? source->dataSet() : nullptr;
    QStringList query{dataSet ? dataSet->commandText() : QString()};
    const auto& model = static_cast<const platform::DataSetTableModel&>(*grid_.model());
    for (int column = 0; column < model.columnCount(); ++column) {
        const platform::Field* field = model.fieldAt(column);
        query.append(field ? field->fieldName() : QString());
    }
    return query;
}

int GridHabits::fittedWidth(int column) const
{
    const QAbstractItemModel& model = *grid_.model();
    const QFontMetrics metrics = grid_.fontMetrics();
    // The cell's text margins, as the cells' drawing leaves them.
    const int margins = 2 * (grid_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid_) + 1);
    int values = 0;
    for (int row = 0; row < std::min(model.rowCount(), kFittedRows) && values < kMaxContentWidth; ++row)
        values = std::max(values, metrics.horizontalAdvance(model.index(row, column).data().toString()) + margins);
    return std::max(grid_.horizontalHeader()->sectionSizeHint(column), std::min(values, kMaxContentWidth));
}

void GridHabits::fitColumns()
{
    const int columns = grid_.model()->columnCount();
    if (columns == 0)
        return;
    const QStringList query = shownQuery();
    const int rows = std::min(grid_.model()->rowCount(), kFittedRows);
    if (query != fittedQuery_ || rows > fittedRows_) {
        fittedQuery_ = query;
        fittedRows_ = rows;
        widths_.clear();
        for (int column = 0; column < columns; ++column)
            widths_.push_back(fittedWidth(column));
    }
    // The grid sized its columns its own way on the reset.
    QHeaderView& titles = *grid_.horizontalHeader();
    for (int column = 0; column < columns; ++column)
        titles.resizeSection(column, widths_[static_cast<std::size_t>(column)]);
}

} // namespace

TFrmPsLista::TFrmPsLista(QWidget* parent)
    : TFrmFormaProcesos(parent), today(platform::today), datos_(DtmPsLista)
{
    if (!datos_)
        throw std::logic_error("the report data module is created before its form");
    setObjectName(QStringLiteral("FrmPsLista"));
    setWindowTitle(kTitulo);
    NotasVarsel->SetTituloForma(kTitulo);
    resize(width(), 509);
    designedSize_ = size();
    buildControls();
    followTheWindow();
    datos().setReportSelection(this);
    DwAsignarRptPreview(datos().reports());
}

TFrmPsLista::~TFrmPsLista()
{
    if (datos_)
        datos_->setReportSelection(nullptr);
}

TDtmPsLista& TFrmPsLista::datos() const
{
    return *datos_;
}

void TFrmPsLista::buildControls()
{
    QWidget* area = ScBFrmArea;
    Label1 = label(area, "Label1", QStringLiteral("Subtítulo Reporte"), {29, 8});
    EdtTitulo = edit(area, "EdtTitulo", {29, 24, 584, 22});

    GroupBox1 = groupBox(area, "GroupBox1", QStringLiteral("Rango de Fechas"), {31, 52, 582, 58});
    Label2 = label(GroupBox1, "Label2", QStringLiteral("Inicial"), {132, 16});
    EdtFecInic = edit(GroupBox1, "EdtFecInic", {132, 33, 121, 22});
    KsFecInic = datePicker(GroupBox1, "KsFecInic", {266, 32});
    Label3 = label(GroupBox1, "Label3", QStringLiteral("Final"), {340, 16});
    EdtFecFina = edit(GroupBox1, "EdtFecFina", {340, 33, 121, 22});
    KsFecFina = datePicker(GroupBox1, "KsFecFina", {474, 32});

    RadioGroup1 = groupBox(area, "RadioGroup1", QStringLiteral("Reportes de Personal "), {29, 116, 362, 64});
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto* items = new QGridLayout(RadioGroup1);
    items->setContentsMargins(8, 2, 8, 4);
    items->setVerticalSpacing(0);
    const QStringList kinds = {QStringLiteral("Planta de Personal "), QStringLiteral("Informe General Planta "),
                               QStringLiteral("Contratos"), QStringLiteral("Encargos")};
    for (int index = 0; index < kinds.size(); ++index) {
        auto* item = new QRadioButton(kinds[index], RadioGroup1);
        item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(index));
        RadioGroup1Items->addButton(item, index);
        // Two columns, filled column by column.
        items->addWidget(item, index % 2, index / 2);
    }
    RadioGroup1Items->button(0)->setChecked(true);

    GroupBox2 = groupBox(area, "GroupBox2", QStringLiteral("Exportacion a Excel"), {397, 116, 216, 64});
    chkReportes = new QCheckBox(QStringLiteral("Generar Reportes "), GroupBox2);
    chkReportes->setObjectName(QStringLiteral("chkReportes"));
    chkReportes->setGeometry(69, 25, 116, 26);

    VarselDBgrid1 = new TVarselDBgrid(area);
    VarselDBgrid1->setObjectName(QStringLiteral("VarselDBgrid1"));
    VarselDBgrid1->setGeometry(31, 186, 582, 120);
    VarselDBgrid1->setFocusPolicy(Qt::ClickFocus);
    const QColor tooltipBackground = QGuiApplication::palette().color(QPalette::ToolTipBase);
    VarselDBgrid1->SetColor(tooltipBackground);
    VarselDBgrid1->SetColorFilaA(Qt::white);
    VarselDBgrid1->SetColorFilaB(tooltipBackground);
    VarselDBgrid1->SetColorFoco(QGuiApplication::palette().color(QPalette::Highlight));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(11);
    VarselDBgrid1->horizontalHeader()->setFont(titleFont);
    QPalette titleColours = VarselDBgrid1->horizontalHeader()->palette();
    titleColours.setColor(QPalette::ButtonText, Qt::black);
    VarselDBgrid1->horizontalHeader()->setPalette(titleColours);
    using Grid = TVarselDBgrid;
    VarselDBgrid1->SetOptions({Grid::dgEditing, Grid::dgAlwaysShowEditor, Grid::dgTitles, Grid::dgIndicator,
                               Grid::dgColumnResize, Grid::dgColLines, Grid::dgRowLines, Grid::dgTabs,
                               Grid::dgConfirmDelete, Grid::dgCancelOnExit, Grid::dgTitleClick, Grid::dgTitleHotTrack});
    VarselDBgrid1->SetDataSource(DtsFrm);

    // The form places the inherited accept panel's buttons itself: the three selection
    // buttons share one place beside Accept.
    PnlOkCancel->move(PnlOkCancel->x(), kAcceptPanelTop);
    delete PnlOkCancel->layout();
    BitBtnAcepta->setGeometry(20, 8, 90, 30);
    KSDBQbe2 = new TKSDBQbe(this);
    KSDBQbe2->setParent(PnlOkCancel);
    KSDBQbe2->setObjectName(QStringLiteral("KSDBQbe2"));
    KSDBQbe2->SetRefrescar(true);
    KSDBQbe3 = new TKSDBQbe(this);
    KSDBQbe3->setParent(PnlOkCancel);
    KSDBQbe3->setObjectName(QStringLiteral("KSDBQbe3"));
    for (TKSDBQbe* selection : {KSDBQbe1, KSDBQbe2, KSDBQbe3}) {
        selection->setText(kSeleccion);
        selection->setToolTip(kSeleccionHint);
        selection->SetExcluirCampos(kCamposExcluidos);
        selection->SetPermiteFiltro(false);
        // The three base texts have their own WHERE: the company clause is added with AND.
        selection->SetTag(1);
    }
    for (TKSDBQbe* selection : {KSDBQbe2, KSDBQbe3}) {
        selection->hide();
        selection->setEnabled(false);
    }
    placeButtons();
    ScBFrmArea->setMinimumSize(632, PnlOkCancel->geometry().bottom() + 1);

    pnlRegistros = new QLabel(PnlStatus);
    pnlRegistros->setObjectName(QStringLiteral("pnlRegistros"));
    pnlRegistros->setFrameShape(QFrame::Panel);
    pnlRegistros->setFrameShadow(QFrame::Sunken);
    // Wide enough for the usual counts, so that the panels beside it do not jump.
    pnlRegistros->setMinimumWidth(pnlRegistros->fontMetrics().horizontalAdvance(QStringLiteral("88888 registros")) + 8);
    auto* status = static_cast<QHBoxLayout*>(PnlStatus->layout());
    status->insertWidget(status->indexOf(pnlUsuario), pnlRegistros);
    new GridHabits(*VarselDBgrid1, *pnlRegistros);

    setTabOrder(EdtTitulo, EdtFecInic);
    setTabOrder(EdtFecInic, KsFecInic);
    setTabOrder(KsFecInic, EdtFecFina);
    setTabOrder(EdtFecFina, KsFecFina);
    setTabOrder(KsFecFina, RadioGroup1Items->button(0));
    for (int index = 1; index < kinds.size(); ++index)
        setTabOrder(RadioGroup1Items->button(index - 1), RadioGroup1Items->button(index));
    setTabOrder(RadioGroup1Items->button(static_cast<int>(kinds.size()) - 1), chkReportes);
    setTabOrder(chkReportes, BitBtnAcepta);

    using platform::HelpContext;
    using platform::setHelpContext;
    setHelpContext(this, HelpContext::Start);
    setHelpContext(RadioGroup1, HelpContext::Reports);
    setHelpContext(GroupBox1, HelpContext::Period);
    setHelpContext(EdtTitulo, HelpContext::Subtitle);
    for (QWidget* selection : std::initializer_list<QWidget*>{KSDBQbe1, KSDBQbe2, KSDBQbe3})
        setHelpContext(selection, HelpContext::Selection);
    setHelpContext(GroupBox2, HelpContext::ExcelExport);
    setHelpContext(BitBtnAcepta, HelpContext::Preview);
    setHelpContext(NotasVarsel, HelpContext::Notes);
    setHelpContext(VarselDBgrid1, HelpContext::Grid);

    platform::connectGuarded(RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup1Click();
    });
    platform::connectGuarded(EdtFecInic, &QLineEdit::textChanged, this, [this] { EdtFecInicChange(); });
    platform::connectGuarded(EdtFecFina, &QLineEdit::textChanged, this, [this] { EdtFecFinaChange(); });
    platform::connectGuarded(KsFecInic, &QAbstractButton::pressed, this, [this] { KsFecInicMouseDown(); });
    platform::connectGuarded(KsFecFina, &QAbstractButton::pressed, this, [this] { KsFecFinaMouseDown(); });
    KsFecInic->OnClick = [this](TKsFecha&) { KsFecInicClick(); };
    KsFecFina->OnClick = [this](TKsFecha&) { KsFecFinaClick(); };
    platform::connectGuarded(BitBtnAcepta, &QPushButton::clicked, this, [this] { BitBtnAceptaClick(); });
    KSDBQbe1->SetOnSetupParametros([this] { KSDBQbe1SetupParametros(); });
    KSDBQbe2->SetOnSetupParametros([this] { KSDBQbe2SetupParametros(); });
    KSDBQbe3->SetOnSetupParametros([this] { KSDBQbe3SetupParametros(); });
    for (QLineEdit* box : {EdtFecInic, EdtFecFina})
        box->installEventFilter(this);
}

// A window larger than the drawn form goes to the rows: the grid takes the extra width and
// height, the boxes above it the width (the two group boxes of the report row half each),
// and the accept panel stays below the grid.
void TFrmPsLista::followTheWindow()
{
    growth_.add(EdtTitulo, {.width = 1});
    growth_.add(GroupBox1, {.width = 1});
    growth_.add(RadioGroup1, {.width = 0.5});
    growth_.add(GroupBox2, {.left = 0.5, .width = 0.5});
    growth_.add(VarselDBgrid1, {.width = 1, .height = 1});
}

void TFrmPsLista::resizeEvent(QResizeEvent* event)
{
    // The framework centres the accept panel first; the extra height moves it down.
    TFrmFormaProcesos::resizeEvent(event);
    const QSize extra = size() - designedSize_;
    growth_.apply(extra);
    PnlOkCancel->move(PnlOkCancel->x(), kAcceptPanelTop + std::max(0, extra.height()));
}

// Each selection button at the one place of the accept panel; the start-up of the
// framework gives them its own size, so they are placed again after it.
void TFrmPsLista::placeButtons()
{
    for (TKSDBQbe* selection : {KSDBQbe1, KSDBQbe2, KSDBQbe3}) {
        selection->setFixedSize(90, 30);
        selection->move(128, 8);
        selection->SetFlat(false);
    }
    for (TKsFecha* picker : {KsFecInic, KsFecFina})
        picker->setFixedSize(22, 23);
}

QString TFrmPsLista::CodUsua() const
{
    return gStCodUsua;
}

void TFrmPsLista::FormCreate()
{
    // The default period is the current month, stored as the period from the start.
    const double hoy = today();
    gDtFecInic = startOfMonth(hoy);
    gDtFecFina = endOfMonth(hoy);
    EdtFecInic->setText(platform::dateToStr(gDtFecInic));
    EdtFecFina->setText(platform::dateToStr(gDtFecFina));

    TDtmPsLista& modulo = datos();
    KSDBQbe1->SetDataset(modulo.QryLisPlanta);
    DtsFrm->setDataSet(modulo.QryLisPlanta);
    gStPrograma = QStringLiteral("KPsLista");

    TFrmFormaProcesos::FormCreate();
    placeButtons();
    // A refused start-up leaves the form without a company, and without queries.
    if (cmbEmpresa->currentIndex() < 0)
        return;

    // The login may have brought another short date format: the same period is written
    // in it, which is no change of the period.
    {
        const QSignalBlocker initialBox(EdtFecInic);
        const QSignalBlocker finalBox(EdtFecFina);
        EdtFecInic->setText(platform::dateToStr(gDtFecInic));
        EdtFecFina->setText(platform::dateToStr(gDtFecFina));
    }
    rebuildPeriodText();

    const QString company = QString::number(Application::instance().tag());
    const std::pair<TKSDBQbe*, SClientDataSet*> selections[] = {{KSDBQbe2, modulo.QryLisContr},
                                                                {KSDBQbe3, modulo.QryLisEncar}};
    for (const auto& [selection, query] : selections) {
        selection->SetDataset(query);
        selection->Inicializar(gBoAuditoria);
        selection->FCodEmpr = company;
        selection->Kquery(kSinFilas);
    }
    seleccionesIniciadas_ = true;
}

void TFrmPsLista::cmbEmpresaChange()
{
    TDtmPsLista& modulo = datos();
    // The report queries belong to the data module, not to the form, whose datasets the
    // framework binds when it connects; the first company selection is their first query.
    if (!modulo.QryLisPlanta->remoteServer())
        modulo.setRemoteServer(DCOMCnction->appServer());
    TFrmFormaProcesos::cmbEmpresaChange();
    if (seleccionesIniciadas_) {
        const QString company = QString::number(Application::instance().tag());
        for (TKSDBQbe* selection : {KSDBQbe2, KSDBQbe3}) {
            selection->FCodEmpr = company;
            selection->Kquery(kSinFilas);
        }
    }
    // The look-ups the grid shows follow the company.
    for (SClientDataSet* lookup : {modulo.QryCodEsca, modulo.QryNivCargo}) {
        lookup->close();
        setCompanyParameter(*lookup);
        lookup->open();
    }
}

platform::ClientDataSet* TFrmPsLista::DatosExportados() const
{
    const platform::DataSource* shown = VarselDBgrid1->DataSource();
    return shown != nullptr ? shown->dataSet() : nullptr;
}

void TFrmPsLista::RadioGroup1Click()
{
    gInRGrInde = RadioGroup1Items->checkedId();
    TDtmPsLista& modulo = datos();
    struct Kind {
        platform::DataSource* grid;
        TKSDBQbe* selection;
    };
    const Kind kinds[] = {
        {DtsFrm, KSDBQbe1}, {DtsFrm, KSDBQbe1}, {modulo.DsLisContr, KSDBQbe2}, {modulo.DsLisEncar, KSDBQbe3}};
    const Kind& chosen = kinds[std::clamp(gInRGrInde, 0, 3)];
    VarselDBgrid1->SetDataSource(chosen.grid);
    for (TKSDBQbe* selection : {KSDBQbe1, KSDBQbe2, KSDBQbe3}) {
        selection->setVisible(selection == chosen.selection);
        // Switching the kind must not hand back what the permissions withheld.
        selection->setEnabled(selection == chosen.selection && executionAllowed());
    }
    placeButtons();
}

void TFrmPsLista::setCompanyParameter(platform::ClientDataSet& query)
{
    query.paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(static_cast<qint16>(Application::instance().tag()));
}

// The period of the contracts and acting-assignments queries is read from the boxes as
// they stand when the selection runs.
void TFrmPsLista::setPeriodParameters(platform::ClientDataSet& query)
{
    query.paramByName(QStringLiteral("PFEC_INIC")).setAsDate(platform::strToDate(EdtFecInic->text()));
    query.paramByName(QStringLiteral("PFEC_FINA")).setAsDate(platform::strToDate(EdtFecFina->text()));
    setCompanyParameter(query);
}

void TFrmPsLista::KSDBQbe1SetupParametros()
{
    setCompanyParameter(*datos().QryLisPlanta);
}

void TFrmPsLista::KSDBQbe2SetupParametros()
{
    setPeriodParameters(*datos().QryLisContr);
}

void TFrmPsLista::KSDBQbe3SetupParametros()
{
    setPeriodParameters(*datos().QryLisEncar);
}

// A new date empties every selection: its rows belong to the old period.
void TFrmPsLista::closeSelections()
{
    for (TKSDBQbe* selection : {KSDBQbe1, KSDBQbe2, KSDBQbe3}) {
        if (platform::ClientDataSet* query = selection->Dataset())
            query->close();
    }
}

void TFrmPsLista::EdtFecInicChange()
{
    closeSelections();
}

void TFrmPsLista::EdtFecFinaChange()
{
    closeSelections();
}

void TFrmPsLista::EdtFecInicKeyPress(QChar& Key)
{
    if (!isDateBoxCharacter(Key))
        Key = QChar();
}

void TFrmPsLista::EdtFecFinaKeyPress(QChar& Key)
{
    if (!isDateBoxCharacter(Key))
        Key = QChar();
}

// Leaving a box with a date stores it; an invalid text keeps the user in the box. An
// empty box is left alone: the user may be on the way to type the date, and Accept
// refuses an empty box in any case.
bool TFrmPsLista::storeDateOnExit(QLineEdit& box, double& date)
{
    if (box.text().isEmpty())
        return false;
    double typed = 0;
    if (!platform::tryStrToDate(box.text(), typed)) {
        // Once the focus has settled where the user sent it.
        QTimer::singleShot(0, &box, [target = &box] { target->setFocus(Qt::OtherFocusReason); });
        throw platform::Exception(kFormatoNoValido);
    }
    date = typed;
    return true;
}

void TFrmPsLista::EdtFecInicExit()
{
    storeDateOnExit(*EdtFecInic, gDtFecInic);
}

void TFrmPsLista::EdtFecFinaExit()
{
    if (storeDateOnExit(*EdtFecFina, gDtFecFina))
        ValidarFechas();
}

void TFrmPsLista::pickerFromBox(const QLineEdit& box, TKsFecha& picker)
{
    picker.SetFecha(platform::dateToStr(dateOrToday(box.text(), today())));
}

void TFrmPsLista::boxFromPicker(QLineEdit& box, const TKsFecha& picker)
{
    box.setText(platform::dateToStr(dateOrToday(picker.Fecha(), today())));
}

void TFrmPsLista::KsFecInicMouseDown()
{
    pickerFromBox(*EdtFecInic, *KsFecInic);
}

void TFrmPsLista::KsFecInicClick()
{
    boxFromPicker(*EdtFecInic, *KsFecInic);
}

void TFrmPsLista::KsFecFinaMouseDown()
{
    pickerFromBox(*EdtFecFina, *KsFecFina);
}

void TFrmPsLista::KsFecFinaClick()
{
    boxFromPicker(*EdtFecFina, *KsFecFina);
}

void TFrmPsLista::BitBtnAceptaClick()
{
    const platform::DataSource* shown = VarselDBgrid1->DataSource();
    const platform::ClientDataSet* rows = shown ? shown->dataSet() : nullptr;
    if (!rows || !rows->active() || rows->isEmpty())
        throw platform::Exception(kSinDatos);
    datos().gStDesImpre = QStringLiteral("P");
    obtenerReporte();
}

void TFrmPsLista::FechaInicial()
{
    gDtFecInic = boxDate(*EdtFecInic, QStringLiteral("El campo de fecha inicial no puede ser nulo..."),
                         QStringLiteral("Fecha inicial no valida..."));
}

void TFrmPsLista::FechaFinal()
{
    gDtFecFina = boxDate(*EdtFecFina, QStringLiteral("El campo de fecha final no puede ser nulo..."),
                         QStringLiteral("Fecha final no valida..."));
}

void TFrmPsLista::rebuildPeriodText()
{
    gStPerRepo = QStringLiteral("Desde ") + platform::dateToStr(gDtFecInic) + QStringLiteral(" hasta ")
               + platform::dateToStr(gDtFecFina);
}

void TFrmPsLista::ValidarFechas()
{
    rebuildPeriodText();
    if (gDtFecInic > gDtFecFina)
        throw platform::Exception(kOrdenFechas);
}

void TFrmPsLista::obtenerReporte()
{
    FechaInicial();
    FechaFinal();
    ValidarFechas();
    datos().gStTitu = EdtTitulo->text();
    dispatchReport();
}

// The preview is modal: the export starts once the user has closed it.
void TFrmPsLista::dispatchReport()
{
    ReportOperations& reportes = datos();
    const bool exportar = chkReportes->isChecked();
    // The report walks the grid's rows while its preview is open: the grid behind it is
    // painted once afterwards instead of at every step of the walk.
    VarselDBgrid1->setUpdatesEnabled(false);
    const auto paintAgain = qScopeGuard([this] { VarselDBgrid1->setUpdatesEnabled(true); });
    switch (gInRGrInde) {
    case 0:
        reportes.imprimirPlanta();
        if (exportar)
            reportes.exportarPlanta();
        break;
    case 1:
        reportes.imprimirPpalPlanta();
        if (exportar)
            reportes.exportarPpalPlanta();
        break;
    case 2:
        reportes.imprimirContratos();
        if (exportar)
            reportes.exportarContratos();
        break;
    case 3:
        reportes.imprimirEncargos();
        if (exportar)
            reportes.exportarEncargos();
        break;
    default:
        break;
    }
}

bool TFrmPsLista::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box != EdtFecInic && box != EdtFecFina)
        return TFrmFormaProcesos::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().isEmpty() || isEditCommand(*key))
            return TFrmFormaProcesos::eventFilter(watched, event);
        QChar typed = key->text().front();
        if (box == EdtFecInic)
            EdtFecInicKeyPress(typed);
        else
            EdtFecFinaKeyPress(typed);
        if (typed.isNull())
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of the form; not a menu or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Application::instance().guarded([this, box] {
                if (box == EdtFecInic)
                    EdtFecInicExit();
                else
                    EdtFecFinaExit();
            });
    }
    return TFrmFormaProcesos::eventFilter(watched, event);
}
