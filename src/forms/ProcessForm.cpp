// The suite's unit UGnProce (TFrmFormaProcesos): the ancestor of the process windows.
#include "forms/ProcessForm.h"

#include "controls/CodeComboBox.h"
#include "controls/DateEdit.h"
#include "controls/Navigator.h"
#include "controls/StripedGrid.h"
#include "forms/DataExport.h"
#include "forms/HelpViewer.h"
#include "forms/SequenceNumbers.h"
#include "forms/SingleInstance.h"
#include "forms/LibrariesDialog.h"
#include "forms/DigiflagsDialog.h"
#include "forms/AboutBox.h"
#include "forms/StartupProtocol.h"
#include "platform/app/GuardedConnect.h"
#include "session/Session.h"
#include "notes/NotesButton.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/ini/IniFile.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/paths/SuitePaths.h"
#include "platform/report/ReportEngine.h"
#include "platform/sysinfo/SystemInfo.h"
#include "qbe/QbeButton.h"
#include "resources/SuiteResources.h"

#include "VLuError/VLuError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

using platform::Application;
using platform::DialogIcon;
using platform::Dialogs;
using platform::Variant;

namespace {

// The header row is fixed at this height, and together with kLogoWidth it is the box a company's
// picture is scaled into, so changing either number resizes the logo as well.
constexpr int kHeaderHeight = 63;
constexpr int kLogoWidth = 185;
constexpr int kButtonSize = 28;
// What the host's frame keeps of its size for itself.
constexpr int kFrameHeight = 18;
constexpr int kFrameWidth = 2;
// The path is written as the suite knows it on Windows. It goes through resolveSuitePath before
// the file is looked for, so it must not be opened as it stands.
const char* const kHelpIndex = "c:\\Varsel\\Version\\help.ini";

// The host's frame size less the border, worked out wide enough for any number the host
// sends; above what the toolkit can hold it is the toolkit's largest size, which is no
// limit either.
int limitOrNone(int frame, int border)
{
    // A frame of 500 with a border of 18 gives a limit of 482. A frame of 0, a negative one or one
    // no larger than the border gives QWIDGETSIZE_MAX, so a host that sends no size sets no limit.
    // The 64-bit subtraction keeps the lowest int from wrapping round into a large positive limit.
    const qint64 limit = qint64{frame} - border;
    return limit > 0 && limit < QWIDGETSIZE_MAX ? static_cast<int>(limit) : QWIDGETSIZE_MAX;
}

// The toolkit's colour value (0x00BBGGRR) as a Qt colour.
QColor toQColor(TColor colour)
{
    // Red sits in the lowest byte, the reverse of the usual 0xRRGGBB. 0x06FFFF therefore gives red
    // 255, green 255 and blue 6, a yellow, and 0xFF0000 is blue.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// A width of 0 leaves the panel's width to the layout; a positive one fixes it.
QLabel* statusPanel(QWidget* parent, const char* name, int width)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // A label does not paint its own background by itself. Without this, the Window colours that
    // setStatusColour and the engine panel put into the palettes would not show.
    panel->setAutoFillBackground(true);
    if (width > 0)
        panel->setFixedWidth(width);
    return panel;
}

QPushButton* frameButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    return button;
}

// Every process window of the suite starts with the same hints on its navigators.
const QStringList& navigatorHints()
{
    // Built at the first call and then handed out by reference, so the navigators of every form
    // are given the same list.
    static const QStringList hints = {
        QStringLiteral("Primer Registro"), QStringLiteral("Anterior"),        QStringLiteral("Siguiente"),
        QStringLiteral("Último Registro"), QStringLiteral("Insertar"),        QStringLiteral("Borrar"),
        QStringLiteral("Editar"),          QStringLiteral("Aplicar"),         QStringLiteral("Cancelar"),
        QStringLiteral("Refrescar"),       QStringLiteral("Aplicar Cambios"), QStringLiteral("Cancelar Cambios"),
    };
    return hints;
}

// The letter that tells the error library what kind of failure it shows: G when there is no
// exception, R for exhausted resources, D for the database, C for a conversion and X for the rest.
// The stored exception has to be rethrown because its type can only be told apart by catching it.
QChar errorKind(const std::exception_ptr& error)
{
    if (!error)
        return u'G';
    try {
        std::rethrow_exception(error);
    } catch (const platform::EOutOfResources&) {
        return u'R';
    } catch (const platform::EDatabaseError&) {
        return u'D';
    } catch (const platform::EConvertError&) {
        return u'C';
    } catch (...) {
        return u'X';
    }
}

// The forms started and not yet destroyed, oldest first. The application's hint and
// exception events have one handler each: the newest of these forms holds them, and when
// it goes the one before it takes them back.
std::vector<QPointer<TFrmFormaProcesos>>& hookedForms()
{
    // The list does not own the forms. A pointer turns null when its form is destroyed, and
    // hookNewest drops such entries before it picks a form.
    static std::vector<QPointer<TFrmFormaProcesos>> forms;
    return forms;
}

void resetScreenCursor()
{
    // Override cursors form a stack and one restore takes off one of them. The loop empties the
    // stack, so waits begun inside one another leave no hourglass behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QPixmap suiteLogo()
{
    return resources::suitePicture(QStringLiteral("VarseL"), QSize(kLogoWidth, kHeaderHeight));
}

} // namespace

// True when the text contains the name of at least one field of the dataset, in upper or lower
// case. With a field COD_EMPR, "and cod_empr = 1" gives true and " AND 1=1" gives false. Blank
// criteria, or a dataset without fields, give false. FormCreate uses the answer to decide whether
// the launch criteria are applied.
bool criteriaNameAField(const QString& criteria, const platform::ClientDataSet& dataSet)
{
    const QString text = criteria.trimmed().toUpper();
    if (text.isEmpty())
        return false;
    for (const platform::Field* field : dataSet.fields()) {
        if (text.contains(field->fieldName().toUpper()))
            return true;
    }
    return false;
}

// Builds the window without contacting the server; connection, login and data wait for the first
// show, when the constructors of descendants have run too. buildFrame comes before
// GnProceFormCreate, which adds an entry to the menu made there.
TFrmFormaProcesos::TFrmFormaProcesos(QWidget* parent)
    : TFrmCliAncestro(parent)
{
    setObjectName(QStringLiteral("FrmFormaProcesos"));
    setWindowFlag(Qt::FramelessWindowHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(674, 477);
    buildFrame();
    Application::instance().followHintsIn(this);
    GnProceFormCreate();
    addShortcuts();
}

// The order matters. The application's handlers hold a plain pointer to the newest form, so they
// are handed over while this one is still whole. The component list goes last but explicitly: it
// owns the extra menu entry, which leaves its menu while that menu still exists.
TFrmFormaProcesos::~TFrmFormaProcesos()
{
    // FormDestroy.
    unhook();
    // FormClose has normally given the share back already. A second release changes nothing for
    // this form, and a form destroyed without having been closed gives its share back here.
    releaseDigiflags();
    componentes_.reset();
}

// Creates the menu, the header, the work area, the status bar, the datasets and the connections
// between them. Nothing is opened here. Qt's parents own the objects, so the members are plain
// pointers that hold until the form is destroyed.
void TFrmFormaProcesos::buildFrame()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    MnMnuPrincipal = new QMenuBar(this);
    MnMnuPrincipal->setObjectName(QStringLiteral("MnMnuPrincipal"));
    ExportarDatos = MnMnuPrincipal->addMenu(QStringLiteral("E&xportar Datos"));
    Texto1 = ExportarDatos->addAction(QStringLiteral("&Texto"));
    Texto1->setObjectName(QStringLiteral("Texto1"));
    XML1 = ExportarDatos->addAction(QStringLiteral("&XML"));
    XML1->setObjectName(QStringLiteral("XML1"));
    MnuParametros = MnMnuPrincipal->addMenu(QStringLiteral("&Parámetros"));
    MnuParametros->setObjectName(QStringLiteral("MnuParametros"));
    MnuIGnDigif = MnuParametros->addAction(QStringLiteral("Digi&Flags"));
    MnuIGnDigif->setObjectName(QStringLiteral("MnuIGnDigif"));
    // An entry without text at the end of the menu bar. FormCreate writes the engine, database,
    // server and protocol of the session into it once the login has answered.
    Vacio01 = MnMnuPrincipal->addAction(QString());
    Vacio01->setObjectName(QStringLiteral("Vacio01"));
    outer->setMenuBar(MnMnuPrincipal);

    // Everything but the menu lives in one frame, so that the modal guard can disable the
    // controls without disabling the dialogs the form owns.
    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("Marco"));
    outer->addWidget(frame_);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    GridPanel1 = new QWidget(frame_);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setFixedHeight(kHeaderHeight);
    auto* header = new QHBoxLayout(GridPanel1);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    PnlMenu = new QWidget(GridPanel1);
    PnlMenu->setObjectName(QStringLiteral("PnlMenu"));
    auto* menuRow = new QHBoxLayout(PnlMenu);
    menuRow->setContentsMargins(6, 6, 6, 6);
    cmbEmpresa = new TKsCmbCodigo(PnlMenu);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setFixedWidth(441);
    QFont bold = cmbEmpresa->font();
    bold.setBold(true);
    cmbEmpresa->setFont(bold);
    QPalette info = cmbEmpresa->palette();
    // The same palette role colours the status bar when the user works outside the launch company,
    // so the company box and that warning look alike.
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Button, info.color(QPalette::ToolTipBase));
    cmbEmpresa->setPalette(info);
    menuRow->addWidget(cmbEmpresa);
    NotasVarsel = new TKNotas(PnlMenu);
    NotasVarsel->setObjectName(QStringLiteral("NotasVarsel"));
    NotasVarsel->setToolTip(QStringLiteral("Notas Varsel"));
    menuRow->addWidget(NotasVarsel);
    menuRow->addStretch();
    header->addWidget(PnlMenu, 1);
    PnlVarseL = new QWidget(GridPanel1);
    PnlVarseL->setObjectName(QStringLiteral("PnlVarseL"));
    PnlVarseL->setFixedWidth(kLogoWidth);
    auto* logoBox = new QHBoxLayout(PnlVarseL);
    logoBox->setContentsMargins(0, 0, 0, 0);
    ImgVarseL = new QLabel(PnlVarseL);
    ImgVarseL->setObjectName(QStringLiteral("ImgVarseL"));
    ImgVarseL->setToolTip(QStringLiteral("Acerca de VarseL"));
    ImgVarseL->setScaledContents(true);
    ImgVarseL->setPixmap(suiteLogo());
    logoBox->addWidget(ImgVarseL);
    header->addWidget(PnlVarseL);
    column->addWidget(GridPanel1);

    PnlFrmPrncpal = new QWidget(frame_);
    PnlFrmPrncpal->setObjectName(QStringLiteral("PnlFrmPrncpal"));
    auto* mainBox = new QVBoxLayout(PnlFrmPrncpal);
    mainBox->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QWidget(PnlFrmPrncpal);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* workBox = new QVBoxLayout(Panel2);
    workBox->setContentsMargins(0, 0, 0, 0);
    workBox->setSpacing(0);
    ScBFrm = new QScrollArea(Panel2);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::NoFrame);
    ScBFrm->setWidgetResizable(true);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it
    // and, being resizable, stretches it to the visible room.
    ScBFrmArea = new QWidget;
    ScBFrmArea->setObjectName(QStringLiteral("ScBFrmArea"));
    ScBFrm->setWidget(ScBFrmArea);
    workBox->addWidget(ScBFrm, 1);
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(12);
    workBox->addWidget(ProgressBar1);
    mainBox->addWidget(Panel2);
    column->addWidget(PnlFrmPrncpal, 1);

    // The panel lies in the scrolled area without a layout to place it. FormResize centres it
    // across the form and keeps its height on the page, so a descendant may move it up or down.
    PnlOkCancel = new QWidget(ScBFrmArea);
    PnlOkCancel->setObjectName(QStringLiteral("PnlOkCancel"));
    PnlOkCancel->setFixedSize(238, 43);
    auto* buttons = new QHBoxLayout(PnlOkCancel);
    buttons->setContentsMargins(4, 4, 4, 4);
    BitBtnAcepta = frameButton(PnlOkCancel, "BitBtnAcepta", QStringLiteral("&Aceptar"), QStringLiteral("Aceptar proceso"));
    BitBtnAcepta->setDefault(true);
    buttons->addWidget(BitBtnAcepta);
    KSDBQbe1 = new TKSDBQbe(this);
    // It becomes a child of the button panel, which is where runVisibleSelection looks for the
    // selection button that F5 should press.
    KSDBQbe1->setParent(PnlOkCancel);
    KSDBQbe1->setObjectName(QStringLiteral("KSDBQbe1"));
    KSDBQbe1->setText(QStringLiteral("&Selección"));
    KSDBQbe1->setToolTip(QStringLiteral("Selección y ordenamientos"));
    KSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KSDBQbe1->setFixedSize(110, kButtonSize);
    KSDBQbe1->SetPermiteFiltro(false);
    buttons->addWidget(KSDBQbe1);
    BitBtnCancela = frameButton(PnlOkCancel, "BitBtnCancela", QStringLiteral("&Cancelar"), QString());
    // Cancel and Help stay hidden and out of the button row, but their clicks are connected below
    // like those of the visible buttons.
    BitBtnCancela->hide();
    BitBtnAyuda = frameButton(PnlOkCancel, "BitBtnAyuda", QStringLiteral("Ay&uda"), QString());
    BitBtnAyuda->hide();

    PnlStatus = new QWidget(frame_);
    PnlStatus->setObjectName(QStringLiteral("PnlStatus"));
    auto* status = new QHBoxLayout(PnlStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    // The hints' panel is 266 wide at the drawn size; a wider window shares its extra
    // width between the hints (a third) and the company's name (two thirds).
    PD = statusPanel(PnlStatus, "PD", 0);
    PD->setMinimumWidth(266);
    // With an ignored width the text has no say in the panel's size. Otherwise a long hint would
    // push the other panels aside each time the mouse crossed a control.
    PD->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont italic = PD->font();
    italic.setItalic(true);
    PD->setFont(italic);
    PD->setText(textoEstadoInicial());
    status->addWidget(PD, 1);
    pnlEmpresa = statusPanel(PnlStatus, "pnlEmpresa", 0);
    auto* companyBox = new QHBoxLayout(pnlEmpresa);
    companyBox->setContentsMargins(3, 0, 3, 0);
    dbtEmpresa = new QLabel(pnlEmpresa);
    dbtEmpresa->setObjectName(QStringLiteral("dbtEmpresa"));
    // A long name is cut at the panel's edge rather than widening the status bar.
    dbtEmpresa->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    companyBox->addWidget(dbtEmpresa);
    status->addWidget(pnlEmpresa, 2);
    // The user's and the program's panels are as wide as what they show: the company's
    // name takes the rest of the width.
    pnlUsuario = statusPanel(PnlStatus, "pnlUsuario", 0);
    status->addWidget(pnlUsuario);
    pnlPrograma = statusPanel(PnlStatus, "pnlPrograma", 0);
    status->addWidget(pnlPrograma);
    // This narrow panel carries no text; its background alone tells the database engine, or that
    // tracing is on.
    PnlMotor = statusPanel(PnlStatus, "PnlMotor", 11);
    status->addWidget(PnlMotor);
    column->addWidget(PnlStatus);

    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    // A scratch dataset whose query is written anew for each use. The digiflags and the sequence
    // numbers share it, so whoever uses it should leave it closed for the next.
    CdsTemporal = new SClientDataSet(this);
    CdsTemporal->setObjectName(QStringLiteral("CdsTemporal"));
    CdsTemporal->setProviderName(QStringLiteral("DtsPTemporal"));
    QryGnUempr = new SClientDataSet(this);
    QryGnUempr->setObjectName(QStringLiteral("QryGnUempr"));
    QryGnUempr->setProviderName(QStringLiteral("DtsPGnUempr"));
    QryGnUempr->SetSQL({QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA")});
    QryGnUempr->paramByName(QStringLiteral("P_COD_USUA")).setType(platform::ParamType::String);
    CdsGnEmpre = new SClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->setProviderName(QStringLiteral("DtsGnEmpre"));
    CdsGnEmpre->SetSQL({QStringLiteral(
        "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR")});
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR")).setType(platform::ParamType::SmallInt);
    using platform::FieldType;
    // The declared fields match the columns of the SELECT above in name and order, so a change to
    // one belongs in the other as well.
    CdsGnEmpre->addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
    CdsGnEmpre->addField(QStringLiteral("INI_EMPR"), FieldType::String, 10);
    CdsGnEmpre->addField(QStringLiteral("NOM_EMPR"), FieldType::String, 80);
    CdsGnEmpre->addField(QStringLiteral("BMP_REPO"), FieldType::Blob);
    CdsGnEmpre->addField(QStringLiteral("NIT_EMPR"), FieldType::Float);
    CdsGnEmpre->addField(QStringLiteral("PAI_EMPR"), FieldType::SmallInt);
    DtsFrm = new SDataSource(this);
    DtsFrm->setObjectName(QStringLiteral("DtsFrm"));
    PBJustOne1 = new TPBJustOne(this);

    // The status bar's company name and the header's logo follow the current company's row.
    CdsGnEmpre->afterOpen = [this](platform::ClientDataSet& companies) {
        // Runs at each opening of the company's row. cmbEmpresaChange closes and reopens the
        // dataset, and that alone refreshes the name, the host's property and the logo.
        dbtEmpresa->setText(companies.fieldByName(QStringLiteral("NOM_EMPR")).asString().trimmed());
        // The host names the company in its title from this property.
        setProperty("empresa", dbtEmpresa->text());
        EstablecerLogoCompania();
    };
    // Only the name is cleared. The logo stays until the next opening replaces it.
    CdsGnEmpre->afterClose = [this](platform::ClientDataSet&) { dbtEmpresa->clear(); };

    auto& application = Application::instance();
    platform::connectGuarded(BitBtnCancela, &QPushButton::clicked, this, [this] { close(); });
    platform::connectGuarded(MnuIGnDigif, &QAction::triggered, this, [this] { MnuIGnDigifClick(); });
    platform::connectGuarded(BitBtnAyuda, &QPushButton::clicked, this, [this] { BitBtnAyudaClick(); });
    platform::connectGuarded(Texto1, &QAction::triggered, this, [this] { Texto1Click(); });
    platform::connectGuarded(XML1, &QAction::triggered, this, [this] { XML1Click(); });
    // The notes button reports its click through a callback, not a signal, so this handler is
    // assigned and a later assignment would replace it.
    NotasVarsel->OnClick = [this] { NotasVarselClick(); };
    platform::connectGuarded(cmbEmpresa, &QComboBox::activated, this, [this] { cmbEmpresaChange(); });
    platform::connectGuarded(&application, &Application::modalBegin, this, [this] { ApplicationEventsModalBegin(); });
    platform::connectGuarded(&application, &Application::modalEnd, this, [this] { ApplicationEventsModalEnd(); });
    // These three belong to the frame itself and are watched from the start. Notes buttons,
    // navigators and further selection buttons are added by prepareComponents at the first show.
    for (QWidget* control : {static_cast<QWidget*>(BitBtnAcepta), static_cast<QWidget*>(KSDBQbe1),
                             static_cast<QWidget*>(ImgVarseL)})
        watchMouse(control);
}

// The keys users of desktop programs expect: F1 the help of the control they are in, F5
// the selection of the process; Enter in the last field before Accept is Accept.
void TFrmFormaProcesos::addShortcuts()
{
    Application::instance().addHelpKey(this);
    auto* selection = new QShortcut(QKeySequence(Qt::Key_F5), this);
    selection->setObjectName(QStringLiteral("AtajoSeleccion"));
    // F5 acts only while the focus is in this form or one of its children, so another process form
    // in the same host window does not answer it.
    selection->setContext(Qt::WidgetWithChildrenShortcut);
    platform::connectGuarded(selection, &QShortcut::activated, this, [this] { runVisibleSelection(); });
}

// The selection button the process shows (a descendant may show another than KSDBQbe1),
// as if clicked: nothing when it is hidden or the permissions disabled it.
void TFrmFormaProcesos::runVisibleSelection()
{
    // The first button that is both visible and enabled is pressed and the search ends there, so
    // one key press starts at most one selection.
    for (TKSDBQbe* button : PnlOkCancel->findChildren<TKSDBQbe*>())
        if (button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
}

// Walks the Tab order from control, passing over whatever is hidden, disabled or not reachable by
// Tab, and looks at the first stop. With the fields A and B followed by Accept, B gives true and A
// gives false; with B disabled, A gives true. The chain is a ring, so the walk also ends on coming
// back to control. No control, a control of another form, or an Accept button that cannot be used
// gives false.
bool TFrmFormaProcesos::acceptsAfter(const QWidget* control) const
{
    if (!control || !isAncestorOf(control) || !BitBtnAcepta->isVisible() || !BitBtnAcepta->isEnabled())
        return false;
    // The next control the Tab key reaches.
    for (const QWidget* next = control->nextInFocusChain(); next && next != control; next = next->nextInFocusChain())
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && isAncestorOf(next))
            return next == BitBtnAcepta;
    return false;
}

void TFrmFormaProcesos::keyPressEvent(QKeyEvent* event)
{
    // Reached only by a key the focused control left alone (a line edit, a check box).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The click replaces the normal handling of the key, hence the return. Enter pressed with
    // Shift or Ctrl, or in a field that is not the last before Accept, goes on to the base class.
    if (enter && event->modifiers() == Qt::NoModifier && acceptsAfter(QApplication::focusWidget())) {
        BitBtnAcepta->click();
        return;
    }
    TFrmCliAncestro::keyPressEvent(event);
}

void TFrmFormaProcesos::GnProceFormCreate()
{
    // The list owns components made in code that have no Qt parent. It must exist before the first
    // Add, and the destructor empties it.
    componentes_ = std::make_unique<TKListComponents>();
    auto entry = std::make_unique<QAction>(QStringLiteral("Librerías Vinculadas"));
    entry->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
    // The entry passes on a function that makes the dialog, not a dialog, so the list of libraries
    // costs nothing until the user asks for it.
    platform::connectGuarded(entry.get(), &QAction::triggered, this, [this] {
        ShowDependInfo([](QWidget* owner) { return std::make_unique<TDlgDependInfo>(owner); });
    });
    // The menu refers to the action without owning it. It is added before the move below, after
    // which entry is empty.
    MnuParametros->addAction(entry.get());
    componentes_->Add(std::move(entry));
}

// Takes the height first and the width second. A host frame of 600 by 800 gives the form at most
// 582 by 798. The limits have to be set before fillParent, which cuts the parent's size down to
// them.
void TFrmFormaProcesos::CambiarTamano(int height, int width)
{
    setMaximumHeight(limitOrNone(height, kFrameHeight));
    setMaximumWidth(limitOrNone(width, kFrameWidth));
    fillParent();
}

// Changes the height limit alone; a width limit set earlier by CambiarTamano stays in force.
void TFrmFormaProcesos::CambiarAltura(int height)
{
    setMaximumHeight(limitOrNone(height, kFrameHeight));
    fillParent();
}

// Hands on the failure that showEvent kept, because an exception must not leave a Qt event
// handler. After a startup that raised nothing it does nothing. The failure is not cleared, so
// another call throws it again.
void TFrmFormaProcesos::rethrowStartupFailure() const
{
    if (startupFailure_)
        std::rethrow_exception(startupFailure_);
}

QString TFrmFormaProcesos::textoEstadoInicial()
{
    return QStringLiteral("VarseL - Recursos Humanos y Nómina");
}

void TFrmFormaProcesos::watchMouse(QWidget* control)
{
    // Qt keeps a filter once per object, so watching a control twice does not report the mouse
    // twice. The property is what eventFilter uses to tell watched controls from the parent
    // widget, which has the same filter.
    control->installEventFilter(this);
    control->setProperty("kpslistaMouseWatched", true);
}

// Brings the controls to the suite's common size and look, those added by descendants included,
// which is why it runs at the first show and not in the constructor.
void TFrmFormaProcesos::prepareComponents()
{
    const QSize glyphSize(kButtonSize, kButtonSize);
    for (QObject* component : findChildren<QObject*>()) {
        if (auto* notes = qobject_cast<TKNotas*>(component)) {
            // Only the header's notes button gets its picture here; the others keep theirs and
            // share the size and the mouse hints.
            if (notes->objectName() == QStringLiteral("NotasVarsel"))
                notes->SetGlyph(QStringLiteral("NOTAS"));
            notes->setFixedSize(glyphSize);
            watchMouse(notes);
        } else if (auto* datePicker = qobject_cast<TKsFecha*>(component)) {
            datePicker->setFixedSize(glyphSize);
        } else if (auto* selection = qobject_cast<TKSDBQbe*>(component); selection && selection != KSDBQbe1) {
            selection->setFixedSize(glyphSize);
            watchMouse(selection);
        } else if (auto* navigator = qobject_cast<TKNavegador*>(component)) {
            navigator->setFixedHeight(kButtonSize);
            // Hints that a descendant gave its navigator are kept; the common ones fill in only
            // where there are none.
            if (navigator->Hints().isEmpty())
                navigator->SetHints(navigatorHints());
            for (int button = 0; button < TKNavegador::ButtonCount; ++button)
                watchMouse(navigator->Buttons(static_cast<TKNavegador::TNavigateBtn>(button)));
        }
    }
}

// The startup, run once at the first show. It reads the launch data, takes the application's
// events, connects, logs in, checks the permissions, loads the companies, applies the current one
// with the launch criteria and last fills the status bar. Each stage uses what the one before left
// in the session. When login, permissions or companies fail, it returns at once and the later
// stages do not run.
void TFrmFormaProcesos::FormCreate()
{
    auto& application = Application::instance();
    application.setTitle(NotasVarsel->TituloForma());
    shareDigiflags();
    readWorkstationAddress();
    KSDBQbe1->SetFlat(false);
    prepareComponents();

    StartupProtocol startup(*DCOMCnction, NotasVarsel->TituloForma());
    StartupProtocol::readLaunch();
    // The launch criteria are applied only when they name a field of the selection's dataset.
    // Without a dataset the flag keeps its value, and aplicarCriterioInicial then checks for the
    // dataset again.
    if (KSDBQbe1->Dataset())
        gBoAplicaCriterio = criteriaNameAField(gStCriterio, *KSDBQbe1->Dataset());
    if (!gStCodUsua.isEmpty()) {
        pnlUsuario->setText(gStUsuarioRed + u':' + gStCodUsua);
        NotasVarsel->SetUsuario(gStCodUsua);
    }

    // The form joins the list before the server is contacted, so hints and help already go to it
    // during the login.
    hookedForms().emplace_back(this);
    hookNewest();

    startup.connect();
    // Every dataset of the form reads through the form's connection.
    for (platform::ClientDataSet* dataSet : findChildren<platform::ClientDataSet*>()) {
        // A dataset that was given a server of its own keeps it. The loop follows connect because
        // it passes on the connection's server.
        if (!dataSet->remoteServer())
            dataSet->setRemoteServer(DCOMCnction->appServer());
    }
    // Hooks registered before this point are dropped, so a descendant has to add its own after
    // this startup step.
    ListaBeforePost.clear();
    gStMaquina = platform::computerName(static_cast<int>(gWrTamano));
    if (!startup.logIn())
        return;
    const LoginResponse& response = startup.response();

    application.setTitle(NotasVarsel->TituloForma());
    if (!PgnVerificarPermisos())
        return;

    // The notes buttons need their server, user and form name before ExistenNotas is asked further
    // down. The tooltip uses the title set just above.
    for (TKNotas* notes : findChildren<TKNotas*>()) {
        notes->SetServidor(DCOMCnction);
        notes->SetUsuario(gStCodUsua);
        notes->SetForma(objectName());
        notes->setToolTip(QStringLiteral("Notas ") + application.title());
    }

    if (!startup.loadCompanies())
        return;
    // The list has to be filled before cmbEmpresaChange runs, since that reads the current entry
    // to learn the company.
    CargarEmpresas(startup.companyCodes(), startup.companyNames(), startup.launchCompany());
    // Every selection button of the form asks its dates in the session's format.
    for (TKSDBQbe* selection : findChildren<TKSDBQbe*>())
        selection->SetFormatoFecha(response.formatoFecha);

    KSDBQbe1->Inicializar(false);
    // The combo box signals only a choice made by the user, not an index set by the program, so
    // the first company is applied by a direct call. The launch criteria come after it because the
    // company change opens the selection with no rows.
    cmbEmpresaChange();
    aplicarCriterioInicial();

    application.registerCursor(kHelpCursor, resources::suiteCursor(QStringLiteral("AYUDA")));
    resetScreenCursor();
    pnlPrograma->setText(gStPrograma);
    NotasVarsel->SetGlyph(NotasVarsel->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));

    // The login's answer is copied into the session, where the about box later finds the server's
    // version and date. The trace flag is needed a few lines below, for the engine's colour.
    gStSvrVersion = response.versionServidor;
    gStSvrDate = response.fechaServidor;
    gInDatoLogin12 = response.datoLogin12;
    gSmCantHilos = response.cantidadHilos;
    gBoTraza = response.traza;

    Vacio01->setText(connectionCaption(response, gStProtocolo));
    gStServidorBD = response.servidorBD;
    gStBaseDatos = response.baseDatos;
    const TColor motor = engineColour(response.motor, gBoTraza);
    // An engine without a colour of its own leaves the panel as it was drawn.
    if (motor != clNone) {
        QPalette palette = PnlMotor->palette();
        palette.setColor(QPalette::Window, toQColor(motor));
        PnlMotor->setPalette(palette);
    }
}

// A refusal is told to the user and asks the application to quit. The false result makes
// FormCreate stop before it loads any company.
bool TFrmFormaProcesos::PgnVerificarPermisos()
{
    if (StartupProtocol::readPermissions()) {
        PEjePerm();
        return true;
    }
    Dialogs::showMessage(QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"));
    Application::instance().requestQuit();
    return false;
}

// The second permission decides. "N" forbids running the process; "S" allows it when the first
// permission is "S" or "N". Any other pair, such as "S" with an empty first one, leaves the flag
// and both buttons as they were.
void TFrmFormaProcesos::PEjePerm()
{
    if (gStPermiso2 == QStringLiteral("N"))
        executionAllowed_ = false;
    else if (gStPermiso2 == QStringLiteral("S")
             && (gStPermiso1 == QStringLiteral("S") || gStPermiso1 == QStringLiteral("N")))
        executionAllowed_ = true;
    else
        return;
    // Disabling the buttons closes the keyboard ways too: acceptsAfter and runVisibleSelection
    // both test whether their button is enabled.
    BitBtnAcepta->setEnabled(executionAllowed_);
    KSDBQbe1->setEnabled(executionAllowed_);
}

// The two lists run in parallel: the name at position 3 belongs to the code at position 3, and
// cmbEmpresaChange relies on that. A current of -1 selects nothing, which cmbEmpresaChange treats
// as a company the user may not enter.
void TFrmFormaProcesos::CargarEmpresas(const QStringList& codes, const QStringList& names, int current)
{
    cmbEmpresa->clear();
    cmbEmpresa->Codigos() = codes;
    cmbEmpresa->addItems(names);
    cmbEmpresa->setCurrentIndex(current);
}

void TFrmFormaProcesos::cmbEmpresaChange()
{
    auto& application = Application::instance();
    const int selected = cmbEmpresa->currentIndex();
    // The index is checked against the codes because it is a code that is read with it. It is -1
    // when no entry is selected.
    if (selected < 0 || selected >= cmbEmpresa->Codigos().size()) {
        Dialogs::messageDlg(QStringLiteral("Usuario No tiene permiso de acceso a ésta empresa!!!"), DialogIcon::Error,
                            platform::DialogButton::Ok);
        application.requestQuit();
    } else {
        gStCodEmpr = cmbEmpresa->Codigos()[selected];
    }
    const int company = platform::strToInt(gStCodEmpr);
    application.setTag(company);

    // The server method takes one argument, an array whose single element is the company number.
    // It is called before the queries below, so the server already knows the company when they
    // run.
    std::vector<Variant> arguments{Variant(platform::VariantArray::of({Variant(static_cast<qint32>(company))}))};
    DCOMCnction->appServer()->invoke(QStringLiteral("AsignaEmpresa"), arguments);

    KSDBQbe1->FCodEmpr = QString::number(company);
    // The condition is true for no row, so the selection's dataset opens empty and waits for the
    // user's criteria. The company code is set first because the button writes the company clause
    // into the query itself.
    KSDBQbe1->Kquery(QStringLiteral(" And  1=0"));

    CdsGnEmpre->close();
    // The parameter is a 16-bit number like the COD_EMPR field, so company numbers must stay
    // within 32767. The dataset is closed around the change because a new value takes effect at
    // the next opening.
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR")).setValue(Variant(static_cast<qint16>(company)));
    CdsGnEmpre->open();

    // Working outside the launch company is marked in the status bar.
    setStatusColour(gStEmprInicial == gStCodEmpr ? QPalette::Button : QPalette::ToolTipBase);
    cargarDigiflags();
}

// The colour comes from the application's palette, not the panel's own, so returning to the launch
// company brings the normal colour back. PnlMotor is left out because its colour tells the engine.
void TFrmFormaProcesos::setStatusColour(QPalette::ColorRole role)
{
    for (QLabel* panel : {PD, pnlUsuario, pnlPrograma, pnlEmpresa}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(role));
        panel->setPalette(palette);
    }
}

// The forms of a session share one list of switches. The first form makes it and later ones join;
// a form that already has its share keeps it, so it counts once among the holders.
void TFrmFormaProcesos::shareDigiflags()
{
    if (digiflags_)
        return;
    if (!gLstDigiflags)
        gLstDigiflags = std::make_shared<QStringList>();
    digiflags_ = gLstDigiflags;
}

// The form's share must go before the count is read. With two forms open, the first release leaves
// the session and the other form, a count of 2, and the list stays; the second leaves 1 and the
// list is dropped.
void TFrmFormaProcesos::releaseDigiflags()
{
    digiflags_.reset();
    // Nobody but the session itself holds the list any more.
    if (gLstDigiflags.use_count() == 1)
        gLstDigiflags.reset();
}

void TFrmFormaProcesos::cargarDigiflags()
{
    // A form closed and shown again takes its share back.
    shareDigiflags();
    // Emptied in place, not replaced, because other forms may hold the same list and should see
    // the new contents.
    digiflags_->clear();
    CdsTemporal->close();
    CdsTemporal->SQL().clear();
    CdsTemporal->SQL().append(QStringLiteral("SELECT COD_VARI FROM GN_DDIGI"));
    // Both sides are trimmed and in upper case, the column here and the program's name below, so
    // padding or case in the table does not hide a switch. The codes are stored the same way: "
    // abc " becomes "ABC".
    CdsTemporal->SQL().append(QStringLiteral("WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"));
    try {
        CdsTemporal->paramByName(QStringLiteral("P_COD_PROG")).setType(platform::ParamType::String);
        CdsTemporal->paramByName(QStringLiteral("P_COD_PROG")).setValue(Variant(gStPrograma.trimmed().toUpper()));
        CdsTemporal->open();
        for (CdsTemporal->first(); !CdsTemporal->eof(); CdsTemporal->next())
            digiflags_->append(CdsTemporal->fieldByName(QStringLiteral("COD_VARI")).asString().trimmed().toUpper());
    } catch (...) {
        // The scratch dataset is left closed and without a query before the error goes on, as
        // after a successful run, so its next user does not start from a half-read result.
        CdsTemporal->close();
        CdsTemporal->SQL().clear();
        throw;
    }
    CdsTemporal->close();
    CdsTemporal->SQL().clear();
}

void TFrmFormaProcesos::aplicarCriterioInicial()
{
    if (!gBoAplicaCriterio || !KSDBQbe1->Dataset())
        return;
    // On the base text, not on the text of the empty opening: appended there, the launch
    // criteria would follow its "1=0" and never give a row (or a second WHERE). The
    // selection button writes the company clause itself, WHERE or AND by its tag. The
    // criteria come trimmed from the split and begin with their AND: without a blank they
    // would run into the company code ("= 1AND").
    KSDBQbe1->Kquery(QStringLiteral(" ") + gStCriterio);
    // The criteria serve once. A later change of company opens the selection empty again. The flag
    // falls only after the query, so criteria whose query failed are still pending.
    gBoAplicaCriterio = false;
}

// For MSSQL with database NOM on server SRV the text begins "    Motor :MSSQL  Base: NOM
// Servidor: SRV". For ORA the database name is shown as the server and the place after "Base:" is
// left blank.
QString TFrmFormaProcesos::connectionCaption(const LoginResponse& response, const QString& protocol)
{
    QString caption = QStringLiteral("    Motor :") + response.motor;
    if (response.motor != QStringLiteral("ORA"))
        caption += QStringLiteral("  Base: ") + response.baseDatos + QStringLiteral("  Servidor: ") + response.servidorBD;
    else
        caption += QStringLiteral("  Base:              ") + QStringLiteral("  Servidor: ") + response.baseDatos;
    return caption + QStringLiteral("     Protocolo: ") + protocol;
}

// The values are in the toolkit's blue-green-red order: yellow for tracing, red for ORA, blue for
// MSSQL, green for PG. Tracing is tested first and so hides the engine's colour.
TColor TFrmFormaProcesos::engineColour(const QString& engine, bool trace)
{
    if (trace)
        return 0x06FFFF;
    if (engine == QStringLiteral("ORA"))
        return 0x0000FF;
    if (engine == QStringLiteral("MSSQL"))
        return 0xFF0000;
    if (engine == QStringLiteral("PG"))
        return 0x008000;
    return clNone;
}

// Called when the application's hint changes, for the newest form only. An empty hint brings back
// the resting text, so the panel does not go blank.
void TFrmFormaProcesos::MostrarAyuda()
{
    const QString hint = Application::instance().hint();
    PD->setText(hint.isEmpty() ? restingStatusText() : hint);
}

void TFrmFormaProcesos::ObjectMouseEnter(QWidget* control)
{
    // A control whose tooltip is empty or only blanks leaves the text that is there.
    if (!control->toolTip().trimmed().isEmpty())
        PD->setText(control->toolTip());
}

void TFrmFormaProcesos::ObjectMouseLeave()
{
    Application::instance().processMessages();
    PD->setText(restingStatusText());
}

// A note set on the application takes precedence over the suite's standing text, so it comes back
// after each hint until it is cleared.
QString TFrmFormaProcesos::restingStatusText()
{
    const QString note = Application::instance().statusNote();
    return note.isEmpty() ? textoEstadoInicial() : note;
}

void TFrmFormaProcesos::BitBtnAyudaClick()
{
    auto& application = Application::instance();
    // The main form's help context is used when there is one, otherwise this form's.
    showHelpFor(application.mainForm() ? application.mainForm() : this);
}

void TFrmFormaProcesos::showHelpFor(const QWidget* control)
{
    // The module is the second and third characters of the program's name, in upper case:
    // "SNmPrueba" gives "NM". It is the key looked up in the index file.
    const QString module = gStPrograma.mid(1, 2).toUpper();
    // Named as it is on this computer: the suite's Windows name would send whoever looks
    // for the file to a drive that is not there.
    const QString index = platform::resolveSuitePath(QString::fromLatin1(kHelpIndex));
    if (!QFileInfo::exists(index)) {
        Dialogs::messageDlg(QStringLiteral("Archivo %1\rNo Existe en el Disco Duro!!").arg(index),
                            DialogIcon::Information, platform::DialogButton::Ok);
        resetScreenCursor();
        return;
    }
    // A missing section, a missing key and an empty value all come back as the empty default, so
    // one message covers the three.
    const QString helpFile = platform::IniFile(index).readString(QStringLiteral("AYUDAS"), module, QString());
    if (helpFile.isEmpty()) {
        Dialogs::messageDlg(QStringLiteral("No Existe Seccion en Archivo %1\rPara Modulo ").arg(index) + module,
                            DialogIcon::Information, platform::DialogButton::Ok);
        resetScreenCursor();
        return;
    }
    // The application keeps the name as the index file has it; only the path given to the viewer
    // is resolved for this computer.
    Application::instance().setHelpFile(helpFile);
    // Over the window asking, a modal dialog (the query, the notes) included.
    QWidget* modal = QApplication::activeModalWidget();
    showHelp(modal ? modal : this, platform::resolveSuitePath(helpFile), helpContextOf(control));
}

int TFrmFormaProcesos::ExecRemoteFunction(const QString& FunctionName, const platform::Variant& pDataIn,
                                          platform::Variant& pDataOut, QString& pStError)
{
    // Passes the call to the overload that takes a connection, with the form's own one. The result
    // and both output arguments come back unchanged.
    return ExecRemoteFunction(DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}

void TFrmFormaProcesos::EstablecerLogoCompania()
{
    QPixmap picture;
    if (CdsGnEmpre->active() && !CdsGnEmpre->isEmpty())
        picture.loadFromData(CdsGnEmpre->fieldByName(QStringLiteral("BMP_REPO")).asBytes());
    // The picture is still null when there is no company row, when its column is empty or when Qt
    // cannot read the data. In each case the suite's logo fills the box.
    if (picture.isNull()) {
        ImgVarseL->setScaledContents(true);
        ImgVarseL->setPixmap(suiteLogo());
        return;
    }
    // A company's picture keeps its proportions inside the logo box.
    ImgVarseL->setScaledContents(false);
    // Stretching has to be off, or the label would distort the scaled picture. One of 400 by 100
    // becomes 185 by 46 and is centred in the height of 63.
    ImgVarseL->setAlignment(Qt::AlignCenter);
    ImgVarseL->setPixmap(picture.scaled(QSize(kLogoWidth, kHeaderHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Brings the task window to the front, out of its minimised state if need be. Without one it does
// nothing.
void TFrmFormaProcesos::MostrarAdmonTareas()
{
    if (!gHAdmonTareas)
        return;
    gHAdmonTareas->showNormal();
    gHAdmonTareas->raise();
    gHAdmonTareas->activateWindow();
}

void TFrmFormaProcesos::MnuIGnDigifClick()
{
    // The list is gone after FormClose and empty for a program without switches; either way there
    // is nothing to ask the server for.
    if (!digiflags_ || digiflags_->isEmpty())
        return;
    TDlgDigiflags dialog(this, *digiflags_, DCOMCnction);
    Dialogs::exec(dialog);
}

void TFrmFormaProcesos::ImgVarseLClick()
{
    TFrmGnAcerc about(this);
    about.PGn_Acercade(NotasVarsel->TituloForma(), gStPrograma, gStSvrVersion, gStSvrDate, gStVersionCliente,
                       gStFechaCliente);
    Dialogs::exec(about);
    resetScreenCursor();
}

void TFrmFormaProcesos::AppException(const std::exception_ptr& error)
{
    // The destructor clears the waiting cursor on each way out of this method, the exceptions
    // thrown below included.
    struct CursorReset {
        ~CursorReset() { resetScreenCursor(); }
    } cursorReset;
    if (error) {
        // Out of resources is a kind of out of memory that the error library shows.
        try {
            std::rethrow_exception(error);
        } catch (const platform::EOutOfResources&) {
        } catch (const platform::EOutOfMemory&) {
            // Memory exhaustion goes back to the caller instead of into the error library, which
            // would need memory to show it. The resources case is caught first because it would
            // match this clause too.
            throw;
        } catch (...) {
        }
    }
    // Loaded at the first error and then kept for the session. The global is set only after a
    // successful load, so after a failure the next error tries again.
    if (!gHVLuError) {
        auto library = std::make_unique<platform::SuiteLibrary>(QStringLiteral("VLuError.dll"));
        if (!library->load())
            throw platform::Exception(QStringLiteral("No se ha sido posible cargar la librería de Errores: VLuError.dll."));
        gHVLuError = std::move(library);
    }
    const auto show = reinterpret_cast<decltype(&PGnMostrarError)>(gHVLuError->symbol("PGnMostrarError"));
    if (!show)
        return;
    QString className;
    QString message;
    QString detail;
    if (error) {
        // The suite's own exceptions give class, message and detail. Standard ones have only a
        // message, in the local code page, and an exception of any other type gives just the
        // general class name.
        try {
            std::rethrow_exception(error);
        } catch (const platform::Exception& failure) {
            className = failure.className();
            message = failure.message();
            detail = failure.detail();
        } catch (const std::exception& failure) {
            className = QStringLiteral("Exception");
            message = QString::fromLocal8Bit(failure.what());
        } catch (...) {
            className = QStringLiteral("Exception");
        }
    }
    // The structure holds bare pointers into the three strings, so these must stay alive and
    // unchanged until show returns. Without an exception the library gets no structure, only the
    // kind G.
    const VLuErrorInfo info{className.utf16() ? reinterpret_cast<const char16_t*>(className.utf16()) : u"",
                            message.utf16() ? reinterpret_cast<const char16_t*>(message.utf16()) : u"",
                            detail.utf16() ? reinterpret_cast<const char16_t*>(detail.utf16()) : u""};
    const QString title = NotasVarsel->TituloForma();
    show(static_cast<uintptr_t>(winId()), reinterpret_cast<const char16_t*>(title.utf16()), errorKind(error).unicode(),
         error ? &info : nullptr, 0);
}

// Used in pairs by the modal events: off when a dialog begins, on when it ends. Embedded in a
// host, the window compared below is the host's, which the form's own grids share.
void TFrmFormaProcesos::enableFormGrids(bool enabled)
{
    frame_->setEnabled(enabled);
    // The grids of the form's own window only: a dialog the form owns keeps its grid
    // usable while it is the modal one.
    for (QAbstractItemView* grid : findChildren<QAbstractItemView*>())
        if (grid->window() == window())
            grid->setEnabled(enabled);
}

void TFrmFormaProcesos::ApplicationEventsModalBegin()
{
    enableFormGrids(false);
    // Lets the disabled look be painted before the dialog takes over.
    Application::instance().processMessages();
}

void TFrmFormaProcesos::ApplicationEventsModalEnd()
{
    enableFormGrids(true);
    // The mouse left the control that showed its hint for the dialog, and no leave came:
    // the hint would stay up long after the dialog closed.
    auto& application = Application::instance();
    // Done only when no dialog is left open. The panel's text is set here as well because the
    // application's hint handler serves the newest form, which need not be this one.
    if (application.modalLevel() == 0) {
        application.setHint(QString());
        PD->setText(restingStatusText());
    }
    application.processMessages();
}

// Gives each report the same preview handler, in place of one it had. The pointers are used
// unchecked, so the list must not hold a null one.
void TFrmFormaProcesos::DwAsignarRptPreview(const std::vector<platform::report::ReportEngine*>& reports)
{
    for (platform::report::ReportEngine* report : reports)
        report->onPreview = [](QDialog& preview) { DwRptPreview(preview); };
}

void TFrmFormaProcesos::DwRptPreview(QDialog& preview)
{
    const Qt::WindowStates state = preview.windowState(); // new flags would lose the maximised state
    // Qt hides a window whose flags change while it is visible, so this belongs before the preview
    // is shown.
    preview.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint);
    preview.setWindowState(state);
    preview.setWindowTitle(Application::instance().title());
}

void TFrmFormaProcesos::NotasVarselClick()
{
    // The user may have added the first note or removed the last, so the picture is chosen afresh
    // after each click.
    NotasVarsel->SetGlyph(NotasVarsel->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
}

// Runs the handler registered for this dataset. The first matching entry ends the search even if
// its handler is empty, so a second entry for the same dataset has no effect. A dataset without an
// entry is posted with nothing extra.
void TFrmFormaProcesos::BeforePostMaestro(platform::ClientDataSet& dataSet)
{
    for (const BeforePostHook& hook : ListaBeforePost) {
        if (hook.dataSet == &dataSet) {
            if (hook.handler)
                hook.handler(dataSet);
            return;
        }
    }
}

void TFrmFormaProcesos::FormClose()
{
    try {
        std::vector<Variant> arguments{Variant(gStPrograma)};
        // A form whose startup failed may have no connection. It then closes without trying to
        // reach the server.
        if (DCOMCnction->connected())
            DCOMCnction->appServer()->invoke(QStringLiteral("ActualizarSalidas"), arguments);
    } catch (...) {
        // Leaving must not fail because the server could not record it.
    }
    releaseDigiflags();
}

// Gives the application's hint, exception and help events to the newest form still alive, or
// clears them when there is none. The handlers keep a plain pointer, which is why the destructor
// must call unhook.
void TFrmFormaProcesos::hookNewest()
{
    auto& forms = hookedForms();
    std::erase_if(forms, [](const QPointer<TFrmFormaProcesos>& form) { return form.isNull(); });
    auto& application = Application::instance();
    if (forms.empty()) {
        application.setOnHint({});
        application.setOnException({});
        application.setOnHelp({});
        return;
    }
    TFrmFormaProcesos* newest = forms.back().data();
    application.setOnHint([newest] { newest->MostrarAyuda(); });
    application.setOnException([newest](const std::exception_ptr& error) { newest->AppException(error); });
    application.setOnHelp([newest](QWidget* control) { newest->showHelpFor(control); });
}

void TFrmFormaProcesos::unhook()
{
    auto& forms = hookedForms();
    // Found out before the form leaves the list, as it cannot be seen afterwards. With the forms
    // A, B and C, the end of C gives the events to B, while the end of A changes nothing.
    const bool wasNewest = !forms.empty() && forms.back() == this;
    std::erase(forms, this);
    if (wasNewest)
        hookNewest();
}

void TFrmFormaProcesos::FormResize()
{
    // At the drawn width of 674 the panel of 238 is placed at 218.
    PnlOkCancel->move(static_cast<int>(std::lround((width() - PnlOkCancel->width()) / 2.0)), PnlOkCancel->y());
}

void TFrmFormaProcesos::showEvent(QShowEvent* event)
{
    TFrmCliAncestro::showEvent(event);
    if (started_)
        return;
    // Set before the startup because its messages can show the form again meanwhile. It also means
    // a startup that failed is not repeated at the next show.
    started_ = true;
    try {
        FormCreate();
    } catch (...) {
        // Kept for rethrowStartupFailure, as Qt does not carry exceptions out of an event handler.
        startupFailure_ = std::current_exception();
    }
}

void TFrmFormaProcesos::closeEvent(QCloseEvent* event)
{
    // Runs before the base class deals with the closing, while the connection can still record the
    // exit.
    FormClose();
    TFrmCliAncestro::closeEvent(event);
}

void TFrmFormaProcesos::resizeEvent(QResizeEvent* event)
{
    TFrmCliAncestro::resizeEvent(event);
    FormResize();
}

// Embedded, the form fills its parent, within the limits the host set.
bool TFrmFormaProcesos::event(QEvent* event)
{
    // At this moment parentWidget() is still the old parent, the last chance to take the filter
    // off it. ParentChange comes when the new one is in place.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = TFrmCliAncestro::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        fillParent();
    }
    return handled;
}

// Serves three purposes with one filter: following the parent's size, showing hints for the
// watched controls, and making the logo clickable. The events are observed, not consumed, so the
// controls still get them unless the base class decides otherwise.
bool TFrmFormaProcesos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fillParent();
    if (auto* control = qobject_cast<QWidget*>(watched); control && control->property("kpslistaMouseWatched").toBool()) {
        if (event->type() == QEvent::Enter)
            ObjectMouseEnter(control);
        else if (event->type() == QEvent::Leave)
            ObjectMouseLeave();
    }
    // The logo is a label and has no click signal, so the release of the left button stands for
    // one.
    if (watched == ImgVarseL && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Application::instance().guarded([this] { ImgVarseLClick(); });
    return TFrmCliAncestro::eventFilter(watched, event);
}

void TFrmFormaProcesos::fillParent()
{
    // In a parent of 1000 by 700 with limits of 798 by 582 the form becomes 798 by 582, at the top
    // left corner. Without a parent its size is left alone.
    if (QWidget* parent = parentWidget())
        setGeometry(QRect(QPoint(0, 0), parent->size().boundedTo(maximumSize())));
}

// ---------------------------------------------------------------------------------
// Sequence numbers and the export, which live in classes of their own.

qint32 TFrmFormaProcesos::Leer_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha)
{
    // This and the two methods below work on the form's scratch dataset and connection through a
    // helper that lives for the one call, so they must not run while CdsTemporal is being read.
    return SequenceNumbers(*CdsTemporal, *DCOMCnction).read(Empresa, Documento, Fecha);
}

qint32 TFrmFormaProcesos::Actualizar_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha)
{
    return SequenceNumbers(*CdsTemporal, *DCOMCnction).advance(Empresa, Documento, Fecha);
}

qint32 TFrmFormaProcesos::Tomar_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha)
{
    return SequenceNumbers(*CdsTemporal, *DCOMCnction).take(Empresa, Documento, Fecha);
}

bool TFrmFormaProcesos::CampoExportable(const platform::Field& field)
{
    return DataExport::exportable(field);
}

platform::ClientDataSet* TFrmFormaProcesos::DatosExportados() const
{
    // The result may be null when no dataset is attached. DataExport takes that and refuses when
    // it comes to writing.
    return DtsFrm->dataSet();
}

void TFrmFormaProcesos::ExportarArchivo(int Tipo, const QString& Archivo)
{
    // Type 2 is XML and any other number is text, matching the values of DataExport::Kind that the
    // two menu handlers pass.
    DataExport(DatosExportados()).write(Tipo == 2 ? DataExport::Kind::Xml : DataExport::Kind::Text, Archivo);
}

void TFrmFormaProcesos::Texto1Click()
{
    // A cancelled dialog gives no name, and nothing is written.
    if (const std::optional<QString> file = DataExport::askFile(DataExport::Kind::Text))
        ExportarArchivo(static_cast<int>(DataExport::Kind::Text), *file);
}

void TFrmFormaProcesos::XML1Click()
{
    if (const std::optional<QString> file = DataExport::askFile(DataExport::Kind::Xml))
        ExportarArchivo(static_cast<int>(DataExport::Kind::Xml), *file);
}
