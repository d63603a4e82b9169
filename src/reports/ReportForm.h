#pragma once
// The suite's unit UPsLista (TFrmPsLista).
// The module's main form: the one whose window the host embeds. The user types a
// subtitle and a period, chooses one of the four reports, narrows its rows with the
// report's selection button, sees them in the grid and presses Accept, which checks the
// period and hands the report to the data module to preview and, when asked, to export.

#include "forms/GrowingLayout.h"
#include "forms/ProcessForm.h"
#include "reports/ReportDataModule.h"
#include "reports/ReportSelection.h"

#include <QChar>
#include <QPointer>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TKsFecha;
class TVarselDBgrid;

class TFrmPsLista : public TFrmFormaProcesos, public ReportSelection {
    Q_OBJECT
public:
    // The data module (DtmPsLista) must exist: the form shows its queries.
    explicit TFrmPsLista(QWidget* parent = nullptr);
    ~TFrmPsLista() override;

    // The user code, as the report variables ask for it.
    QString CodUsua() const override;

    // Today's date (days since 1899-12-30) for the default period and the date pickers.
    std::function<double()> today;

    // Event handlers. Failures are raised with the fixed messages the user reads.
    void cmbEmpresaChange() override;
    // What the grid shows: the contracts or the acting assignments for those kinds.
    platform::ClientDataSet* DatosExportados() const override;
    void RadioGroup1Click();
    void KSDBQbe1SetupParametros();
    void KSDBQbe2SetupParametros();
    void KSDBQbe3SetupParametros();
    void EdtFecInicChange();
    void EdtFecFinaChange();
    void EdtFecInicExit();
    void EdtFecFinaExit();
    // A key typed into a date box; a key the box does not take comes back null.
    void EdtFecInicKeyPress(QChar& Key);
    void EdtFecFinaKeyPress(QChar& Key);
    void KsFecInicMouseDown();
    void KsFecInicClick();
    void KsFecFinaMouseDown();
    void KsFecFinaClick();
    void BitBtnAceptaClick();

    // The steps of Accept.
    void FechaInicial();
    void FechaFinal();
    void ValidarFechas();
    void obtenerReporte();

    // ReportSelection.
    int reportKindIndex() const override { return gInRGrInde; }
    double periodStart() const override { return gDtFecInic; }
    double periodEnd() const override { return gDtFecFina; }
    QString periodText() const override { return gStPerRepo; }

    // Form fields.
    double gDtFecInic = 0;
    double gDtFecFina = 0;
    qint32 gInRGrInde = 0;
    QString gStPerRepo;

    // Components, by the names of the form file.
    QLabel* Label1 = nullptr;
    QLineEdit* EdtTitulo = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EdtFecInic = nullptr;
    TKsFecha* KsFecInic = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EdtFecFina = nullptr;
    TKsFecha* KsFecFina = nullptr;
    // A radio group: its items are radio buttons in two columns.
    QGroupBox* RadioGroup1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* chkReportes = nullptr;
    TVarselDBgrid* VarselDBgrid1 = nullptr;
    TKSDBQbe* KSDBQbe2 = nullptr;
    TKSDBQbe* KSDBQbe3 = nullptr;
    // The status panel that counts the rows of the grid.
    QLabel* pnlRegistros = nullptr;

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void followTheWindow();
    void placeButtons();
    TDtmPsLista& datos() const;
    void closeSelections();
    void setPeriodParameters(platform::ClientDataSet& query);
    void setCompanyParameter(platform::ClientDataSet& query);
    bool storeDateOnExit(QLineEdit& box, double& date);
    void pickerFromBox(const QLineEdit& box, TKsFecha& picker);
    void boxFromPicker(QLineEdit& box, const TKsFecha& picker);
    void rebuildPeriodText();
    void dispatchReport();

    QPointer<TDtmPsLista> datos_;
    QButtonGroup* RadioGroup1Items = nullptr;
    // The size the form was drawn at, and how its controls use a larger window.
    QSize designedSize_;
    GrowingLayout growth_;
    // Steps 5 and 6 of the start-up have given KSDBQbe2 and KSDBQbe3 their queries.
    bool seleccionesIniciadas_ = false;
};

extern QPointer<TFrmPsLista> FrmPsLista;
