#pragma once
// The suite's unit UGNDLG (TKQBE).
// The query-by-example dialog. The button (TKSDBQbe) creates it on each click and runs it
// through FboGn_LlamarQBE: the user writes one criterion per offered field, inserts
// operators and dates, chooses an ordering, optionally narrows the rows by contract and
// biodata columns and by employee status, and keeps, reloads, renames and deletes saved
// queries. On acceptance it writes the criteria text (qbe::criteriaText) and hands back
// the additional filters.

#include "qbe/QbeDialogContract.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <array>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TKsCmbCodigo;
class TKsFecha;

namespace qbe {
class StringGrid;
}

// Makes every TKSDBQbe click run this dialog. A static library's own registration would
// never run, so the module calls this once at start-up.
void registerQbeDialog();

class TKQBE : public QDialog, public QbeDialog {
    Q_OBJECT
public:
    // AOwner is the form that owns the button; its class names the saved-query folder.
    explicit TKQBE(QWidget* AOwner = nullptr);
    ~TKQBE() override;

    bool FboGn_LlamarQBE(QbeDialogCall& call) override;

    // The criteria text of the grid's rows and the ordering list, appended to SQL; each
    // row's criterion goes back into its record. clauswhere: the text opens the WHERE.
    void AsignarSQL(std::vector<TArCampos>& nombres1, bool clauswhere, QString& SQL);
    // The format picked dates are written with.
    QString FormatoFechaQBE() const { return FStFormatoFecha; }

    // Saved queries: pStFileName is the query's name, without folder and extension.
    void SetupConsultas();
    void GuardarExpresion(const QString& pStFileName);
    void GuardarOrdenamiento(const QString& pStFileName);
    void VisualizaConsulta(const QString& pStFileName);
    bool BorraConsulta(const QString& pStFileName);

    // The image of a saved query's item: 0 plain, 1 the query loaded last.
    static int ImageIndex(const QListWidgetItem& item);

    QTabWidget* PageControl1;
    QWidget* TbsGeneral;
    QWidget* TbsConsultas;

    // Page "&General".
    qbe::StringGrid* StringGrid1;
    QLineEdit* Edit1;
    TKsCmbCodigo* KsCmbCodigo1;
    QFrame* Panel1;
    QToolButton* SpdBttnAceptar;
    QToolButton* SpdBttnCancelar;
    QToolButton* SpdBtnCriterio;
    QToolButton* SpdBttnLimpiar;
    QToolButton* SpBttnAyuda;
    QLabel* Panel2;
    QLabel* Panel3;
    QListWidget* ListBoxO;
    QGroupBox* RdGrpOrden;
    QRadioButton* RdGrpOrdenAsc;
    QRadioButton* RdGrpOrdenDesc;
    QToolButton* SpbArriba;
    QToolButton* SpdBttnBorrado;
    QToolButton* SpbAbajo;
    QFrame* Panel4;
    QListWidget* LstVwConsulta;
    std::array<QIcon, 2> ImageList1;
    QToolButton* SpdBttnAnterior;
    QToolButton* SpdBttnSiguiente;
    QToolButton* SpdBttnBorraConsulta;
    QToolButton* SpdBttnNueva;
    TKsFecha* KsFchQBE;
    QLabel* ImgVarsel;
    QLabel* Label1;
    QLabel* QBE;
    QLabel* Label2;
    QLabel* LblNada;
    QMenu* PppMnExpresiones;
    QMenu* FormatoFecha1;
    QMenu* PopupMenu1;
    QAction* Renombrar1;
    QAction* Borrar1;

    // Page "&Consultas".
    QLabel* Label3;
    QLabel* Label4;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QGroupBox* GBIndi;
    QCheckBox* CBIndActiA;
    QCheckBox* CBIndActiI;
    QCheckBox* CBIndActiP;
    QCheckBox* CBIndActiJ;
    QCheckBox* CBIndActiB;
    QTabWidget* PCFiltros;
    QWidget* TSContratos;
    QWidget* TbsEmpleado;
    QCheckBox* CBAdicContr;
    QCheckBox* CBAdicEmple;
    qbe::StringGrid* SGAdicContr;
    qbe::StringGrid* SGAdicEmple;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc outside a cell's editor cancels, but asks first when criteria were typed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildGeneralPage();
    void buildFilterPage();
    void buildMenus();

    bool EjecutarQBE(std::vector<TArCampos>& campos, QString& criterios, bool abreWhere);
    void CargarFiltrosAdicionales();
    void showFilterPages(bool permiteFiltro, const std::vector<TArCampos>& campos);
    void collectFilters();

    void FormShow();
    void FormKeyPress();
    // OK, unless one of the two close-time checks keeps the dialog open.
    void closeWithOk();
    bool FormClose();
    void StringGrid1DblClick(qbe::StringGrid& grid, int col, int row);
    void StringGrid1MouseMove(qbe::StringGrid& grid, int col, int row, QPoint globalPosition);
    void Edit1Change(const QString& text);
    void KsCmbCodigo1Change(int index);
    void PruebaToken1Click(int index);
    void SetupFechaQBEClick(const QString& caption);
    void KsFchQBEClick();
    void RdGrpOrdenClick();
    void SpbArribaClick();
    void SpbAbajoClick();
    void SpdBttnBorradoClick();
    void SpdBttnAceptarClick();
    void SpdBttnLimpiarClick();
    void SpdBtnCriterioClick();
    // CBAdicContrClick and CBAdicEmpleClick: a checked box enables its grid for typing, an
    // unchecked one empties and disables it.
    void filterBoxClick(qbe::StringGrid& grid, bool checked);
    void LstVwConsultaClick();
    void LstVwConsultaEdited(QListWidgetItem& item, const QString& S);
    void SpdBttnNuevaClick();
    void SpdBttnAnteriorClick(int step);
    void SpdBttnBorraConsultaClick();
    void Renombrar1Click();

    qbe::StringGrid& GridActivo() const;
    qbe::CriteriaOptions criteriaOptions(bool opensWhere, const std::vector<TArCampos>& rows) const;
    // FStFormatoFecha, or the session's short date format when none was given.
    QString pickedDateFormat() const;
    // The rows of the criteria grid as records: column, type and criterion.
    std::vector<TArCampos> criteriaRows() const;
    QStringList orderingEntries() const;
    // In the order of their letters A, I, P, J, B.
    std::array<QCheckBox*, 5> statusBoxes() const;
    bool anyStatusChecked() const;
    void setImage(QListWidgetItem& item, int image) const;
    void addSavedQuery(const QString& name);

    QString FStFormatoFecha;
    QString FStFormatoSesion;
    QString FNameOwner;
    int FConsultas = 0;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    bool gBoPermiteFiltros = false;
    bool gBoFiltroAdicionalContr = false;
    bool gBoFiltroAdicionalEmple = false;
    QString gStValorIndicador;
    QString gStTabla;
    qbe::AdditionalFilterValues gStFiltrosAdicionales;
    bool restrictToFilters_ = false;
    bool askBeforeAll_ = true;
    // By criteria row (from 1 at index 0): the row's field holds numbers only.
    std::vector<bool> numericRows_;
    // What the criteria and filter cells held when the dialog was shown.
    QStringList shownValues_;
    QStringList typedValues() const;
    QButtonGroup* orderDirection_;
};
