/*
 * Builds and runs the notes dialog and answers whether notes exist. The public calls bind the
 * datasets to the connection's server and keep the keys of user, form, field and value; three of
 * them then open QryGnNotas with a statement of their own and run the dialog modally, while
 * PExistenNotas just counts. Once the dialog is open, dataset events drive the work: scrolling
 * reloads the links and attachments of the current note, and posting checks and numbers it before
 * it is saved and perhaps mailed. Those handlers share their state through TFrmNotas::Private.
 */
#include "notes/NotesForm.h"

#include "controls/Glyphs.h"
#include "controls/DataCodeComboBox.h"
#include "controls/DateEdit.h"
#include "controls/Navigator.h"
#include "controls/StripedGrid.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDataSource.h"
#include "notes/NoteAttachments.h"
#include "notes/NoteControls.h"
#include "notes/NoteMail.h"
#include "notes/NotePrinting.h"
#include "notes/NotesQueries.h"
#include "platform/format/LetterCase.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/GuardedConnect.h"
#include "platform/app/HelpContexts.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "resources/SuiteResources.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using platform::ClientDataSet;
using platform::DataSetState;
using platform::Field;
using platform::ParamType;
using platform::Variant;

namespace {

const QString kSinServidor = QStringLiteral("Las notas necesitan la conexión con el servidor de aplicaciones.");
const QString kSinFechaAlerta = QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!");
const QString kSinPrioridad = QStringLiteral("No Existe Prioridad de Alerta!!");
const QString kSinTema = QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!");
const QString kEliminar = QStringLiteral("Desea Eliminar el Registro?");
const QString kEliminarArchivos =
    QStringLiteral("La nota seleccionada contiene archivos asociados que serán eliminados.\r\nDesea continuar?");
const QString kSinNota = QStringLiteral("Guarde primero la nota a la que pertenece el archivo.");

// Call it after setCommandText: the parameter is looked up by name in the statement the dataset
// holds then.
void setText(ClientDataSet& dataSet, const char* name, const QString& value)
{
    platform::Parameter& parameter = dataSet.paramByName(QString::fromLatin1(name));
    parameter.setType(ParamType::String);
    parameter.setValue(Variant(value));
}

void setInteger(ClientDataSet& dataSet, const char* name, qint32 value)
{
    platform::Parameter& parameter = dataSet.paramByName(QString::fromLatin1(name));
    parameter.setType(ParamType::Integer);
    parameter.setValue(Variant(value));
}

// Takes a const dataset yet gives a field that can be written, which is what lets setField and
// setNow take a const reference.
Field& field(const ClientDataSet& dataSet, const char* name) { return dataSet.fieldByName(QString::fromLatin1(name)); }

void setField(const ClientDataSet& dataSet, const char* name, const QString& value) { field(dataSet, name).setAsString(value); }

// Writes whatever time it is given; callers pass either the local clock or serverDate().
void setNow(const ClientDataSet& dataSet, const char* name, double when) { field(dataSet, name).setAsDateTime(when); }

// The grid and page views read the same note; a field is shown in the grid when listed.
struct GridColumn {
    const char* name;
    const char* caption;
};
// The order here is the order of the grid's columns: wireNotes gives each field its position in
// this table, so TEM_NOTA gets 0 and DES_NOT5 gets 11. Fields not listed stay hidden.
constexpr GridColumn kNoteCaptions[] = {
    {"TEM_NOTA", "Tema Nota"},       {"ALE_NOTA", "Alerta"},         {"FEC_ALER", "Fecha Alerta"},
    {"CUM_ALER", "Cumplio Alerta"},  {"PRI_ALER", "Prioridad Alerta"}, {"COR_ALER", "Correo Alerta"},
    {"FEC_NOTA", "Fecha Nota"},      {"DES_NOT1", "Nota Uno"},       {"DES_NOT2", "Nota Dos"},
    {"DES_NOT3", "Nota Tres"},       {"DES_NOT4", "Nota Cuatro"},    {"DES_NOT5", "Nota Cinco"},
};

QToolButton* flatButton(QWidget* parent, const char* name, const QString& picture, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setIcon(controls::twoImageGlyph(picture, QSize(20, 20)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    return button;
}

// The dataset becomes a child of `parent`, which deletes it; the pointers kept in Private own
// nothing.
SClientDataSet* dataSet(QObject* parent, const char* name, const char* provider)
{
    auto* query = new SClientDataSet(parent);
    query->setObjectName(QString::fromLatin1(name));
    query->setProviderName(QString::fromLatin1(provider));
    return query;
}

} // namespace

struct TFrmNotas::Private {
    explicit Private(TFrmNotas& owner);

    void buildLayout();
    void buildAlertGroup(QWidget* page, QVBoxLayout* column);
    void wireNotes();
    void wireAttachments();

    void bindTo(SDCOMConnection* connection);
    void setStatusBar();
    void keepKeys(const QString& user, const QString& form, const QString& field, const QString& value);
    void openNotesList();
    void showModally();
    double serverDate() const;

    void alertRule(Field& alert);
    void alertClicked(bool checked);
    void beforePostNote();
    void mailSavedNote();
    void nextNumber();
    void deleteQuestions();
    void currentNoteChanged();
    void reloadAttachments();
    void linkNames(ClientDataSet& links);
    void reloadUsers();
    void addAttachmentFile();
    void openAttachment();
    void drawPriority(TDBCmbCodigoBox& list, int index, QPainter& canvas, const QRect& rect);

    TFrmNotas& form;
    QString FUsuario;
    QString FNombreForma;
    QString FNombreCampo;
    // Holds the value of the key field, not a topic as such. A new note takes it both as its first
    // topic and as CON_CAMP, the value it is filed under.
    QString FTemaCampo;
    QString FAliasName;
    QString FTituloForma;
    // Number of the note last shown or posted. Moving to a note that has no number yet leaves it
    // unchanged.
    int FRMT_NOTA = 0;
    // Set by a post or a deletion and cleared when the dialog is shown; PVerNota reports it to its
    // caller.
    bool gBoModificado = false;
    // A note marked "Correo" was posted: its mail leaves once the server has it.
    bool mailPending = false;

    SClientDataSet* QryGnNotas;
    SClientDataSet* QryExiste;
    // Scratch dataset shared by nextNumber and the mail's user lookups. Each use sets its own
    // statement and closes the dataset afterwards, so no result may be expected to last between
    // uses.
    SClientDataSet* QryTemporal;
    SClientDataSet* QryUsuarios;
    SClientDataSet* QryGnConot;
    SClientDataSet* QryValidar;
    SClientDataSet* QryGnNfile;
    // Serves serverDate as its way to the remote server.
    SClientDataSet* QryBiEmple;
    SDataSource* DtsGnNotas;
    SDataSource* DtsGnConot;
    SDataSource* DtsGnNfile;

    TKNavegador* NavNotas = nullptr;
    QToolButton* BtnVista = nullptr;
    QToolButton* BtnImprimir = nullptr;
    QLineEdit* EdtTema = nullptr;
    QStackedWidget* StkVistas = nullptr;
    TVarselDBgrid* GrdNotas = nullptr;
    QTabWidget* PgcNotas = nullptr;
    QComboBox* CmbUsuAlte = nullptr;
    QCheckBox* ChkAlertas = nullptr;
    QCheckBox* ChkCorreo = nullptr;
    QCheckBox* ChkCumplida = nullptr;
    QCheckBox* ChkMostrar = nullptr;
    QLineEdit* EdtFecAler = nullptr;
    TKsFecha* KsFecAler = nullptr;
    TDBCmbCodigoBox* CmbPrioridad = nullptr;
    TVarselDBgrid* GrdArchivos = nullptr;
    TKNavegador* NavArchivos = nullptr;
    QPushButton* BtnAbrir = nullptr;
    QToolButton* BtnArchivo = nullptr;
    QLabel* PnlUsuario = nullptr;
    QLabel* PnlEmpresa = nullptr;
    QLabel* PnlFecha = nullptr;
    // Kept because the user list is filled later than it is bound: reloadUsers resets this link
    // once the items are there.
    notes::FieldBinding* usuAlteBinding = nullptr;
};

// The order of the body matters. The sources get their datasets before buildLayout binds controls
// to them, and the help contexts come last because they need the finished widgets.
TFrmNotas::Private::Private(TFrmNotas& owner)
    : form(owner), QryGnNotas(dataSet(&owner, "QryGnNotas", "DtsPGnNotas")),
      QryExiste(dataSet(&owner, "QryExiste", "DtsPExiste")), QryTemporal(dataSet(&owner, "QryTemporal", "DtsPTemporal")),
      QryUsuarios(dataSet(&owner, "QryUsuarios", "DtsPGnUsuar")),
      QryGnConot(dataSet(&owner, "QryGnConot", "DtsPGnConot")), QryValidar(dataSet(&owner, "QryValidar", "DtsPTemporal")),
      QryGnNfile(dataSet(&owner, "QryGnNfile", "DtsPGnNfile")), QryBiEmple(dataSet(&owner, "QryBiEmple", "DtsPTemporal")),
      DtsGnNotas(new SDataSource(&owner)), DtsGnConot(new SDataSource(&owner)), DtsGnNfile(new SDataSource(&owner))
{
    DtsGnNotas->setObjectName(QStringLiteral("DtsGnNotas"));
    DtsGnNotas->setDataSet(QryGnNotas);
    DtsGnConot->setObjectName(QStringLiteral("DtsGnConot"));
    DtsGnConot->setDataSet(QryGnConot);
    DtsGnNfile->setObjectName(QStringLiteral("DtsGnNfile"));
    DtsGnNfile->setDataSet(QryGnNfile);
    QryGnNotas->SetSMainTable(QStringLiteral("GN_NOTAS"));
    QryGnNfile->SetSMainTable(QStringLiteral("GN_NFILE"));
    // Attachment changes are sent by the handlers in wireAttachments, which call applyUpdates
    // themselves after a post or a deletion.
    QryGnNfile->SetAutoApply(false);
    // A refused change is told to the user as it is; the note stays as he typed it.
    QryGnNotas->onReconcileError = SClientDataSet::VarselReconcileError;
    QryGnNfile->onReconcileError = SClientDataSet::VarselReconcileError;
    QryUsuarios->setCommandText(notes::usersSql());
    // Set once here; linkNames changes just the parameter from row to row.
    QryValidar->setCommandText(notes::employeeNameSql());

    QryGnConot->addField(QStringLiteral("ACT_USUA"), platform::FieldType::String, 8);
    QryGnConot->addField(QStringLiteral("ACT_HORA"), platform::FieldType::DateTime);
    QryGnConot->addField(QStringLiteral("ACT_ESTA"), platform::FieldType::String, 1);
    QryGnConot->addField(QStringLiteral("FOR_NOTA"), platform::FieldType::String, 20);
    QryGnConot->addField(QStringLiteral("RMT_NOTA"), platform::FieldType::Integer);
    QryGnConot->addField(QStringLiteral("COD_EMPR"), platform::FieldType::SmallInt);
    QryGnConot->addField(QStringLiteral("COD_EMPL"), platform::FieldType::Float).setDisplayLabel(QStringLiteral("Identificación"));
    // Not read from the links table: linkNames fills it in for each row from the employee code.
    QryGnConot->addField(QStringLiteral("DtfNmbEmpleado"), platform::FieldType::String, 50, platform::FieldKind::Calculated)
        .setDisplayLabel(QStringLiteral("Nombre Empleado"));
    QryGnConot->onCalcFields = [this](ClientDataSet& links) { linkNames(links); };

    buildLayout();
    wireNotes();
    wireAttachments();

    using platform::HelpContext;
    using platform::setHelpContext;
    setHelpContext(&form, HelpContext::Notes);
    // Found by the object names that buildLayout gives. Renaming the group or the page there
    // without changing it here would make findChild return null.
    setHelpContext(form.findChild<QWidget*>(QStringLiteral("GrpAlerta")), HelpContext::Alerts);
    setHelpContext(form.findChild<QWidget*>(QStringLiteral("TabArchivos")), HelpContext::Attachments);
    setHelpContext(ChkCorreo, HelpContext::NoteMail);
    setHelpContext(BtnImprimir, HelpContext::NotePrinting);
    platform::Application::instance().addHelpKey(&form);
}

// Creates the widgets and binds the editing controls to fields of DtsGnNotas. The bindings carry
// the values between controls and note, so there is no code elsewhere in the form that copies them
// one by one.
void TFrmNotas::Private::buildLayout()
{
    form.setObjectName(QStringLiteral("FrmNotas"));
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                        | Qt::WindowCloseButtonHint);
    form.setFixedSize(375, 466);
    form.setFont(QFont(QStringLiteral("Arial"), 8));
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(3);

    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(&form);
    picture->setObjectName(QStringLiteral("ImgNotas"));
    picture->setPixmap(resources::suitePicture(QStringLiteral("NOTASB"), QSize(25, 25)));
    auto* title = new QLabel(QStringLiteral("Notas"), &form);
    title->setObjectName(QStringLiteral("LblNotas"));
    title->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #000080;"));
    header->addWidget(picture);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);
    // The button row starts 40 pixels down, clear of the title.
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    NavNotas = new TKNavegador(&form);
    NavNotas->setObjectName(QStringLiteral("NavNotas"));
    NavNotas->SetVisibleButtons({TKNavegador::nbFirst, TKNavegador::nbPrior, TKNavegador::nbNext, TKNavegador::nbLast,
                                 TKNavegador::nbInsert, TKNavegador::nbDelete, TKNavegador::nbEdit,
                                 TKNavegador::nbPost, TKNavegador::nbCancel});
    // The navigator must not ask as well: deleteQuestions puts its own questions before a
    // deletion.
    NavNotas->SetConfirmDelete(false);
    NavNotas->SetFlat(true);
    NavNotas->setFixedSize(252, 28);
    NavNotas->SetDataSource(DtsGnNotas);
    BtnVista = flatButton(&form, "BtnVista", QStringLiteral("NotaVista"), QStringLiteral("Cambiar la vista"));
    BtnImprimir = flatButton(&form, "BtnImprimir", QStringLiteral("NotaImprimir"), QStringLiteral("Imprimir"));
    buttons->addWidget(NavNotas);
    buttons->addWidget(BtnVista);
    buttons->addWidget(BtnImprimir);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* topic = new QHBoxLayout;
    topic->addWidget(new QLabel(QStringLiteral("Tema"), &form));
    EdtTema = new QLineEdit(&form);
    EdtTema->setObjectName(QStringLiteral("EdtTema"));
    notes::bindLineEdit(*EdtTema, DtsGnNotas, QStringLiteral("TEM_NOTA"));
    topic->addWidget(EdtTema);
    layout->addLayout(topic);

    StkVistas = new QStackedWidget(&form);
    GrdNotas = new TVarselDBgrid(StkVistas);
    GrdNotas->setObjectName(QStringLiteral("GrdNotas"));
    GrdNotas->SetColor(QColor(255, 255, 225));
    GrdNotas->SetDataSource(DtsGnNotas);
    PgcNotas = new QTabWidget(StkVistas);
    PgcNotas->setObjectName(QStringLiteral("PgcNotas"));
    StkVistas->addWidget(GrdNotas);
    StkVistas->addWidget(PgcNotas);
    // The dialog opens on the page view; BtnVista switches between it and the grid.
    StkVistas->setCurrentWidget(PgcNotas);
    layout->addWidget(StkVistas, 1);

    // Page "Notas".
    auto* notesPage = new QWidget(PgcNotas);
    notesPage->setObjectName(QStringLiteral("TabNotas"));
    auto* column = new QVBoxLayout(notesPage);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    auto* typeRow = new QHBoxLayout;
    auto* type = new QGroupBox(QStringLiteral("  Tipo  "), notesPage);
    type->setObjectName(QStringLiteral("RgrTipo"));
    auto* typeLayout = new QHBoxLayout(type);
    auto* typeGroup = new QButtonGroup(type);
    for (const auto& [id, caption, name] : {std::tuple{0, "Genérica", "RbtGenerica"}, std::tuple{1, "Usuario", "RbtUsuario"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), type);
        radio->setObjectName(QString::fromLatin1(name));
        typeGroup->addButton(radio, id);
        typeLayout->addWidget(radio);
    }
    // The button ids match the places in this list: id 0, "Genérica", stands for "G" and id 1,
    // "Usuario", for "U". A new note starts with "U".
    notes::bindRadioGroup(*typeGroup, DtsGnNotas, QStringLiteral("TIP_ALER"), {QStringLiteral("G"), QStringLiteral("U")});
    typeRow->addWidget(type);
    auto* alternate = new QVBoxLayout;
    alternate->addWidget(new QLabel(QStringLiteral("Usuario Alterno"), notesPage));
    CmbUsuAlte = new QComboBox(notesPage);
    CmbUsuAlte->setObjectName(QStringLiteral("CmbUsuAlte"));
    // The entries show a name and a code, which need more room than the box has beside the type
    // group, so the drop-down list is made wider than the box.
    CmbUsuAlte->view()->setMinimumWidth(350);
    usuAlteBinding = &notes::bindCodeList(*CmbUsuAlte, DtsGnNotas, QStringLiteral("USU_ALTE"));
    alternate->addWidget(CmbUsuAlte);
    typeRow->addLayout(alternate, 1);
    column->addLayout(typeRow);

    auto* lines = new QGroupBox(QStringLiteral(" Notas "), notesPage);
    lines->setObjectName(QStringLiteral("GrpNotas"));
    auto* linesLayout = new QGridLayout(lines);
    linesLayout->setVerticalSpacing(1);
    for (int line = 1; line <= 5; ++line) {
        linesLayout->addWidget(new QLabel(QStringLiteral("%1:").arg(line), lines), line - 1, 0);
        auto* edit = new QLineEdit(lines);
        edit->setObjectName(QStringLiteral("EdtNota%1").arg(line));
        notes::bindLineEdit(*edit, DtsGnNotas, QStringLiteral("DES_NOT%1").arg(line));
        linesLayout->addWidget(edit, line - 1, 1);
    }
    column->addWidget(lines);
    buildAlertGroup(notesPage, column);
    PgcNotas->addTab(notesPage, QStringLiteral("Notas"));

    // Page "Texto".
    auto* memo = new QPlainTextEdit(PgcNotas);
    memo->setObjectName(QStringLiteral("MemLitNota"));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes::bindMemo(*memo, DtsGnNotas, QStringLiteral("LIT_NOTA"));
    PgcNotas->addTab(memo, QStringLiteral("Texto"));

    // Page "Archivos".
    auto* filesPage = new QWidget(PgcNotas);
    filesPage->setObjectName(QStringLiteral("TabArchivos"));
    auto* files = new QVBoxLayout(filesPage);
    files->setContentsMargins(4, 4, 4, 4);
    GrdArchivos = new TVarselDBgrid(filesPage);
    GrdArchivos->setObjectName(QStringLiteral("GrdArchivos"));
    GrdArchivos->SetOptions(GrdArchivos->Options() | TVarselDBgrid::dgEditing | TVarselDBgrid::dgAlwaysShowEditor);
    GrdArchivos->SetDataSource(DtsGnNfile);
    files->addWidget(GrdArchivos, 1);
    auto* fileButtons = new QHBoxLayout;
    NavArchivos = new TKNavegador(filesPage);
    NavArchivos->setObjectName(QStringLiteral("NavArchivos"));
    NavArchivos->SetVisibleButtons({TKNavegador::nbInsert, TKNavegador::nbDelete, TKNavegador::nbEdit,
                                    TKNavegador::nbPost, TKNavegador::nbCancel});
    NavArchivos->setFixedSize(140, 25);
    NavArchivos->SetDataSource(DtsGnNfile);
    // The ellipsis of the "Archivos" column: the grid offers no button in a cell.
    BtnArchivo = new QToolButton(filesPage);
    BtnArchivo->setObjectName(QStringLiteral("BtnArchivo"));
    BtnArchivo->setText(QStringLiteral("..."));
    BtnArchivo->setToolTip(QStringLiteral("Archivo a Adicionar"));
    BtnAbrir = new QPushButton(QStringLiteral("&Abrir"), filesPage);
    BtnAbrir->setObjectName(QStringLiteral("BtnAbrir"));
    fileButtons->addWidget(NavArchivos);
    fileButtons->addWidget(BtnArchivo);
    fileButtons->addStretch();
    fileButtons->addWidget(BtnAbrir);
    files->addLayout(fileButtons);
    PgcNotas->addTab(filesPage, QStringLiteral("Archivos"));
    PgcNotas->setCurrentIndex(0);

    auto* status = new QStatusBar(&form);
    status->setObjectName(QStringLiteral("StbNotas"));
    status->setSizeGripEnabled(false);
    // The tuples carry the addresses of the members, so the loop stores each new label in its own
    // pointer. The `last` test below relies on those addresses too.
    for (auto [panel, name, width] : {std::tuple{&PnlUsuario, "PnlUsuario", 80}, std::tuple{&PnlEmpresa, "PnlEmpresa", 170},
                                      std::tuple{&PnlFecha, "PnlFecha", 90}}) {
        *panel = new QLabel(status);
        (*panel)->setObjectName(QString::fromLatin1(name));
        (*panel)->setAlignment(Qt::AlignCenter);
        (*panel)->setMinimumWidth(width);
        (*panel)->setFrameShape(QFrame::Panel);
        (*panel)->setFrameShadow(QFrame::Sunken);
        // As a status bar's last panel does, the date takes the rest of the bar: 90 pixels
        // cut its seconds off.
        const bool last = panel == &PnlFecha;
        if (!last)
            (*panel)->setMaximumWidth(width);
        status->addWidget(*panel, last ? 1 : 0);
    }
    PnlEmpresa->setText(QStringLiteral("Orvalia S.A."));
    layout->addWidget(status);
}

// Builds the alert controls. alertClicked enables and disables most of them together, and the
// rules for their values are in alertRule and beforePostNote.
void TFrmNotas::Private::buildAlertGroup(QWidget* page, QVBoxLayout* column)
{
    auto* alert = new QGroupBox(page);
    alert->setObjectName(QStringLiteral("GrpAlerta"));
    auto* grid = new QGridLayout(alert);
    grid->setVerticalSpacing(2);
    // Takes the member pointer by reference, so that each call stores its new check box in Private
    // as well as placing it.
    const auto box = [&](QCheckBox*& member, const char* name, const char* caption, const char* fieldName, int row, int col) {
        member = new QCheckBox(QString::fromUtf8(caption), alert);
        member->setObjectName(QString::fromLatin1(name));
        notes::bindCheckBox(*member, DtsGnNotas, QString::fromLatin1(fieldName));
        grid->addWidget(member, row, col);
    };
    box(ChkAlertas, "ChkAlertas", "Alertas", "ALE_NOTA", 0, 0);
    box(ChkCorreo, "ChkCorreo", "Correo", "COR_ALER", 0, 1);
    box(ChkCumplida, "ChkCumplida", "Cumplida", "CUM_ALER", 1, 0);
    box(ChkMostrar, "ChkMostrar", "Mostrar ", "MOS_NOTA", 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fecha"), alert), 0, 2);
    auto* date = new QHBoxLayout;
    EdtFecAler = new QLineEdit(alert);
    EdtFecAler->setObjectName(QStringLiteral("EdtFecAler"));
    notes::bindLineEdit(*EdtFecAler, DtsGnNotas, QStringLiteral("FEC_ALER"));
    KsFecAler = new TKsFecha(alert);
    KsFecAler->setObjectName(QStringLiteral("KsFecAler"));
    KsFecAler->SetDataSource(DtsGnNotas);
    KsFecAler->SetDatField(QStringLiteral("FEC_ALER"));
    date->addWidget(EdtFecAler);
    date->addWidget(KsFecAler);
    grid->addLayout(date, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Prioridad"), alert), 1, 2);
    CmbPrioridad = new TDBCmbCodigoBox(alert);
    CmbPrioridad->setObjectName(QStringLiteral("CmbPrioridad"));
    CmbPrioridad->SetStyle(TDBCmbCodigoBox::csOwnerDrawFixed);
    CmbPrioridad->SetItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    // Codes run parallel to the items: "0" is Alta, "1" Media and "2" Baja. The pictures in
    // drawPriority, the index set in alertClicked and the default written by alertRule all depend
    // on this order.
    CmbPrioridad->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    CmbPrioridad->SetDataSource(DtsGnNotas);
    CmbPrioridad->SetDataField(QStringLiteral("PRI_ALER"));
    CmbPrioridad->OnDrawItem = [this](TDBCmbCodigoBox& list, int index, QPainter& canvas, const QRect& rect,
                                      QStyle::State) { drawPriority(list, index, canvas, rect); };
    grid->addWidget(CmbPrioridad, 1, 3);
    column->addWidget(alert);
    // The clicked signal comes from the user's press and not from setChecked(), so a box set by
    // code does not run alertClicked.
    platform::connectGuarded(ChkAlertas, &QCheckBox::clicked, &form, [this](bool checked) { alertClicked(checked); });
}

void TFrmNotas::Private::drawPriority(TDBCmbCodigoBox& list, int index, QPainter& canvas, const QRect& rect)
{
    static const char* const pictures[] = {"PrioridadAlta", "PrioridadMedia", "PrioridadBaja"};
    canvas.fillRect(rect, list.palette().color(QPalette::Base));
    // An index outside the three priorities, such as -1 for no choice, gets the background alone.
    if (index < 0 || index > 2)
        return;
    // Centres the 16-pixel picture: in a row 20 pixels high it starts 2 pixels down. The text
    // starts 22 pixels in, which leaves a gap of 6 after the picture.
    canvas.drawPixmap(rect.left(), rect.top() + (rect.height() - 16) / 2,
                      resources::suitePicture(QString::fromLatin1(pictures[index]), QSize(16, 16)));
    canvas.setPen(list.palette().color(QPalette::Text));
    canvas.drawText(rect.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, list.Items().value(index));
}

// Changes how the controls look and which of them can be used; the note's fields get their values
// from alertRule.
void TFrmNotas::Private::alertClicked(bool checked)
{
    for (QWidget* control : std::initializer_list<QWidget*>{ChkCumplida, ChkCorreo, ChkMostrar, EdtFecAler, KsFecAler,
                                                            CmbPrioridad})
        control->setEnabled(checked);
    QPalette palette = EdtFecAler->palette();
    // Both colours come from the form's palette and not from the edit's own, which an earlier call
    // has changed. Checking the box again therefore brings the normal background back.
    palette.setColor(QPalette::Base, form.palette().color(checked ? QPalette::Base : QPalette::Button));
    EdtFecAler->setPalette(palette);
    // Index 1 is Media, the same priority alertRule writes as "1". Without an alert, -1 leaves the
    // box empty, like the cleared field.
    CmbPrioridad->setCurrentIndex(checked ? 1 : -1);
}

// A save passes through three of these handlers in turn: beforePost checks and numbers the note,
// afterPost marks whether a mail is due, and afterAutoApply sends it. mailPending carries the
// decision between them.
void TFrmNotas::Private::wireNotes()
{
    QryGnNotas->afterOpen = [this](ClientDataSet& notesList) {
        // Hides the whole set first, so that the loop over kNoteCaptions alone decides what the
        // grid shows.
        for (Field* column : notesList.fields())
            column->setVisible(false);
        // The grid shows its columns in this order, not in the order they are read.
        int position = 0;
        for (const GridColumn& column : kNoteCaptions) {
            Field& shown = field(notesList, column.name);
            shown.setDisplayLabel(QString::fromUtf8(column.caption));
            shown.setVisible(true);
            shown.setIndex(position++);
        }
        // Attached once the dataset is open and its fields can be reached; it is set again at each
        // opening, together with the captions.
        field(notesList, "ALE_NOTA").onChange = [this](Field& alert) { alertRule(alert); };
        currentNoteChanged();
    };
    QryGnNotas->afterScroll = [this](ClientDataSet&) { currentNoteChanged(); };
    QryGnNotas->onNewRecord = [this](ClientDataSet& note) {
        // Has to come before MOS_NOTA. The change handler on this field, alertRule, answers "N" by
        // writing "N" to MOS_NOTA, and the next line then sets the "S" a new note starts with.
        setField(note, "ALE_NOTA", QStringLiteral("N"));
        setField(note, "MOS_NOTA", QStringLiteral("S"));
        setField(note, "USU_NOTA", FUsuario);
        // The alternate user starts as the session user, so a note marked for mail goes to his own
        // mailbox unless he picks somebody else.
        setField(note, "USU_ALTE", FUsuario);
        setField(note, "FOR_NOTA", FNombreForma);
        // Read once, so that FEC_NOTA and ACT_HORA hold the same moment. This is the local clock;
        // an edit is stamped with the server's.
        const double now = platform::now();
        setNow(note, "FEC_NOTA", now);
        setField(note, "TIP_ALER", QStringLiteral("U"));
        setField(note, "ACT_USUA", FUsuario);
        setField(note, "ACT_ESTA", QStringLiteral("A"));
        setNow(note, "ACT_HORA", now);
        // Notes of the form as a whole have no field key, and CAM_NOTA is then left unset.
        if (!FNombreCampo.isEmpty())
            setField(note, "CAM_NOTA", FNombreCampo);
        // The user may reword the topic, but CON_CAMP keeps the value that openNotesList passes to
        // find the notes of this record.
        if (!FTemaCampo.isEmpty()) {
            setField(note, "TEM_NOTA", FTemaCampo);
            setField(note, "CON_CAMP", FTemaCampo);
        }
    };
    QryGnNotas->beforePost = [this](ClientDataSet&) { beforePostNote(); };
    // An edited note carries the state "M" and the server's time, where a new one carries "A".
    QryGnNotas->afterEdit = [this](ClientDataSet& note) {
        setField(note, "ACT_ESTA", QStringLiteral("M"));
        setNow(note, "ACT_HORA", serverDate());
    };
    QryGnNotas->afterPost = [this](ClientDataSet& note) {
        // Read at the post, so the mark as saved decides, not what the check box shows later.
        mailPending = field(note, "COR_ALER").asString() == QStringLiteral("S");
        gBoModificado = true;
    };
    // Not before: a note the server refused is not mailed.
    QryGnNotas->afterAutoApply = [this](ClientDataSet&) { mailSavedNote(); };
    QryGnNotas->beforeDelete = [this](ClientDataSet&) {
        // Cleared so that a mark left by an earlier post cannot mail a note that is being deleted.
        mailPending = false;
        deleteQuestions();
    };
    // The server deletes a note's attached files with the note, in one transaction: a
    // refused deletion leaves both. What remains to do here is show the files of the
    // note that is current now.
    QryGnNotas->afterDelete = [this](ClientDataSet&) {
        currentNoteChanged();
        gBoModificado = true;
    };

    platform::connectGuarded(BtnVista, &QToolButton::clicked, &form, [this] {
        // The cast gives both branches of the conditional a common pointer type.
        StkVistas->setCurrentWidget(StkVistas->currentWidget() == GrdNotas ? static_cast<QWidget*>(PgcNotas) : GrdNotas);
    });
    platform::connectGuarded(BtnImprimir, &QToolButton::clicked, &form, [this] {
        // The braces fill NoteKeys in order: user, form, field, value, alias. The alias is the one
        // given to the last PExistenNotas call on this form, and empty if there was none.
        notes::printNote(form.window(), *QryGnNotas, {FUsuario, FNombreForma, FNombreCampo, FTemaCampo, FAliasName});
    });
}

// Connects the attachment rows to the note they belong to. Each posted or deleted row goes to the
// server at once, apart from the note's own saving.
void TFrmNotas::Private::wireAttachments()
{
    QryGnNfile->afterOpen = [](ClientDataSet& files) {
        for (Field* column : files.fields())
            column->setVisible(false);
        Field& description = field(files, "DES_FILE");
        description.setDisplayLabel(QStringLiteral("Descripción"));
        // Integer division: 262 / 7 gives 37 here, and 331 / 7 gives 47 for the path.
        description.setDisplayWidth(262 / 7);
        description.setVisible(true);
        description.setIndex(0);
        Field& path = field(files, "RUT_FILE");
        path.setDisplayLabel(QStringLiteral("Archivos"));
        path.setDisplayWidth(331 / 7);
        path.setVisible(true);
        path.setIndex(1);
    };
    QryGnNfile->beforeInsert = [this](ClientDataSet&) {
        // Filed under the note's number: a note still being typed is saved first.
        QryGnNotas->checkBrowseMode();
        // With an empty list there is no number to file under even after the save; the exception
        // stops the insertion.
        if (!QryGnNotas->active() || QryGnNotas->isEmpty())
            throw platform::EDatabaseError(kSinNota);
    };
    QryGnNfile->onNewRecord = [this](ClientDataSet& file) {
        setField(file, "ACT_USUA", FUsuario);
        setNow(file, "ACT_HORA", serverDate());
        setField(file, "ACT_ESTA", QStringLiteral("A"));
        // The note's form key and number together tie the file to it. beforeInsert has already
        // made sure that there is a saved note to copy them from.
        setField(file, "FOR_NOTA", field(*QryGnNotas, "FOR_NOTA").asString());
        field(file, "RMT_NOTA").setAsInteger(field(*QryGnNotas, "RMT_NOTA").asInteger());
    };
    QryGnNfile->afterEdit = [this](ClientDataSet& file) {
        setField(file, "ACT_USUA", FUsuario);
        setNow(file, "ACT_HORA", serverDate());
        setField(file, "ACT_ESTA", QStringLiteral("A"));
    };
    QryGnNfile->afterPost = [this](ClientDataSet& files) {
        files.applyUpdates(0);
        // Reads the rows again from the server after the update, so the grid shows what is stored.
        reloadAttachments();
    };
    QryGnNfile->afterDelete = [](ClientDataSet& files) { files.applyUpdates(0); };

    platform::connectGuarded(BtnArchivo, &QToolButton::clicked, &form, [this] { addAttachmentFile(); });
    platform::connectGuarded(BtnAbrir, &QPushButton::clicked, &form, [this] { openAttachment(); });
    platform::connectGuarded(GrdArchivos, &QAbstractItemView::doubleClicked, &form, [this] { openAttachment(); });
}

// Puts the chosen path into the current row without posting it; the user still confirms or cancels
// the row with the navigator.
void TFrmNotas::Private::addAttachmentFile()
{
    try {
        // Without an open dataset or without the field, the file dialog starts from an empty path;
        // otherwise it starts from the path the row already has.
        const Field* path = QryGnNfile->active() ? QryGnNfile->findField(QStringLiteral("RUT_FILE")) : nullptr;
        const std::optional<QString> chosen =
            notes::chooseAttachment(path ? path->asString().trimmed() : QString());
        if (!chosen)
            return;
        // A row already being typed is kept as it is. Otherwise editing starts here, which also
        // stamps user and time through afterEdit.
        if (QryGnNfile->state() != DataSetState::Edit && QryGnNfile->state() != DataSetState::Insert)
            QryGnNfile->edit();
        setField(*QryGnNfile, "RUT_FILE", chosen->trimmed());
    } catch (const platform::Exception& error) {
        notes::attachmentError(QStringLiteral("Error al Eliminar la Especificación del Archivo: ") + error.message());
    }
}

// Does nothing when there is no row or no path. The call to notes::openAttachment must stay
// qualified, since this method has the same name; it gives the error text, and an empty text means
// the file was opened.
void TFrmNotas::Private::openAttachment()
{
    if (!QryGnNfile->active() || QryGnNfile->isEmpty() || field(*QryGnNfile, "RUT_FILE").isNull())
        return;
    const QString path = field(*QryGnNfile, "RUT_FILE").asString().trimmed();
    if (const QString failure = notes::openAttachment(path); !failure.isEmpty())
        notes::attachmentError(QStringLiteral("Error al Abrir el Archivo: ") + failure);
}

// Keeps the alert fields in step with ALE_NOTA, the field whose change calls it. Changing it to
// "S" gives CUM_ALER "N", COR_ALER "N", MOS_NOTA "S" and PRI_ALER "1"; the date is left for the
// user, and beforePostNote insists on it.
void TFrmNotas::Private::alertRule(Field& alert)
{
    if (alert.isNull())
        return;
    ClientDataSet& note = *alert.dataSet();
    // Both marks start over whichever way the alert changes, so a mail or a completion chosen
    // earlier does not carry over.
    setField(note, "CUM_ALER", QStringLiteral("N"));
    setField(note, "COR_ALER", QStringLiteral("N"));
    if (alert.asString().startsWith(u'N')) {
        // Without an alert, date and priority become null rather than empty text, the state in
        // which beforePostNote tests them.
        field(note, "FEC_ALER").clear();
        field(note, "PRI_ALER").clear();
        setField(note, "MOS_NOTA", QStringLiteral("N"));
    } else {
        setField(note, "MOS_NOTA", QStringLiteral("S"));
        setField(note, "PRI_ALER", QStringLiteral("1"));
    }
}

// An exception from here stops the post and leaves the note in editing with what the user typed.
// The checks run in the order alert date, priority, topic, so the user is told of the first gap
// and not of all at once.
void TFrmNotas::Private::beforePostNote()
{
    // Cleared before the checks, so a post refused by one of them leaves no mail due.
    mailPending = false;
    if (field(*QryGnNotas, "ALE_NOTA").asString() == QStringLiteral("S")) {
        if (field(*QryGnNotas, "FEC_ALER").isNull())
            throw platform::EDatabaseError(kSinFechaAlerta);
        if (field(*QryGnNotas, "PRI_ALER").isNull())
            throw platform::EDatabaseError(kSinPrioridad);
    }
    if (field(*QryGnNotas, "TEM_NOTA").isNull())
        throw platform::EDatabaseError(kSinTema);
    // Comes after the checks, so no number is looked up for a note that is refused. A note that
    // already has a number keeps it when edited.
    if (field(*QryGnNotas, "RMT_NOTA").isNull())
        nextNumber();
    FRMT_NOTA = field(*QryGnNotas, "RMT_NOTA").asInteger();
}

void TFrmNotas::Private::mailSavedNote()
{
    if (!mailPending)
        return;
    // Cleared before the sending, which runs an event loop of its own: a second call during the
    // transfer, or one after a failure, finds no mail due.
    mailPending = false;
    // The mail takes the priority as the box words it: index 0 gives "Alta", and -1 gives no
    // value, so the body has no "Prioridad" line.
    const int priority = CmbPrioridad->currentIndex();
    notes::sendNoteMail({form, *QryGnNotas, *QryGnNfile, *QryTemporal, FUsuario,
                         priority >= 0 ? std::optional<QString>(CmbPrioridad->Items().value(priority)) : std::nullopt,
                         FTituloForma});
}

// Gives the note the next number within its form key: if the highest is 7, it becomes 8. MAX over
// no rows gives null, and the first note gets 1. The number is provisional, since the server may
// store the note under another, which is why reloadAttachments goes by the stored one.
void TFrmNotas::Private::nextNumber()
{
    QryTemporal->close();
    QryTemporal->setCommandText(QStringLiteral(
        "SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA)"));
    setText(*QryTemporal, "P_FOR_NOTA", field(*QryGnNotas, "FOR_NOTA").asString());
    QryTemporal->open();
    const Field& highest = field(*QryTemporal, "RMT_NOTA");
    const qint32 number = highest.isNull() ? 1 : highest.asInteger() + 1;
    QryTemporal->close();
    field(*QryGnNotas, "RMT_NOTA").setAsInteger(number);
}

// Asks before a deletion and breaks it off with an exception unless the answer is Yes. EAbort is
// the conventional silent exception: it cancels without an error text, as the user has just made
// the choice himself.
void TFrmNotas::Private::deleteQuestions()
{
    const auto ask = [this](const QString& question) {
        if (platform::Dialogs::messageBox(question, FTituloForma, platform::DialogIcon::Question,
                                          platform::DialogButton::Yes | platform::DialogButton::No)
            != platform::ModalResult::Yes)
            throw platform::EAbort(QString());
    };
    ask(kEliminar);
    // Looks at the attachments of the current note, which currentNoteChanged has loaded. The
    // second question follows just when there are rows, so deleting a plain note takes a single
    // answer.
    if (QryGnNfile->active() && !QryGnNfile->isEmpty())
        ask(kEliminarArchivos);
}

// Runs after opening, scrolling and deleting, and brings links and attachments in line with the
// note that is current now. A closed dataset has no current note, hence the early return.
void TFrmNotas::Private::currentNoteChanged()
{
    if (!QryGnNotas->active())
        return;
    const Field& number = field(*QryGnNotas, "RMT_NOTA");
    if (!number.isNull())
        FRMT_NOTA = number.asInteger();
    const QString formKey = field(*QryGnNotas, "FOR_NOTA").asString();
    QryGnConot->close();
    QryGnConot->setCommandText(notes::linksSql());
    setText(*QryGnConot, "FOR_NOTA", formKey);
    setInteger(*QryGnConot, "RMT_NOTA", number.asInteger());
    QryGnConot->open();
    reloadAttachments();
}

// The attachments of the current note, by the number it is stored under: the server may
// have numbered a new note otherwise than the form did.
void TFrmNotas::Private::reloadAttachments()
{
    QryGnNfile->close();
    QryGnNfile->setCommandText(notes::attachmentsSql());
    // This statement gets the form key trimmed and in capitals, while the links statement gets it
    // as the note holds it.
    setText(*QryGnNfile, "PST_FOR_NOTA", platform::upperCase(field(*QryGnNotas, "FOR_NOTA").asString().trimmed()));
    setInteger(*QryGnNfile, "PIN_RMT_NOTA", field(*QryGnNotas, "RMT_NOTA").asInteger());
    QryGnNfile->open();
}

// Runs one employee query for each row it is called for. An unknown employee leaves the name
// empty; otherwise it is the two name fields, trimmed, with a space between.
void TFrmNotas::Private::linkNames(ClientDataSet& links)
{
    QString name;
    QryValidar->close();
    QryValidar->paramByName(QStringLiteral("P_COD_EMPL")).setType(ParamType::Float);
    QryValidar->paramByName(QStringLiteral("P_COD_EMPL")).setValue(Variant(field(links, "COD_EMPL").asFloat()));
    QryValidar->open();
    if (!QryValidar->isEmpty()) {
        name = field(*QryValidar, "ape_empl").asString().trimmed() + u' '
               + field(*QryValidar, "nom_empl").asString().trimmed();
    }
    QryValidar->close();
    field(links, "DtfNmbEmpleado").setAsString(name);
}

// Refills the list of alternate users from the server each time the dialog is shown, so the
// datasets must be bound by then.
void TFrmNotas::Private::reloadUsers()
{
    QryUsuarios->close();
    QryUsuarios->open();
    CmbUsuAlte->clear();
    for (QryUsuarios->first(); !QryUsuarios->eof(); QryUsuarios->next()) {
        const QString code = field(*QryUsuarios, "cod_usua").asString();
        // The visible text is trimmed, but the item's data keeps the code just as it was read.
        CmbUsuAlte->addItem(field(*QryUsuarios, "nom_usua").asString().trimmed() + QStringLiteral("  ") + code.trimmed(),
                            code);
    }
    // Refilling loses the box's selection; resetting the link lets it take up the current note's
    // user again.
    usuAlteBinding->link().reset();
}

// Must come before a dataset is opened. A missing connection and one without an application server
// end the same way, in an exception, before a dataset has been touched.
void TFrmNotas::Private::bindTo(SDCOMConnection* connection)
{
    std::shared_ptr<platform::AppServer> server = connection ? connection->appServer() : nullptr;
    if (!server)
        throw platform::EDatabaseError(kSinServidor);
    for (SClientDataSet* query :
         {QryGnNotas, QryExiste, QryTemporal, QryUsuarios, QryGnConot, QryValidar, QryGnNfile, QryBiEmple})
        query->setRemoteServer(server);
}

// Asks the server for its date at each call, so stamps from different workstations follow one
// clock. It dereferences the remote server and therefore needs bindTo first.
double TFrmNotas::Private::serverDate() const
{
    std::vector<Variant> arguments;
    return QryBiEmple->remoteServer()->invoke(QStringLiteral("BuscarFechaServidor"), arguments).toDate();
}

void TFrmNotas::Private::setStatusBar()
{
    PnlUsuario->setText(FUsuario);
    // Shows the local time at which the dialog was prepared; it does not run on while the dialog
    // is open.
    PnlFecha->setText(platform::dateToStr(platform::now()) + u' ' + platform::timeToStr(platform::now()));
}

// Has to precede openNotesList, which filters by these keys. New notes are filed under the same
// ones, so they must not change while the list is open.
void TFrmNotas::Private::keepKeys(const QString& user, const QString& formKey, const QString& fieldKey,
                                  const QString& value)
{
    FUsuario = user;
    FNombreForma = formKey;
    FNombreCampo = fieldKey;
    FTemaCampo = value;
}

void TFrmNotas::Private::openNotesList()
{
    // Chooses between two statements. The one with a field key has two more parameters, which are
    // set further down in that case alone.
    const notes::FieldKey fieldKey = FNombreCampo.isEmpty() ? notes::FieldKey::Absent : notes::FieldKey::Present;
    QryGnNotas->close();
    QryGnNotas->setCommandText(notes::notesListSql(fieldKey));
    setText(*QryGnNotas, "PST_FOR_NOTA", notes::likeKey(FNombreForma));
    setText(*QryGnNotas, "PST_USU_NOTA", notes::likeKey(FUsuario));
    // "G" is the code of the "Genérica" type in TIP_ALER.
    setText(*QryGnNotas, "PST_TIP_ALER", QStringLiteral("G"));
    if (fieldKey == notes::FieldKey::Present) {
        setText(*QryGnNotas, "PST_CAM_NOTA", notes::likeKey(FNombreCampo));
        setText(*QryGnNotas, "PST_CON_CAMP", notes::likeKey(FTemaCampo));
    }
    QryGnNotas->open();
}

// Returns when the user closes the dialog. Private and its flags outlive the closing of the list,
// so PVerNota can still read gBoModificado afterwards.
void TFrmNotas::Private::showModally()
{
    platform::Dialogs::exec(form);
    QryGnNotas->close();
}

// Private is built once the QDialog base exists, because its constructor makes datasets and
// widgets children of the form.
TFrmNotas::TFrmNotas(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>(*this)) {}

// Defined here, where Private is a complete type, as unique_ptr needs for deleting it.
TFrmNotas::~TFrmNotas() = default;

const QString& TFrmNotas::codigoUsuario() const { return d->FUsuario; }
const QString& TFrmNotas::nombreForma() const { return d->FNombreForma; }
const QString& TFrmNotas::nombreCampo() const { return d->FNombreCampo; }
const QString& TFrmNotas::temaCampo() const { return d->FTemaCampo; }
const QString& TFrmNotas::aliasName() const { return d->FAliasName; }

void TFrmNotas::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt does not support exceptions leaving an event handler, so the reload, which can fail on
    // the server, runs through guarded().
    platform::Application::instance().guarded([this] { d->reloadUsers(); });
    // Changes count from this showing on, so a form used twice does not report those of the first
    // time.
    d->gBoModificado = false;
}

// Opens the notes of a form or, with a field key, of one record, and returns when the dialog
// closes. bindTo comes first: if it throws, the earlier keys are still in place.
void TFrmNotas::PGenerarNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pTituloForma, const QString& pNombreCampo,
                              const QString& pTituloCampo, const QString& pTemaCampo)
{
    Q_UNUSED(pOwner);
    d->bindTo(pDCServidor);
    d->keepKeys(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
    d->FTituloForma = pTituloForma;
    d->setStatusBar();
    d->openNotesList();
    // With a field, form title "Clientes", field title "Código" and value "15" give
    // "Clientes-Código-15".
    setWindowTitle(pNombreCampo.isEmpty() ? pTituloForma
                                          : pTituloForma + u'-' + pTituloCampo + u'-' + pTemaCampo);
    d->showModally();
}

// Opens a single note by its number. Its window title is built from the form key, while
// pTituloForma goes to the message boxes and the mail dialogs.
void TFrmNotas::PGenerarNotaUnica(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                                  const QString& pNombreForma, const QString& pTituloForma, const QString& pNombreCampo,
                                  const QString& pTituloCampo, const QString& pTemaCampo, int pRmtNota)
{
    Q_UNUSED(pOwner);
    d->bindTo(pDCServidor);
    d->keepKeys(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
    d->FTituloForma = pTituloForma;
    d->setStatusBar();
    // Leaves out moving and inserting, as the list is meant for one note. The choice stays with
    // this form object for later calls too.
    d->NavNotas->SetVisibleButtons(
        {TKNavegador::nbDelete, TKNavegador::nbEdit, TKNavegador::nbPost, TKNavegador::nbCancel});
    d->QryGnNotas->close();
    d->QryGnNotas->setCommandText(notes::singleNoteSql());
    setText(*d->QryGnNotas, "P_FOR_NOTA", notes::likeKey(pNombreForma));
    setText(*d->QryGnNotas, "P_USU_NOTA", notes::likeKey(pCodigoUsuario));
    setInteger(*d->QryGnNotas, "P_RMT_NOTA", pRmtNota);
    d->QryGnNotas->open();
    setWindowTitle(pNombreCampo.isEmpty() ? pNombreForma : pNombreForma + u'-' + pTituloCampo + u'-' + pTemaCampo);
    d->showModally();
}

// Answers without showing the dialog. It still replaces the keys in Private, so it belongs before
// or after a modal run on the same object, as TKNotas::Click does it, and not during one.
bool TFrmNotas::PExistenNotas(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pNombreCampo, const QString& pTemaCampo,
                              const QString& pAliasName)
{
    Q_UNUSED(pOwner);
    d->bindTo(pDCServidor);
    d->keepKeys(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
    d->FAliasName = pAliasName;
    // A field name made of blanks counts as none, and the check then covers the notes of the form
    // as a whole.
    const notes::FieldKey fieldKey =
        pNombreCampo.trimmed().isEmpty() ? notes::FieldKey::Absent : notes::FieldKey::Present;
    SClientDataSet& count = *d->QryExiste;
    count.close();
    count.setCommandText(notes::existenceSql(fieldKey));
    setText(count, "P_FOR_NOTA", notes::likeKey(pNombreForma));
    setText(count, "P_USU_NOTA", notes::likeKey(pCodigoUsuario));
    if (fieldKey == notes::FieldKey::Present) {
        setText(count, "P_CAM_NOTA", notes::likeKey(pNombreCampo));
        setText(count, "P_CON_CAMP", notes::likeKey(pTemaCampo));
    }
    count.open();
    // The statement gives a count in EXISTE, and one note is enough. The value is read before
    // close().
    const bool exist = field(count, "EXISTE").asInteger() > 0;
    count.close();
    return exist;
}

// Shows one note by form key and number and returns "S" if a note was posted or deleted while the
// dialog was open, otherwise "N". Field and value keys are emptied, so none from an earlier call
// lingers.
QString TFrmNotas::PVerNota(QObject* pOwner, SDCOMConnection* pDCServidor, const QString& pCodUsua,
                            const QString& pStForNota, int pInRmtNota)
{
    Q_UNUSED(pOwner);
    d->bindTo(pDCServidor);
    d->keepKeys(pCodUsua, pStForNota, QString(), QString());
    d->setStatusBar();
    d->QryGnNotas->close();
    d->QryGnNotas->setCommandText(notes::noteByNumberSql());
    setText(*d->QryGnNotas, "FOR_NOTA", platform::upperCase(pStForNota));
    setInteger(*d->QryGnNotas, "RMT_NOTA", pInRmtNota);
    setText(*d->QryGnNotas, "USU_NOTA", notes::likeKey(pCodUsua));
    d->QryGnNotas->open();
    setWindowTitle(QStringLiteral("Nota"));
    d->showModally();
    return d->gBoModificado ? QStringLiteral("S") : QStringLiteral("N");
}
