// The suite's unit UGNDLG (TKQBE): the query-by-example dialog.
#include "qbe/QbeDialog.h"

#include "controls/CodeComboBox.h"
#include "controls/DateEdit.h"
#include "controls/CalendarWindow.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/GuardedConnect.h"
#include "platform/app/HelpContexts.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"
#include "qbe/SavedQueries.h"
#include "qbe/StringGrid.h"
#include "resources/SuiteResources.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace {

// Shown over every cell except the description column: StringGrid1MouseMove swaps it for the row's
// description there and puts it back elsewhere.
const QString gridHint = QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta");
const QString ascending = QStringLiteral(" - ASC");
const QString descending = QStringLiteral(" - DESC");
// The suite's colour 8404992 (blue 128, green 64) behind the white headings.
const QColor headingColour(0, 64, 128);

// One operator as the dialog offers it twice: once in the combo box, once in the context menu. The
// two spellings differ only in spacing and accents, while inserted is the text that reaches the
// cell, so only that member affects the criteria.
struct Operador {
    QString comboPattern;
    QString comboName;
    QString menuPattern;
    QString menuName;
    QString inserted;
};

// The position in this table is the operator's identity: the combo box, its Codigos list and the
// menu actions are all filled from it in this order, and PruebaToken1Click uses a menu index to
// read Codigos. Reordering is harmless as long as all three are still built from here.
const std::array<Operador, 14>& operadores()
{
    static const std::array<Operador, 14> operators = {{
        {"x=y", "Igual", "x = y", "Igual", "="},
        {"x<>y", "No Igual", "x <> y", "No Igual", "<>"},
        {"x >y", "Mayor que", "x > y", "Mayor que", ">"},
        {"x>= y", "Mayor o Igual que", "x >= y", "Mayor o Igual que", ">= "},
        {"x< y", "Menor que", "x < y", "Menor que", "< "},
        {"x<= y", "Menor o Igual que", "x <= y", "Menor o Igual que", "<= "},
        {"IS NULL", "Nulo", "IS NULL", "Nulo", "IS NULL"},
        {"IS NOT NULL", "No Nulo", "IS NOT NULL", "No Nulo", "IS NOT NULL"},
        {"x IN (a,b,c ... )", "Incluido en", "x IN (a,b,c ... )", "Incluido en", "IN ( ) "},
        {"x between a and b", "Entre", "x between a and b", "Entre", "between    and"},
        {"x not between a and b", "No este entre", "x not between a and b", "No este Entre", "not between   and"},
        {"x=y or x=z", "o", "x = y or x = z", "o", " or "},
        {"expr()", "Expresion", "expr()", "Expresión", "EXPR( )"},
        {"x=y AND x=z", "y", "x = y AND x = z", "y", " and "},
    }};
    return operators;
}

// Each entry serves both as the menu caption and as the format itself, since SetupFechaQBEClick
// takes the format from the action's text. Rewording a caption for display would therefore change
// how dates are written.
const QStringList& formatosFecha()
{
    static const QStringList formats = {"mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd", "yyyy-mm-dd",
                                        "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd", "yyyyddmm"};
    return formats;
}

// The status boxes and their letters, in the order the letters are written.
constexpr std::array<char16_t, 5> statusLetters = {u'A', u'I', u'P', u'J', u'B'};

// The column of an ordering entry: its text before " - ASC" or " - DESC".
QString orderingColumn(const QString& entry)
{
    // The suffix is cut only at the end of the entry, so "A.COD_EMPL - DESC" gives "A.COD_EMPL"
    // and a text without either suffix comes back whole.
    if (entry.endsWith(ascending))
        return entry.chopped(ascending.size());
    if (entry.endsWith(descending))
        return entry.chopped(descending.size());
    return entry;
}

// A button picture of the dialog; a missing one leaves the button with its text only.
QIcon glyph(const QString& name)
{
    // All pictures of the dialog's buttons share the "qbe_" prefix, so callers pass the short
    // name, and "arriba" looks up "qbe_arriba".
    const QPixmap picture = resources::suitePicture(QStringLiteral("qbe_") + name, QSize(16, 16));
    return picture.isNull() ? QIcon() : QIcon(picture);
}

// Names and positions a widget and returns it with its own type, so that creation, placement and
// assignment to a member fit in one expression. The geometry is relative to the widget's parent.
template <class Widget>
Widget* placed(Widget* widget, const char* name, const QRect& geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// A flat speed button: a caption in bold (the main actions) or a glyph whose caption is
// its hint. It takes the focus from Tab, so that the keyboard reaches it too.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                         const QString& picture = {})
{
    auto* button = placed(new QToolButton(parent), name, geometry);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    // An empty picture name selects the caption form. With a picture the caption becomes the
    // tooltip, which is then the only text that says what the button does.
    if (picture.isEmpty()) {
        button->setText(caption);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
    } else {
        button->setIcon(glyph(picture));
        button->setToolTip(caption);
    }
    return button;
}

QLabel* headingPanel(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* panel = placed(new QLabel(caption, parent), name, geometry);
    panel->setAlignment(Qt::AlignCenter);
    // A label leaves its background to the parent unless it fills it itself; without this the
    // window colour set below would not show and the white text would stand on the page's own
    // colour.
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, headingColour);
    colours.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(colours);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    return panel;
}

// Every handler of the dialog runs guarded: nothing may be thrown through the event loop.
template <class Function>
void guarded(Function&& function)
{
    platform::Application::instance().guarded(std::forward<Function>(function));
}

// Ends the in-place edit of a saved query's caption by handing the text to the dialog.
class CaptionEditDelegate : public QStyledItemDelegate {
public:
    // The callback receives a row rather than an item, so the delegate needs no knowledge of the
    // list; the dialog looks the item up again when the edit ends.
    CaptionEditDelegate(QObject* parent, std::function<void(int row, const QString& text)> edited)
        : QStyledItemDelegate(parent), edited_(std::move(edited))
    {
    }

    // Replaces the default step that writes the editor's text into the model. Nothing is stored
    // here: the callback leads to LstVwConsultaEdited, which sets the caption and renames the
    // saved query together.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (const auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Text and row are copied before the callback runs, so it does not depend on the
            // editor or the index while it changes the list.
            const QString text = line->text();
            const int row = index.row();
            guarded([&] { edited_(row, text); });
        }
    }

private:
    std::function<void(int, const QString&)> edited_;
};

// The name under which the query is stored, kept apart from the visible caption. Loading, deleting
// and renaming go by this value.
constexpr int fileNameRole = Qt::UserRole;
// The picture number, 0 for an ordinary query and 1 for the one being shown; setImage keeps it in
// step with the icon.
constexpr int imageRole = Qt::UserRole + 1;

} // namespace

// Hands the suite a maker for this dialog, so that callers can open it through the factory without
// including the class. It has to run before the first query is asked for.
void registerQbeDialog()
{
    setQbeDialogFactory([](QWidget* owner) { return std::make_unique<TKQBE>(owner); });
}

// The owner's class name becomes the key under which SavedQueries is opened, so each kind of owner
// form has its own list of saved queries. Without an owner the key is an empty string.
TKQBE::TKQBE(QWidget* AOwner)
    : QDialog(AOwner)
    , FNameOwner(AOwner ? QString::fromLatin1(AOwner->metaObject()->className()) : QString())
{
    setObjectName(QStringLiteral("KQBE"));
    setWindowTitle(QStringLiteral("VARSEL QBE - Query by Example Ver 19.0.2.1"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    // The size is fixed because every control is placed by absolute coordinates and no layout
    // would move them.
    setFixedSize(636, 366);

    PageControl1 = placed(new QTabWidget(this), "PageControl1", rect());
    TbsGeneral = new QWidget();
    TbsGeneral->setObjectName(QStringLiteral("TbsGeneral"));
    TbsConsultas = new QWidget();
    TbsConsultas->setObjectName(QStringLiteral("TbsConsultas"));
    PageControl1->addTab(TbsGeneral, QStringLiteral("&General"));
    PageControl1->addTab(TbsConsultas, QStringLiteral("&Consultas"));

    // The pages come before the menus because buildMenus attaches the operator menu to all three
    // grids and the rename menu to the list of saved queries.
    buildGeneralPage();
    buildFilterPage();
    buildMenus();

    using platform::HelpContext;
    using platform::setHelpContext;
    setHelpContext(this, HelpContext::QueryByExample);
    setHelpContext(StringGrid1, HelpContext::Criteria);
    setHelpContext(Edit1, HelpContext::FieldSearch);
    setHelpContext(KsCmbCodigo1, HelpContext::Operators);
    setHelpContext(ListBoxO, HelpContext::Ordering);
    setHelpContext(LstVwConsulta, HelpContext::SavedQueries);
    setHelpContext(TbsConsultas, HelpContext::AdditionalFilters);
    platform::Application::instance().addHelpKey(this);

    // The form sees Enter before its controls do (the toolkit's key preview).
    qApp->installEventFilter(this);
}

TKQBE::~TKQBE() = default;

// Creates the first tab: the criteria grid, the operator box, the action buttons, the ordering
// list and the saved queries, and connects their signals to the handlers. The grid is only a frame
// here; EjecutarQBE sets its rows for each call.
void TKQBE::buildGeneralPage()
{
    QWidget* page = TbsGeneral;
    // Row 0 holds the titles and the data starts at row 1. The columns are description,
    // expression, field type and column name; the handlers address them by these numbers, so their
    // order is part of the dialog's logic.
    StringGrid1 = placed(new qbe::StringGrid(4, 2, page), "StringGrid1", QRect(0, 0, 527, 161));
    StringGrid1->SetColWidths({180, 200, 29, 97});
    StringGrid1->SetBackground(palette().color(QPalette::ToolTipBase));
    StringGrid1->setToolTip(gridHint);
    QFont bold = StringGrid1->font();
    bold.setBold(true);
    StringGrid1->setFont(bold);

    Edit1 = placed(new QLineEdit(page), "Edit1", QRect(0, 164, 255, 22));
    Edit1->setToolTip(QStringLiteral("Escriba las letras del Campo que esta buscando "));
    // The search runs at each change of the text, not on Enter, because eventFilter takes Enter as
    // the wish to accept the dialog.
    platform::connectGuarded(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Edit1Change(text); });

    KsCmbCodigo1 = placed(new TKsCmbCodigo(page), "KsCmbCodigo1", QRect(259, 164, 332, 22));
    KsCmbCodigo1->setToolTip(QStringLiteral("Condiciones posibles para filtro"));
    for (const Operador& op : operadores()) {
        // The pattern is padded to 24 characters so that the names start at the same character:
        // "x=y" gets 21 blanks, "x not between a and b" gets 3. Codigos grows by one entry in the
        // same pass, which keeps both lists parallel.
        KsCmbCodigo1->addItem(op.comboPattern.leftJustified(24, u' ') + op.comboName);
        KsCmbCodigo1->Codigos() << op.inserted;
    }
    // A combo box selects its first item as it is filled; this clears it so that no operator looks
    // chosen at the start.
    KsCmbCodigo1->setCurrentIndex(-1);
    // activated is sent for a choice of the user, also when the same operator is picked again, and
    // not for a change made in code. The same operator can thus be applied to several rows in
    // turn.
    platform::connectGuarded(KsCmbCodigo1, &QComboBox::activated, this,
            [this](int index) { KsCmbCodigo1Change(index); });

    Panel1 = placed(new QFrame(page), "Panel1", QRect(527, 0, 95, 163));
    Panel1->setFrameShape(QFrame::StyledPanel);
    // Buttons are stacked 31 pixels apart and are 28 high, so position 2 starts at 4 + 62 = 66 and
    // a gap of 3 stays between neighbours.
    const auto mainButton = [this](const char* name, const QString& caption, int position) {
        return speedButton(Panel1, name, caption, QRect(5, 4 + 31 * position, 84, 28));
    };
    SpdBttnAceptar = mainButton("SpdBttnAceptar", QStringLiteral("Aceptar"), 0);
    SpdBttnAceptar->setToolTip(QStringLiteral("Aceptar Selección"));
    SpdBttnCancelar = mainButton("SpdBttnCancelar", QStringLiteral("Cancelar"), 1);
    SpdBtnCriterio = mainButton("SpdBtnCriterio", QStringLiteral("Ordenar"), 2);
    SpdBtnCriterio->setToolTip(QStringLiteral("Digitar Criterios de Orden"));
    SpdBttnLimpiar = mainButton("SpdBttnLimpiar", QStringLiteral("Limpiar"), 3);
    SpBttnAyuda = mainButton("SpBttnAyuda", QStringLiteral("Ayuda"), 4);
    SpBttnAyuda->setToolTip(QStringLiteral("Ayuda Acerca de QBE"));

    Panel2 = headingPanel(page, "Panel2", QStringLiteral("Campos Ordenamiento"), QRect(199, 189, 198, 22));
    Panel3 = headingPanel(page, "Panel3", QStringLiteral("Historial Consultas"), QRect(398, 189, 224, 22));

    ListBoxO = placed(new QListWidget(page), "ListBoxO", QRect(200, 212, 168, 84));
    ListBoxO->setToolTip(QStringLiteral("Campos sobre los cuales se va a ordenar"));
    RdGrpOrden = placed(new QGroupBox(page), "RdGrpOrden", QRect(200, 296, 168, 33));
    RdGrpOrden->setToolTip(QStringLiteral("Seleccione el(los) campos de ordenamiento"));
    RdGrpOrdenAsc = placed(new QRadioButton(QStringLiteral("Asc"), RdGrpOrden), "RdGrpOrdenAsc", QRect(10, 8, 70, 20));
    RdGrpOrdenDesc =
        placed(new QRadioButton(QStringLiteral("Desc"), RdGrpOrden), "RdGrpOrdenDesc", QRect(88, 8, 70, 20));
    // The ids carry the meaning: 0 is ascending and 1 descending. The ordering handlers test
    // checkedId() against 1 when they choose the suffix.
    orderDirection_ = new QButtonGroup(this);
    orderDirection_->addButton(RdGrpOrdenAsc, 0);
    orderDirection_->addButton(RdGrpOrdenDesc, 1);
    RdGrpOrdenAsc->setChecked(true);
    platform::connectGuarded(orderDirection_, &QButtonGroup::idClicked, this, [this] { RdGrpOrdenClick(); });

    SpbArriba = speedButton(page, "SpbArriba", QStringLiteral("Aumentar Prioridad"), QRect(369, 213, 28, 28), "arriba");
    SpdBttnBorrado =
        speedButton(page, "SpdBttnBorrado", QStringLiteral("Eliminar Elemento"), QRect(369, 242, 28, 28), "eliminar");
    SpbAbajo = speedButton(page, "SpbAbajo", QStringLiteral("Disminuir Prioridad"), QRect(369, 272, 28, 28), "abajo");

    Panel4 = placed(new QFrame(page), "Panel4", QRect(398, 212, 195, 118));
    LstVwConsulta = placed(new QListWidget(Panel4), "LstVwConsulta", Panel4->rect());
    // Small icons side by side, as the toolkit's list view shows them.
    LstVwConsulta->setViewMode(QListView::ListMode);
    // Items run from left to right and wrap, and Adjust lays them out again on a resize. With
    // cells 92 wide, the panel's 195 pixels hold at most two queries side by side.
    LstVwConsulta->setFlow(QListView::LeftToRight);
    LstVwConsulta->setWrapping(true);
    LstVwConsulta->setResizeMode(QListView::Adjust);
    LstVwConsulta->setGridSize(QSize(92, 20));
    LstVwConsulta->setIconSize(QSize(16, 16));
    // Editing starts with the platform's edit key or through Renombrar1Click; a click stays free
    // for loading the query.
    LstVwConsulta->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Receives the finished edit from the delegate. The row is looked up again and may give no
    // item, in which case the text is dropped.
    LstVwConsulta->setItemDelegate(new CaptionEditDelegate(LstVwConsulta, [this](int row, const QString& text) {
        if (QListWidgetItem* item = LstVwConsulta->item(row))
            LstVwConsultaEdited(*item, text);
    }));
    // The order matches the numbers passed to setImage: 0 is the plain picture and 1 marks the
    // current query.
    ImageList1 = {glyph(QStringLiteral("consulta")), glyph(QStringLiteral("consulta_actual"))};
    platform::connectGuarded(LstVwConsulta, &QListWidget::itemClicked, this, [this] { LstVwConsultaClick(); });

    SpdBttnAnterior =
        speedButton(page, "SpdBttnAnterior", QStringLiteral("Anterior Consulta"), QRect(594, 213, 28, 28), "anterior");
    SpdBttnSiguiente = speedButton(page, "SpdBttnSiguiente", QStringLiteral("Siguiente Consulta"),
                                   QRect(594, 242, 28, 28), "siguiente");
    SpdBttnBorraConsulta = speedButton(page, "SpdBttnBorraConsulta", QStringLiteral("Borrar Consulta"),
                                       QRect(594, 272, 28, 28), "borrar");
    SpdBttnNueva =
        speedButton(page, "SpdBttnNueva", QStringLiteral("Nueva Consulta"), QRect(594, 301, 28, 28), "nueva");

    // The date control is never shown on the page. A double click on a date row's type cell calls
    // its Click, and its OnClick then brings the choice to KsFchQBEClick.
    KsFchQBE = new TKsFecha(page);
    KsFchQBE->setObjectName(QStringLiteral("KsFchQBE"));
    KsFchQBE->move(142, 288);
    KsFchQBE->setToolTip(QStringLiteral("Fecha"));
    KsFchQBE->setVisible(false);
    KsFchQBE->OnClick = [this](TKsFecha&) { KsFchQBEClick(); };

    ImgVarsel = placed(new QLabel(page), "ImgVarsel", QRect(6, 196, 56, 56));
    ImgVarsel->setPixmap(resources::suitePicture(QStringLiteral("VarseL"), QSize(56, 56)));
    ImgVarsel->setToolTip(QStringLiteral("Acerca de VarseL"));
    Label1 = placed(new QLabel(QStringLiteral("QBE"), page), "Label1", QRect(70, 194, 120, 40));
    QFont title(QStringLiteral("Arial"), 24);
    title.setBold(true);
    title.setItalic(true);
    Label1->setFont(title);
    QPalette purple = Label1->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    Label1->setPalette(purple);
    QBE = placed(new QLabel(QStringLiteral("Query by Example"), page), "QBE", QRect(72, 234, 120, 16));
    Label2 = placed(new QLabel(QStringLiteral("Versión 19.0.2.1 Release"), page), "Label2", QRect(6, 268, 186, 16));
    LblNada = placed(new QLabel(page), "LblNada", QRect(6, 290, 186, 16));

    // The grid is passed to the handler because the two filter grids share StringGrid1DblClick and
    // StringGrid1MouseMove.
    platform::connectGuarded(StringGrid1, &qbe::StringGrid::CellDblClick, this,
            [this](int col, int row) { StringGrid1DblClick(*StringGrid1, col, row); });
    platform::connectGuarded(StringGrid1, &qbe::StringGrid::MouseMoveOverCell, this, [this](int col, int row, QPoint at) {
        StringGrid1MouseMove(*StringGrid1, col, row, at);
    });
    platform::connectGuarded(SpdBttnAceptar, &QToolButton::clicked, this, [this] { SpdBttnAceptarClick(); });
    // Cancelling with the button closes at once; the question about criteria that would be lost
    // belongs to the Escape key in keyPressEvent.
    connect(SpdBttnCancelar, &QToolButton::clicked, this, &QDialog::reject);
    platform::connectGuarded(SpdBtnCriterio, &QToolButton::clicked, this, [this] { SpdBtnCriterioClick(); });
    platform::connectGuarded(SpdBttnLimpiar, &QToolButton::clicked, this, [this] { SpdBttnLimpiarClick(); });
    platform::connectGuarded(SpbArriba, &QToolButton::clicked, this, [this] { SpbArribaClick(); });
    platform::connectGuarded(SpbAbajo, &QToolButton::clicked, this, [this] { SpbAbajoClick(); });
    platform::connectGuarded(SpdBttnBorrado, &QToolButton::clicked, this, [this] { SpdBttnBorradoClick(); });
    platform::connectGuarded(SpdBttnNueva, &QToolButton::clicked, this, [this] { SpdBttnNuevaClick(); });
    // Both arrows share one handler, which takes the step to move: -1 for the previous query, 1
    // for the next.
    platform::connectGuarded(SpdBttnAnterior, &QToolButton::clicked, this, [this] { SpdBttnAnteriorClick(-1); });
    platform::connectGuarded(SpdBttnSiguiente, &QToolButton::clicked, this, [this] { SpdBttnAnteriorClick(1); });
    platform::connectGuarded(SpdBttnBorraConsulta, &QToolButton::clicked, this,
            [this] { SpdBttnBorraConsultaClick(); });

    // From the search to the row it found, then to the operator for that row.
    setTabOrder(Edit1, StringGrid1);
    // Each call places its second widget right after its first, so the chain only holds if the
    // calls follow the order of the path.
    setTabOrder(StringGrid1, KsCmbCodigo1);
    setTabOrder(KsCmbCodigo1, ListBoxO);
    setTabOrder(ListBoxO, RdGrpOrdenAsc);
    setTabOrder(RdGrpOrdenAsc, LstVwConsulta);
}

// Creates the second tab with the status boxes and the two grids of additional filters. It decides
// nothing about which parts are shown; showFilterPages does that for each call, since it depends
// on the query.
void TKQBE::buildFilterPage()
{
    QWidget* page = TbsConsultas;
    Label3 = placed(new QLabel(QStringLiteral("Al realizar este tipo de filtros no es posible realizar "
                                              "modificaciones a los datos seleccionados."),
                               page),
                    "Label3", QRect(7, 4, 520, 28));
    Label4 = placed(new QLabel(QStringLiteral("Para realizar modificaciones a los datos por favor realice nuevamente "
                                              "QBE sin seleccionar algun filtro o utilice el boton de Seleccionar Dato "
                                              "que se encuentra en la forma principal."),
                               page),
                    "Label4", QRect(7, 32, 520, 30));
    for (QLabel* label : {Label3, Label4})
        label->setWordWrap(true);
    SpeedButton1 = speedButton(page, "SpeedButton1", QStringLiteral("Aceptar"), QRect(536, 4, 84, 28));
    SpeedButton2 = speedButton(page, "SpeedButton2", QStringLiteral("Cancelar"), QRect(536, 34, 84, 28));
    platform::connectGuarded(SpeedButton1, &QToolButton::clicked, this, [this] { SpdBttnAceptarClick(); });
    connect(SpeedButton2, &QToolButton::clicked, this, &QDialog::reject);

    GBIndi = placed(new QGroupBox(QStringLiteral("  Realizar Filtro por  "), page), "GBIndi", QRect(7, 70, 152, 150));
    // The boxes are children of GBIndi, so hiding the group in showFilterPages hides them all.
    // Position 4 lands at y = 22 + 96 = 118, inside the group's height of 150.
    const auto statusBox = [this](const char* name, const QString& caption, int position) {
        return placed(new QCheckBox(caption, GBIndi), name, QRect(12, 22 + 24 * position, 130, 20));
    };
    CBIndActiA = statusBox("CBIndActiA", QStringLiteral("Activos"), 0);
    CBIndActiI = statusBox("CBIndActiI", QStringLiteral("Inactivos"), 1);
    CBIndActiP = statusBox("CBIndActiP", QStringLiteral("Pensionados"), 2);
    CBIndActiJ = statusBox("CBIndActiJ", QStringLiteral("Jubilados"), 3);
    CBIndActiB = statusBox("CBIndActiB", QStringLiteral("Beneficiarios"), 4);

    PCFiltros = placed(new QTabWidget(page), "PCFiltros", QRect(167, 70, 416, 262));
    TSContratos = new QWidget();
    TSContratos->setObjectName(QStringLiteral("TSContratos"));
    TbsEmpleado = new QWidget();
    TbsEmpleado->setObjectName(QStringLiteral("TbsEmpleado"));
    PCFiltros->addTab(TSContratos, QStringLiteral("Contratos"));
    PCFiltros->addTab(TbsEmpleado, QStringLiteral("Biodata"));

    // Builds the check box and grid of one filter sheet. firstValue is where the sheet's entries
    // begin in the shared filter table, and rows counts the title row too, so it is one more than
    // the number of filters.
    const auto filterPage = [this](QWidget* sheet, const char* boxName, const char* gridName, int rows,
                                   std::size_t firstValue) {
        auto* box = placed(new QCheckBox(QStringLiteral("Realizar Filtros"), sheet), boxName, QRect(4, 4, 200, 20));
        auto* grid = placed(new qbe::StringGrid(2, rows, sheet), gridName, QRect(4, 28, 400, 202));
        grid->SetColWidths({136, 188});
        grid->SetAlwaysShowEditor(true);
        grid->setToolTip(gridHint);
        grid->SetCells(0, 0, QStringLiteral("DESCRIPCION"));
        grid->SetCells(1, 0, QStringLiteral("EXPRESION QBE"));
        // Row 1 shows entry firstValue, row 2 the next one, and so on. CargarFiltrosAdicionales
        // and collectFilters use the same mapping, and all three must change together.
        for (int row = 1; row < rows; ++row)
            grid->SetCells(0, row, qbe::additionalFilters()[firstValue + static_cast<std::size_t>(row - 1)].label);
        // Toggling from code sends this signal as well, so restoring or clearing the boxes also
        // switches the grids.
        platform::connectGuarded(box, &QCheckBox::toggled, this,
                [this, grid](bool checked) { filterBoxClick(*grid, checked); });
        platform::connectGuarded(grid, &qbe::StringGrid::CellDblClick, this,
                [this, grid](int col, int row) { StringGrid1DblClick(*grid, col, row); });
        platform::connectGuarded(grid, &qbe::StringGrid::MouseMoveOverCell, this,
                [this, grid](int col, int row, QPoint at) { StringGrid1MouseMove(*grid, col, row, at); });
        // The box starts unchecked and no toggled signal has been sent yet, so the grid is put
        // into its disabled state by hand.
        filterBoxClick(*grid, false);
        return std::pair{box, grid};
    };
    // The contract filters take the start of the shared table, hence the offset 0.
    std::tie(CBAdicContr, SGAdicContr) =
        filterPage(TSContratos, "CBAdicContr", "SGAdicContr", int(qbe::contractFilterCount) + 1, 0);
    // The biodata filters are the rest of the table, so the sheet starts at contractFilterCount
    // and has as many rows as remain, plus the title.
    std::tie(CBAdicEmple, SGAdicEmple) =
        filterPage(TbsEmpleado, "CBAdicEmple", "SGAdicEmple",
                   int(qbe::FiltrosAdicionalesCount - qbe::contractFilterCount) + 1, qbe::contractFilterCount);
}

// Builds the operator menu, which the three grids share, and the menu of the saved queries. The
// actions do not know which grid was used; GridActivo finds it when one is triggered.
void TKQBE::buildMenus()
{
    PppMnExpresiones = new QMenu(this);
    PppMnExpresiones->setObjectName(QStringLiteral("PppMnExpresiones"));
    for (std::size_t index = 0; index < operadores().size(); ++index) {
        const Operador& op = operadores()[index];
        // Text after a tab in an action's caption goes to the shortcut column, which lines the
        // operator names up to the right of the patterns.
        QAction* item = PppMnExpresiones->addAction(op.menuPattern + u'\t' + op.menuName);
        item->setObjectName(QStringLiteral("PruebaToken%1").arg(index + 1));
        // The index is captured by value because the loop variable is gone when the action fires.
        platform::connectGuarded(item, &QAction::triggered, this,
                [this, index] { PruebaToken1Click(static_cast<int>(index)); });
    }
    PppMnExpresiones->addSeparator();
    FormatoFecha1 = PppMnExpresiones->addMenu(QStringLiteral("Formato Fecha"));
    FormatoFecha1->setObjectName(QStringLiteral("FormatoFecha1"));
    for (qsizetype index = 0; index < formatosFecha().size(); ++index) {
        QAction* item = FormatoFecha1->addAction(formatosFecha().at(index));
        item->setObjectName(QStringLiteral("SetupFechaQBE%1").arg(index + 1));
        platform::connectGuarded(item, &QAction::triggered, this, [this, item] { SetupFechaQBEClick(item->text()); });
    }
    for (qbe::StringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple})
        grid->SetPopupMenu(PppMnExpresiones);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Renombrar1 = PopupMenu1->addAction(QStringLiteral("Renombrar"));
    Renombrar1->setObjectName(QStringLiteral("Renombrar1"));
    Borrar1 = PopupMenu1->addAction(QStringLiteral("Borrar"));
    Borrar1->setObjectName(QStringLiteral("Borrar1"));
    platform::connectGuarded(Renombrar1, &QAction::triggered, this, [this] { Renombrar1Click(); });
    platform::connectGuarded(Borrar1, &QAction::triggered, this, [this] { SpdBttnBorraConsultaClick(); });
    // The custom policy makes the list send a signal with a point in viewport coordinates, which
    // is why the viewport, not the list, maps it to the screen.
    LstVwConsulta->setContextMenuPolicy(Qt::CustomContextMenu);
    platform::connectGuarded(LstVwConsulta, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { PopupMenu1->popup(LstVwConsulta->viewport()->mapToGlobal(at)); });
}

// ---------------------------------------------------------------------------------
// Running the dialog.

bool TKQBE::FboGn_LlamarQBE(QbeDialogCall& call)
{
    // These two flags steer showFilterPages, so they must be in place before EjecutarQBE runs.
    FBoNmContr = call.FBoNmContr;
    FBoBiEmple = call.FBoBiEmple;
    restrictToFilters_ = call.Restingir;
    // The suite asks before every unfiltered query, whatever PregTodo says.
    askBeforeAll_ = true;

    FStFormatoFecha = call.FormatoFecha;
    platform::FormatSettings& settings = platform::formatSettings();
    // A blank format leaves the application's setting alone, and an equal one needs no change.
    // Otherwise the caller's format replaces the short date format shared by the application, and
    // following the system is switched off so that the system's format does not take its place.
    if (!FStFormatoFecha.trimmed().isEmpty() && FStFormatoFecha != settings.shortDateFormat) {
        settings.shortDateFormat = FStFormatoFecha;
        settings.followSystemChanges = false;
    }
    SetupConsultas();

    // The filter state is copied into members for the time the dialog is open. The caller's record
    // receives the new values only after the dialog is accepted.
    gBoPermiteFiltros = call.PermiteFiltro;
    gStValorIndicador = call.FStValorIndicador;
    gBoFiltroAdicionalContr = call.FBoFiltroAdicionalContr;
    gBoFiltroAdicionalEmple = call.FBoFiltroAdicionalEmple;
    gStFiltrosAdicionales = call.FiltrosAdicionales;
    gStTabla = call.FStTabla;

    QString criterios;
    // On a cancel the caller's record stays as it was: the field values too are written only by
    // AsignarSQL, which runs after acceptance.
    if (!EjecutarQBE(call.gArCampos, criterios, call.AbreWhere))
        return false;
    // The new criteria are added behind those the caller already had; AbreWhere tells the criteria
    // text how it has to begin for that.
    call.Criterios += criterios;
    call.FStValorIndicador = gStValorIndicador.left(255);
    call.FBoFiltroAdicionalContr = gBoFiltroAdicionalContr;
    call.FBoFiltroAdicionalEmple = gBoFiltroAdicionalEmple;
    call.FiltrosAdicionales = gStFiltrosAdicionales;
    return true;
}

// Runs one query: fills the grid from campos, shows the dialog and, if it is accepted, writes the
// values back and builds the criteria text. Returns false on a cancel, with criterios empty and
// campos untouched.
bool TKQBE::EjecutarQBE(std::vector<TArCampos>& campos, QString& criterios, bool abreWhere)
{
    criterios.clear();
    // Keeps the format as it was at the start. It is the placeholder in empty date rows, and it
    // must stay fixed while the menu may change FStFormatoFecha, or the placeholders would no
    // longer be recognised.
    FStFormatoSesion = FStFormatoFecha;

    StringGrid1->SetRowCount(static_cast<int>(campos.size()) + 1);
    // Holds one flag per field because the grid has no column for it; criteriaRows reads the flag
    // of grid row n at index n - 1.
    numericRows_.clear();
    for (const TArCampos& campo : campos)
        numericRows_.push_back(campo.numeric);
    const QStringList titles = {"DESCRIPCION", "EXPRESION QBE", "TIPO", "CAMPO"};
    for (int col = 0; col < titles.size(); ++col)
        StringGrid1->SetCells(col, 0, titles.at(col));
    for (std::size_t index = 0; index < campos.size(); ++index) {
        const TArCampos& campo = campos[index];
        const int row = static_cast<int>(index) + 1;
        StringGrid1->SetCells(0, row, campo.lStDescCampo);
        StringGrid1->SetCells(2, row, campo.lStTipoCampo);
        // An empty date row shows the format as a pattern for the user, so with "dd/mm/yyyy" the
        // cell reads "dd/mm/yyyy". A date row that already has a value keeps it.
        StringGrid1->SetCells(1, row,
                              campo.lStTipoCampo == u"D" && campo.lStValoCampo.isEmpty() ? FStFormatoSesion
                                                                                          : campo.lStValoCampo);
        StringGrid1->SetCells(3, row, campo.lStNombCampo);
    }
    // Without fields there is no data row to select.
    if (!campos.empty())
        StringGrid1->SelectCell(1, 1);

    if (gBoPermiteFiltros) {
        const QString letters = gStValorIndicador.trimmed();
        const std::array<QCheckBox*, 5> boxes = statusBoxes();
        // The letters may come in any order: "PA" checks Activos and Pensionados and unchecks the
        // other three.
        for (std::size_t index = 0; index < boxes.size(); ++index)
            boxes[index]->setChecked(letters.contains(QChar(statusLetters[index])));
        CBAdicContr->setChecked(gBoFiltroAdicionalContr);
        CBAdicEmple->setChecked(gBoFiltroAdicionalEmple);
        CargarFiltrosAdicionales();
    }
    showFilterPages(gBoPermiteFiltros, campos);

    ListBoxO->clear();
    // The state that counts as unchanged is taken after all cells are filled and the ordering list
    // is emptied. Taken earlier, Escape would ask about values the user never typed.
    shownValues_ = typedValues();
    if (platform::Dialogs::exec(*this) != QDialog::Accepted)
        return false;
    collectFilters();
    AsignarSQL(campos, abreWhere, criterios);
    return true;
}

// Spreads the flat list of filter values over the two grids. The first contractFilterCount entries
// go to the contracts; the entry right after them goes to row 1 of the biodata grid. A group that
// was not in use gets blank cells.
void TKQBE::CargarFiltrosAdicionales()
{
    for (std::size_t index = 0; index < qbe::FiltrosAdicionalesCount; ++index) {
        const bool contract = index < qbe::contractFilterCount;
        qbe::StringGrid& grid = contract ? *SGAdicContr : *SGAdicEmple;
        const int row = static_cast<int>(contract ? index : index - qbe::contractFilterCount) + 1;
        const bool given = contract ? gBoFiltroAdicionalContr : gBoFiltroAdicionalEmple;
        grid.SetCells(1, row, given ? gStFiltrosAdicionales[index] : QString());
    }
}

// Decides, for each call, which filters make sense for this query. It sets widths as well as
// visibility, since the biodata grid uses the room of the hidden status boxes in one of the cases.
void TKQBE::showFilterPages(bool permiteFiltro, const std::vector<TArCampos>& campos)
{
    if (!permiteFiltro) {
        PageControl1->setTabVisible(1, false);
        return;
    }
    const int biodata = PCFiltros->indexOf(TbsEmpleado);
    const int contracts = PCFiltros->indexOf(TSContratos);
    if (FBoNmContr) {
        // The query already reads the contracts: only the biodata filters are left, wide.
        PageControl1->setTabVisible(1, true);
        PCFiltros->setTabVisible(contracts, false);
        GBIndi->setVisible(false);
        PCFiltros->setGeometry(7, PCFiltros->y(), 578, PCFiltros->height());
        SGAdicEmple->resize(558, SGAdicEmple->height());
        // The wider grid gives its extra room to the expression column: 136 + 400 fits the 558
        // pixels.
        SGAdicEmple->setColumnWidth(1, 400);
        return;
    }
    // Puts the normal layout back, in case an earlier call on the same dialog left the wide one.
    PCFiltros->setGeometry(167, PCFiltros->y(), 416, PCFiltros->height());
    SGAdicEmple->resize(400, SGAdicEmple->height());
    SGAdicEmple->setColumnWidth(1, 188);
    // The additional filters are offered only if some field of the query has COD_EMPL in its name.
    // The test ignores case and accepts a qualified name such as "a.cod_empl".
    const bool employeeQuery = std::any_of(campos.begin(), campos.end(), [](const TArCampos& campo) {
        return campo.lStNombCampo.toUpper().contains(QStringLiteral("COD_EMPL"));
    });
    PageControl1->setTabVisible(1, employeeQuery);
    PCFiltros->setTabVisible(contracts, true);
    // The caller's flag hides the biodata sheet while the contracts stay available.
    PCFiltros->setTabVisible(biodata, !FBoBiEmple);
    GBIndi->setVisible(true);
}

// The counterpart of loading the filters: reads boxes and grids back into the members that
// FboGn_LlamarQBE copies to the caller.
void TKQBE::collectFilters()
{
    // A filter group counts only if it has at least one value that is not blank, so a checked box
    // over an empty grid is reported as not in use.
    const auto anyValue = [](const qbe::StringGrid& grid) {
        for (int row = 1; row < grid.RowCount(); ++row) {
            if (!grid.Cells(1, row).trimmed().isEmpty())
                return true;
        }
        return false;
    };
    gBoFiltroAdicionalContr = CBAdicContr->isChecked() && anyValue(*SGAdicContr);
    gBoFiltroAdicionalEmple = CBAdicEmple->isChecked() && anyValue(*SGAdicEmple);
    for (std::size_t index = 0; index < qbe::FiltrosAdicionalesCount; ++index) {
        const bool contract = index < qbe::contractFilterCount;
        const int row = static_cast<int>(contract ? index : index - qbe::contractFilterCount) + 1;
        gStFiltrosAdicionales[index] = (contract ? SGAdicContr : SGAdicEmple)->Cells(1, row);
    }
    // The letters are rebuilt from nothing in the fixed order of the boxes: Activos and Jubilados
    // give "AJ", whatever order came in.
    gStValorIndicador.clear();
    const std::array<QCheckBox*, 5> boxes = statusBoxes();
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        if (boxes[index]->isChecked())
            gStValorIndicador += QChar(statusLetters[index]);
    }
}

// Writes the expression cells into the caller's fields and appends the criteria text to SQL. The
// values go in first because both the options and the text are derived from nombres1.
void TKQBE::AsignarSQL(std::vector<TArCampos>& nombres1, bool clauswhere, QString& SQL)
{
    // The smaller count wins, so neither the fields nor the grid are read past their end. The
    // title row is not counted: a grid of 4 rows gives 3 fields.
    const int rows = std::min(static_cast<int>(nombres1.size()), StringGrid1->RowCount() - 1);
    for (int index = 0; index < rows; ++index)
        nombres1[static_cast<std::size_t>(index)].lStValoCampo = StringGrid1->Cells(1, index + 1);
    SQL += qbe::criteriaText(nombres1, orderingEntries(), criteriaOptions(clauswhere, nombres1));
}

// Bundles what the criteria code needs, so that the check in FormClose and the final text work
// with the same rules. Placeholder and date format are separate: one is the text to recognise in
// untouched date rows, the other is the format picked for dates.
qbe::CriteriaOptions TKQBE::criteriaOptions(bool opensWhere, const std::vector<TArCampos>& rows) const
{
    return {.opensWhere = opensWhere,
            .qualifier = qbe::criteriaQualifier(gStTabla, rows),
            .datePlaceholder = FStFormatoSesion,
            .dateFormat = pickedDateFormat()};
}

// The format chosen in the menu or given by the caller, and the application's short date format
// when that one is blank.
QString TKQBE::pickedDateFormat() const
{
    return FStFormatoFecha.trimmed().isEmpty() ? platform::formatSettings().shortDateFormat : FStFormatoFecha;
}

// ---------------------------------------------------------------------------------
// Showing and closing.

void TKQBE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres the window in the part of the screen that is free of panels. rect().center() is
    // (317, 182) for 636 by 366, so a screen centre of (959, 539) puts the top left corner at
    // (642, 357).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TKQBE::FormShow()
{
    // The search field is on the first tab, so it gets the focus only while that tab is shown.
    if (PageControl1->currentIndex() == 0) {
        Edit1->setFocus();
        LblNada->setText(QStringLiteral("ORVALIA"));
    }
}

// Installed on the application, so it sees the events of every widget. It must return false for
// whatever is not an Enter for this dialog, or the rest of the program would stop receiving its
// keys.
bool TKQBE::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Enter in the caption editor of a saved query ends the rename, not the dialog.
    if (!widget || !(widget == this || isAncestorOf(widget)) || LstVwConsulta->isAncestorOf(widget))
        return false;
    // The key is used up even when FormClose refuses, so a focused button or cell does not act on
    // the same Enter.
    guarded([&] { FormKeyPress(); });
    return true;
}

// Flattens everything the user can type, the expression column of the three grids and the ordering
// entries, into one list. Comparing two such lists shows whether something changed; the order of
// collection has to be the same both times, which one method guarantees.
QStringList TKQBE::typedValues() const
{
    QStringList values;
    for (const qbe::StringGrid* each : {StringGrid1, SGAdicContr, SGAdicEmple}) {
        for (int row = 1; row < each->RowCount(); ++row)
            values << each->Cells(1, row);
    }
    for (int entry = 0; entry < ListBoxO->count(); ++entry)
        values << ListBoxO->item(entry)->text();
    return values;
}

void TKQBE::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape is handled here; with a modifier, or for other keys, the usual dialog
    // behaviour applies.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // The comparison comes first, so an unchanged dialog closes without a question. Any answer
    // other than Yes keeps it open with its contents.
    if (typedValues() != shownValues_
        && platform::Dialogs::messageBox(QStringLiteral("Se perderán los criterios escritos. ¿Desea cerrar la consulta "
                                                        "sin aplicarlos?"),
                                         QString(), platform::DialogIcon::Question,
                                         platform::DialogButton::Yes | platform::DialogButton::No)
            != platform::ModalResult::Yes)
        return;
    reject();
}

void TKQBE::FormKeyPress()
{
    closeWithOk();
}

// The common path of Enter and both accept buttons. FormClose may show messages and refuse, and
// the dialog then stays open.
void TKQBE::closeWithOk()
{
    if (FormClose())
        accept();
}

// Decides whether the dialog may be accepted. It first looks for a criterion that is refused, then
// applies the rule that a filter is required, and last asks about a query without conditions. The
// order means the user hears about a mistyped row before any general question.
bool TKQBE::FormClose()
{
    const std::vector<TArCampos> filas = criteriaRows();
    // Nothing built with these options leaves the method, so how the text would begin does not
    // matter here.
    const qbe::CriteriaOptions options = criteriaOptions(false, filas);
    for (std::size_t index = 0; index < filas.size(); ++index) {
        const QString refusal = qbe::criterionRefusal(filas[index], options);
        if (refusal.isEmpty())
            continue;
        // The first refused row is selected before the message appears, so the user returns to the
        // cell to correct. Index 0 is grid row 1.
        StringGrid1->SelectCell(1, static_cast<int>(index) + 1);
        platform::Dialogs::messageBox(refusal, QString(), platform::DialogIcon::Warning, platform::DialogButton::Ok);
        return false;
    }
    // In this mode both outcomes return from here, and the question about all records below is not
    // reached.
    if (restrictToFilters_) {
        QString joined;
        for (const TArCampos& fila : filas)
            joined += fila.lStValoCampo;
        if (!joined.isEmpty())
            return true;
        platform::Dialogs::messageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                      platform::DialogIcon::Warning, platform::DialogButton::Ok);
        return false;
    }
    // SpdBttnAceptarClick clears this flag when a status box or a filter group is checked, because
    // such a query is already narrowed without any criterion in the main grid.
    if (!askBeforeAll_)
        return true;
    // Asked whenever no row would write a condition, whatever the rows show: a placeholder,
    // blanks, format letters or a criterion that the criteria text leaves out.
    return !qbe::criteriaText(filas, {}, options).isEmpty()
        || platform::Dialogs::messageBox(QStringLiteral("Consulta Todos los Registros ?"), QString(),
                                         platform::DialogIcon::Question,
                                         platform::DialogButton::Yes | platform::DialogButton::No)
        == platform::ModalResult::Yes;
}

// The order must match statusLetters one for one: loading and collecting the boxes pair them by
// position, so swapping two entries here would swap their letters.
std::array<QCheckBox*, 5> TKQBE::statusBoxes() const
{
    return {CBIndActiA, CBIndActiI, CBIndActiP, CBIndActiJ, CBIndActiB};
}

bool TKQBE::anyStatusChecked() const
{
    const std::array<QCheckBox*, 5> boxes = statusBoxes();
    return std::any_of(boxes.begin(), boxes.end(), [](const QCheckBox* box) { return box->isChecked(); });
}

void TKQBE::SpdBttnAceptarClick()
{
    // The flag is set again by FboGn_LlamarQBE at the next call, so the answer counts for this run
    // of the dialog only.
    if (CBAdicContr->isChecked() || CBAdicEmple->isChecked() || anyStatusChecked())
        askBeforeAll_ = false;
    closeWithOk();
}

// ---------------------------------------------------------------------------------
// Criteria, operators and dates.

std::vector<TArCampos> TKQBE::criteriaRows() const
{
    // Reads the main grid back into field records. This is the reverse of the filling in
    // EjecutarQBE and uses the same column numbers. A row without a stored numeric flag counts as
    // not numeric, as happens before the first call has filled numericRows_.
    std::vector<TArCampos> filas;
    for (int row = 1; row < StringGrid1->RowCount(); ++row)
        filas.push_back({.lStNombCampo = StringGrid1->Cells(3, row),
                         .lStDescCampo = StringGrid1->Cells(0, row),
                         .lStTipoCampo = StringGrid1->Cells(2, row),
                         .lStValoCampo = StringGrid1->Cells(1, row),
                         .numeric = static_cast<std::size_t>(row - 1) < numericRows_.size()
                             && numericRows_[static_cast<std::size_t>(row - 1)]});
    return filas;
}

// Finds the grid the keyboard is in. An open cell editor is a child of its grid and holds the
// focus itself, hence the test for ancestors. If the focus is elsewhere, the main grid is used.
qbe::StringGrid& TKQBE::GridActivo() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (qbe::StringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple}) {
        if (focus && (focus == grid || grid->isAncestorOf(focus)))
            return *grid;
    }
    return *StringGrid1;
}

// Picking from the combo box replaces the cell's text, whereas the context menu appends to it. It
// works on the main grid's current row, whatever has the focus.
void TKQBE::KsCmbCodigo1Change(int index)
{
    const int row = StringGrid1->Row();
    if (row >= 1 && index >= 0 && index < KsCmbCodigo1->Codigos().size())
        StringGrid1->SetCells(1, row, KsCmbCodigo1->Codigos().at(index));
}

void TKQBE::PruebaToken1Click(int index)
{
    qbe::StringGrid& grid = GridActivo();
    const int row = grid.Row();
    // An open editor follows its cell, caret at the end.
    if (row >= 1)
        grid.SetCells(1, row, grid.Cells(1, row) + KsCmbCodigo1->Codigos().at(index));
}

// Changes only the format used for dates picked from now on; placeholders already in the grid stay
// as they are. The mark for an access key is taken out because it could be part of an action's
// text but not of a format.
void TKQBE::SetupFechaQBEClick(const QString& caption)
{
    FStFormatoFecha = QString(caption).remove(u'&');
}

// On the expression column, appends the row's column name, which helps to write conditions that
// repeat it. On the type column of a date row, opens the calendar; the filter grids have only two
// columns, so this second case belongs to the main grid.
void TKQBE::StringGrid1DblClick(qbe::StringGrid& grid, int col, int row)
{
    if (col == 1)
        grid.SetCells(1, row, grid.Cells(1, row) + grid.Cells(3, row));
    else if (col == 2 && grid.Cells(2, row) == u"D")
        KsFchQBE->Click();
}

void TKQBE::KsFchQBEClick()
{
    const int row = StringGrid1->Row();
    // No valid date or no data row means there is nothing to write, and the cell stays unchanged.
    const QDate picked = KsFchQBE->chosenDate();
    if (!picked.isValid() || row < 1)
        return;
    // From the calendar itself: the text it wrote is in the session's format, which need
    // not read back (month names, no separator).
    const QString written = platform::formatDateTime(pickedDateFormat(), platform::fromQDate(picked));
    // An untouched placeholder counts as an empty cell, so the date replaces it instead of being
    // added behind it.
    QString criterion = StringGrid1->Cells(1, row).trimmed();
    if (criterion == FStFormatoSesion.trimmed())
        criterion.clear();
    // Alone in the cell the date stands without quotes. Behind existing text it is quoted and set
    // off by a blank: a cell with ">= " is trimmed to ">=" and becomes ">= '" plus the date and a
    // closing quote.
    StringGrid1->SetCells(1, row, criterion.isEmpty() ? written : criterion + QStringLiteral(" '") + written + u'\'');
}

void TKQBE::StringGrid1MouseMove(qbe::StringGrid& grid, int col, int row, QPoint globalPosition)
{
    if (col != 0) {
        grid.setToolTip(gridHint);
        return;
    }
    // The description may be wider than its column, so the whole text is shown, and at once rather
    // than after the usual tooltip delay.
    grid.setToolTip(grid.Cells(0, row));
    QToolTip::showText(globalPosition, grid.toolTip(), &grid);
}

void TKQBE::Edit1Change(const QString& text)
{
    const QString wanted = text.toLower();
    // An empty text is contained in every description and would make the selection jump to row 1
    // whenever the search is cleared.
    if (wanted.isEmpty())
        return;
    for (int row = 1; row < StringGrid1->RowCount(); ++row) {
        // Finds the first row whose description contains the text anywhere, without regard to
        // case. The row is selected and scrolled to the top; with no match the selection stays
        // where it was.
        if (StringGrid1->Cells(0, row).toLower().contains(wanted)) {
            StringGrid1->SelectCell(1, row);
            StringGrid1->SetTopRow(row);
            return;
        }
    }
}

// Empties the criteria, the status boxes and both filter groups. The ordering list and the saved
// queries are left alone.
void TKQBE::SpdBttnLimpiarClick()
{
    // Date rows go back to the session's placeholder, not to an empty cell, so they look as they
    // do when the dialog opens.
    for (int row = 1; row < StringGrid1->RowCount(); ++row)
        StringGrid1->SetCells(1, row, StringGrid1->Cells(2, row) == u"D" ? FStFormatoSesion : QString());
    for (QCheckBox* box : statusBoxes())
        box->setChecked(false);
    CBAdicContr->setChecked(false);
    CBAdicEmple->setChecked(false);
    // Unchecking clears a grid only if its box was checked before, since otherwise no signal is
    // sent; this loop does not depend on that.
    for (qbe::StringGrid* grid : {SGAdicContr, SGAdicEmple}) {
        for (int row = 1; row < grid->RowCount(); ++row)
            grid->SetCells(1, row, QString());
    }
}

// Switches a filter grid on or off. Switching off also blanks its expressions, so values typed
// there do not come back when the box is checked again.
void TKQBE::filterBoxClick(qbe::StringGrid& grid, bool checked)
{
    grid.SetBackground(checked ? palette().color(QPalette::ToolTipBase) : palette().color(QPalette::Button));
    grid.setEnabled(checked);
    if (checked) {
        grid.SelectCell(1, 1);
        return;
    }
    for (int row = 1; row < grid.RowCount(); ++row)
        grid.SetCells(1, row, QString());
}

// ---------------------------------------------------------------------------------
// The ordering list.

QStringList TKQBE::orderingEntries() const
{
    // The order of the list is the priority of the ordering, first entry first, and it is kept as
    // it goes into the criteria text and the saved queries.
    QStringList entries;
    for (int index = 0; index < ListBoxO->count(); ++index)
        entries << ListBoxO->item(index)->text();
    return entries;
}

void TKQBE::SpdBtnCriterioClick()
{
    const int row = StringGrid1->Row();
    if (row < 1)
        return;
    // Compared by the whole column name: the suite's first-8-characters test took
    // A.NOM_EMPL for a new column every time and COD_EMPL for COD_EMPLX.
    const QString column = StringGrid1->Cells(3, row);
    for (const QString& entry : orderingEntries()) {
        if (orderingColumn(entry) == column)
            return;
    }
    // The entry carries its direction in its text: row COD_EMPL with Desc checked adds "COD_EMPL -
    // DESC". No other record of the direction exists.
    ListBoxO->addItem(column + (orderDirection_->checkedId() == 1 ? descending : ascending));
}

// With an entry selected, rewrites its suffix. Without one, the buttons only set the direction
// that the next added column will get.
void TKQBE::RdGrpOrdenClick()
{
    QListWidgetItem* entry = ListBoxO->currentItem();
    if (entry && entry->isSelected())
        entry->setText(orderingColumn(entry->text()) + (orderDirection_->checkedId() == 1 ? descending : ascending));
}

void TKQBE::SpbArribaClick()
{
    const int index = ListBoxO->currentRow();
    // Covers both no current entry, which gives -1, and the first entry, which cannot rise
    // further.
    if (index < 1)
        return;
    QListWidgetItem* entry = ListBoxO->item(index);
    QListWidgetItem* above = ListBoxO->item(index - 1);
    // Two neighbours change places by exchanging their texts, which is enough because an ordering
    // entry holds nothing else. The first text is kept aside before it is overwritten.
    const QString text = entry->text();
    entry->setText(above->text());
    above->setText(text);
    ListBoxO->setCurrentRow(index);
    ListBoxO->setFocus();
}

void TKQBE::SpbAbajoClick()
{
    const int index = ListBoxO->currentRow();
    // Stops without a current entry and on the last one; with 3 entries, index 2 returns here and
    // index 1 is exchanged with 2.
    if (index < 0 || index >= ListBoxO->count() - 1)
        return;
    QListWidgetItem* entry = ListBoxO->item(index);
    QListWidgetItem* below = ListBoxO->item(index + 1);
    const QString text = entry->text();
    entry->setText(below->text());
    below->setText(text);
}

void TKQBE::SpdBttnBorradoClick()
{
    const int index = ListBoxO->currentRow();
    // takeItem removes the entry from the list and passes its ownership to the caller, so it has
    // to be deleted here.
    if (index >= 0)
        delete ListBoxO->takeItem(index);
}

// ---------------------------------------------------------------------------------
// Saved queries. Counts are plain integers: the suite's 8-bit loops stopped listing at
// 255 files and saving at 255 rows or ordering entries; here every one is listed and kept.

int TKQBE::ImageIndex(const QListWidgetItem& item)
{
    return item.data(imageRole).toInt();
}

// Number and icon are always set together, so ImageIndex reports what the list shows.
void TKQBE::setImage(QListWidgetItem& item, int image) const
{
    item.setData(imageRole, image);
    item.setIcon(ImageList1.at(static_cast<std::size_t>(image)));
}

void TKQBE::addSavedQuery(const QString& name)
{
    // Creating the item with the list as parent also appends it.
    auto* item = new QListWidgetItem(name, LstVwConsulta);
    // List items are not editable by default, and without this flag the rename could not open its
    // editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The file keeps the name trimmed while the caption keeps what was typed.
    item->setData(fileNameRole, name);
    setImage(*item, 0);
}

// Reloads the list from the store at each call, so queries saved in the meantime appear. The count
// it sets is what SpdBttnNuevaClick builds the next name from.
void TKQBE::SetupConsultas()
{
    LstVwConsulta->clear();
    const QStringList names = qbe::SavedQueries(FNameOwner).names();
    for (const QString& name : names)
        addSavedQuery(name);
    FConsultas = static_cast<int>(names.size());
}

void TKQBE::GuardarExpresion(const QString& pStFileName)
{
    qbe::SavedQueries(FNameOwner).saveCriteria(pStFileName, criteriaRows());
}

void TKQBE::GuardarOrdenamiento(const QString& pStFileName)
{
    qbe::SavedQueries(FNameOwner).saveOrdering(pStFileName, orderingEntries());
}

void TKQBE::VisualizaConsulta(const QString& pStFileName)
{
    ListBoxO->clear();
    const std::vector<TArCampos> filas = criteriaRows();
    // The rows are passed along so that the answer is aligned with the grid: criterion n belongs
    // to field n, and at() relies on there being one for each row.
    const qbe::LoadedQuery query =
        qbe::SavedQueries(FNameOwner).load(pStFileName, filas, FStFormatoSesion, pickedDateFormat());
    for (std::size_t index = 0; index < filas.size(); ++index) {
        const QString& criterion = query.criteria.at(static_cast<qsizetype>(index));
        // A date row with nothing saved shows its placeholder, as after "Limpiar".
        StringGrid1->SetCells(1, static_cast<int>(index) + 1,
                              criterion.isEmpty() && filas[index].lStTipoCampo == u"D" ? FStFormatoSesion : criterion);
    }
    ListBoxO->addItems(query.ordering);
}

bool TKQBE::BorraConsulta(const QString& pStFileName)
{
    return qbe::SavedQueries(FNameOwner).remove(pStFileName);
}

void TKQBE::SpdBttnNuevaClick()
{
    // The number is raised before the name is asked for, so with three saved queries the store is
    // given 4.
    ++FConsultas;
    const qbe::SavedQueries store(FNameOwner);
    // The folder has to exist before the two saves that follow.
    store.createFolder();
    const QString name = store.newName(FConsultas);
    addSavedQuery(name);
    // A new query stores what is in the grid and the ordering list at this moment; the dialog's
    // contents do not change.
    GuardarExpresion(name);
    GuardarOrdenamiento(name);
}

// Marks the clicked query as current and loads it, which replaces the criteria and the ordering on
// screen. All marks are cleared first, so only one item carries picture 1.
void TKQBE::LstVwConsultaClick()
{
    if (LstVwConsulta->count() == 0)
        return;
    for (int index = 0; index < LstVwConsulta->count(); ++index)
        setImage(*LstVwConsulta->item(index), 0);
    if (QListWidgetItem* current = LstVwConsulta->currentItem()) {
        setImage(*current, 1);
        VisualizaConsulta(current->data(fileNameRole).toString());
    }
}

void TKQBE::SpdBttnAnteriorClick(int step)
{
    // Read before the focus arrives: a list given the focus makes its first item current.
    const QListWidgetItem* current = LstVwConsulta->currentItem();
    LstVwConsulta->setFocus();
    int target = 0;
    if (current) {
        // The ends do not wrap: from the first query, step -1 gives -1 and nothing is loaded. With
        // no current query, either arrow starts at the first.
        target = LstVwConsulta->row(current) + step;
        if (target < 0 || target >= LstVwConsulta->count())
            return;
    } else if (LstVwConsulta->count() == 0) {
        return;
    }
    LstVwConsulta->setCurrentRow(target);
    LstVwConsultaClick();
}

void TKQBE::SpdBttnBorraConsultaClick()
{
    QListWidgetItem* current = LstVwConsulta->currentItem();
    // The item leaves the list only if the store reports that the query was removed, so list and
    // store stay in agreement. Deleting the item takes it out of the list.
    if (current && BorraConsulta(current->data(fileNameRole).toString())) {
        --FConsultas;
        delete current;
    }
}

void TKQBE::Renombrar1Click()
{
    // Only opens the editor. The new name arrives later through the delegate in
    // LstVwConsultaEdited.
    if (QListWidgetItem* current = LstVwConsulta->currentItem())
        LstVwConsulta->editItem(current);
}

void TKQBE::LstVwConsultaEdited(QListWidgetItem& item, const QString& S)
{
    // The delegate did not write to the model, so the caption is set here.
    item.setText(S);
    for (int index = 0; index < LstVwConsulta->count(); ++index)
        setImage(*LstVwConsulta->item(index), 0);
    // The old stored name is read before the next line replaces it; in the other order the store
    // would be asked to rename the new name to itself.
    qbe::SavedQueries(FNameOwner).rename(item.data(fileNameRole).toString(), S);
    item.setData(fileNameRole, S.trimmed());
}
