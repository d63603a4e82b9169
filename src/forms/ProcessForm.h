#pragma once
// The suite's unit UGnProce (TFrmFormaProcesos).
// The ancestor of every process window of the suite: the frame the host embeds (company
// selector, notes, logo, menu with the connection caption, accept panel, status bar), the
// server connection and the framework datasets, and the start-up that connects, logs in,
// checks the launch, the access and the permissions and loads the companies.

#include "forms/ClientForm.h"

#include "data/RemoteCalls.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDataSource.h"

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
namespace platform::report {
class ReportEngine;
}

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TKNotas;
class TPBJustOne;
class TKSDBQbe;
class TKsCmbCodigo;

namespace platform {
class SuiteLibrary;
}

class TFrmFormaProcesos : public TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TFrmFormaProcesos(QWidget* parent = nullptr);
    ~TFrmFormaProcesos() override;

    // The screen cursor number start-up registers the help cursor ("AYUDA") under, for
    // the descendants that show it.
    static constexpr int kHelpCursor = 5;

    // The host's resize calls: the frame's height and width less the border the embedded
    // window leaves around itself. A limit that comes out at zero or below means none.
    void CambiarTamano(int height, int width);
    void CambiarAltura(int height);

    // Start-up runs inside the first show, where nothing may be thrown through the
    // toolkit; its failure is kept here for the one who showed the form.
    void rethrowStartupFailure() const;

    // The permission check; false when the user may not use the program (the end of the
    // application has then been requested).
    bool PgnVerificarPermisos();
    void PEjePerm();
    // The logo shows the current company's picture (BMP_REPO of CdsGnEmpre) in its
    // proportions, or the suite's own logo when the company has none or it is no picture.
    // Runs whenever the company's row opens.
    void EstablecerLogoCompania();
    // What PEjePerm last decided for the process's buttons; a descendant that shows
    // other selection buttons of its own enables them only when this allows it.
    bool executionAllowed() const { return executionAllowed_; }
    void MostrarAyuda();
    // The module's help file at the context number of the application's main form.
    void BitBtnAyudaClick();
    // The module's help file at the context number of control (F1 on the focused one).
    void showHelpFor(const QWidget* control);
    // The server's generic function through the form's own connection.
    using TFrmCliAncestro::ExecRemoteFunction;
    int ExecRemoteFunction(const QString& FunctionName, const platform::Variant& pDataIn,
                           platform::Variant& pDataOut, QString& pStError);
    // Restores and focuses the suite's task-manager window, when one was given.
    void MostrarAdmonTareas();
    // The digiflags of the program, when it has any.
    void MnuIGnDigifClick();
    // The about box.
    void ImgVarseLClick();
    // The application's error handler.
    void AppException(const std::exception_ptr& error);
    // The company selector's change; descendants extend it.
    virtual void cmbEmpresaChange();
    // Gives the descendant's reports the preview hook DwRptPreview.
    void DwAsignarRptPreview(const std::vector<platform::report::ReportEngine*>& reports);
    // The preview window keeps only its close button and takes the application's title.
    static void DwRptPreview(QDialog& preview);

    // Sequence numbers of the documents a process form issues (SequenceNumbers.h: read,
    // advance and take, with their codes).
    qint32 Leer_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha);
    qint32 Actualizar_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha);
    qint32 Tomar_Consecutivo(qint16 Empresa, qint16 Documento, double Fecha);

    // The menu "Exportar Datos" (DataExport.h): kind 1 text, 2 XML, of the rows the form exports.
    void Texto1Click();
    void XML1Click();
    void ExportarArchivo(int Tipo, const QString& Archivo);
    static bool CampoExportable(const platform::Field& field);
    // The rows the export writes: those of the main data (DtsFrm) unless a descendant shows
    // others.
    virtual platform::ClientDataSet* DatosExportados() const;

    // The default status text of PD.
    static QString textoEstadoInicial();
    // The default status text, or the application's status note while there is one.
    static QString restingStatusText();
    // The connection caption of the menu and the engine colour (0x00BBGGRR) of PnlMotor.
    static QString connectionCaption(const LoginResponse& response, const QString& protocol);
    static TColor engineColour(const QString& engine, bool trace);

    // Form fields.
    QString gStSvrVersion;
    QString gStSvrDate;
    bool gBoTraza = false;
    quint32 gWrTamano = 50;
    QString gStMaquina;
    qint16 gSmCantHilos = 1;
    // The error-display library, loaded on the first error and kept with the form.
    std::unique_ptr<platform::SuiteLibrary> gHVLuError;
    // Before-post hooks by dataset; nothing in this module adds one.
    struct BeforePostHook {
        QPointer<platform::ClientDataSet> dataSet;
        std::function<void(platform::ClientDataSet&)> handler;
    };
    std::vector<BeforePostHook> ListaBeforePost;
    void BeforePostMaestro(platform::ClientDataSet& dataSet);

    // Components, by the names of the form file.
    QWidget* GridPanel1 = nullptr;
    QWidget* PnlMenu = nullptr;
    TKsCmbCodigo* cmbEmpresa = nullptr;
    TKNotas* NotasVarsel = nullptr;
    QWidget* PnlVarseL = nullptr;
    QLabel* ImgVarseL = nullptr;
    QWidget* PnlFrmPrncpal = nullptr;
    QWidget* Panel2 = nullptr;
    QScrollArea* ScBFrm = nullptr;
    // The descendant's work area inside ScBFrm.
    QWidget* ScBFrmArea = nullptr;
    QWidget* PnlOkCancel = nullptr;
    QPushButton* BitBtnAcepta = nullptr;
    TKSDBQbe* KSDBQbe1 = nullptr;
    QPushButton* BitBtnCancela = nullptr;
    QPushButton* BitBtnAyuda = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QWidget* PnlStatus = nullptr;
    QLabel* PD = nullptr;
    QLabel* pnlEmpresa = nullptr;
    QLabel* dbtEmpresa = nullptr;
    QLabel* pnlUsuario = nullptr;
    QLabel* pnlPrograma = nullptr;
    QLabel* PnlMotor = nullptr;
    QMenuBar* MnMnuPrincipal = nullptr;
    QMenu* ExportarDatos = nullptr;
    QAction* Texto1 = nullptr;
    QAction* XML1 = nullptr;
    QMenu* MnuParametros = nullptr;
    QAction* MnuIGnDigif = nullptr;
    QAction* Vacio01 = nullptr;
    SDCOMConnection* DCOMCnction = nullptr;
    SClientDataSet* CdsTemporal = nullptr;
    SClientDataSet* QryGnUempr = nullptr;
    SClientDataSet* CdsGnEmpre = nullptr;
    SDataSource* DtsFrm = nullptr;
    TPBJustOne* PBJustOne1 = nullptr;
    // The suite's task-manager window; this module never sets it.
    QPointer<QWidget> gHAdmonTareas;

protected:
    // The start-up sequence; descendants set up their own part and call it.
    virtual void FormCreate();
    virtual void FormClose();
    void FormResize();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildFrame();
    void addShortcuts();
    void runVisibleSelection();
    bool acceptsAfter(const QWidget* control) const;
    void GnProceFormCreate();
    void prepareComponents();
    void watchMouse(QWidget* control);
    void ObjectMouseEnter(QWidget* control);
    void ObjectMouseLeave();
    // The companies of the start-up into the selector, the launch company current.
    void CargarEmpresas(const QStringList& codes, const QStringList& names, int current);
    void aplicarCriterioInicial();
    void cargarDigiflags();
    void shareDigiflags();
    void releaseDigiflags();
    // The newest form still alive takes the application's hint and exception events.
    static void hookNewest();
    void unhook();
    void enableFormGrids(bool enabled);
    void ApplicationEventsModalBegin();
    void ApplicationEventsModalEnd();
    void NotasVarselClick();
    void setStatusColour(QPalette::ColorRole role);
    void fillParent();

    QWidget* frame_ = nullptr;
    std::unique_ptr<TKListComponents> componentes_;
    bool started_ = false;
    bool executionAllowed_ = true;
    std::exception_ptr startupFailure_;
    // This form's share of the session's digiflag list, from start-up to close.
    std::shared_ptr<QStringList> digiflags_;
};

// Whether the launch criteria name a field of the dataset: the upper-cased, trimmed
// criteria contain the upper-cased name of any of its fields.
bool criteriaNameAField(const QString& criteria, const platform::ClientDataSet& dataSet);
