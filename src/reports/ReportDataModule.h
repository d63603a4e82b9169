#pragma once
// The suite's unit DPsLista (TDtmPsLista).
// The report data module: the home of the four reports' queries, templates and exporter.
// It owns every query and data source of the reports; the selection form reaches it
// through the module-wide reference DtmPsLista and tells it, through ReportSelection,
// which report is chosen and which period is stored.

#include "data/SClientDataSet.h"
#include "data/SDataSource.h"
#include "reports/ReportOperations.h"
#include "reports/ReportSelection.h"

#include "platform/com/Variant.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class AppServer;
}
namespace platform::report {
class ReportEngine;
}
class TscExcelExport;

class TDtmPsLista : public QObject, public ReportOperations {
    Q_OBJECT
public:
    explicit TDtmPsLista(QObject* parent = nullptr);
    ~TDtmPsLista() override;

    // Binds every query of the module to the application server of the form's connection.
    void setRemoteServer(const std::shared_ptr<platform::AppServer>& server);
    // The form whose report kind and period the calculated fields read; without one they
    // read report kind 0 and the zero date. The form clears it before it is destroyed.
    void setReportSelection(const ReportSelection* selection);

    // Components, in the order in which they are declared. Owned by the data module.
    SClientDataSet* QryLisPlanta;
    SClientDataSet* QryEmaReem;
    SClientDataSet* QryRepGnEmpre;
    SClientDataSet* QryCodEsca;
    SClientDataSet* QryTipCarg;
    SClientDataSet* QryNivCargo;
    SClientDataSet* QryMotDeja;
    SClientDataSet* QryBusNomRtem;
    SClientDataSet* QryBusEmReem;
    SClientDataSet* QryLisEncar;
    SDataSource* DsLisEncar;
    SDataSource* DsLisContr;
    SClientDataSet* QryLisContr;
    // The report templates, bound to their report datasets (GnEmpre, LisPlanta, LisContr,
    // LisEncar, EmAReem), and the Excel exporter.
    std::unique_ptr<platform::report::ReportEngine> frxRepContr;
    std::unique_ptr<platform::report::ReportEngine> frxRepEncar;
    std::unique_ptr<platform::report::ReportEngine> frxRepPpalPlanta;
    std::unique_ptr<platform::report::ReportEngine> frxRepPlanta;
    TscExcelExport* scExcelExport1;
    // The four templates, in the order above.
    std::vector<platform::report::ReportEngine*> reports() const;

    // Report subtitle and print destination, written by the form before printing.
    QString gStTitu;
    // Declared for one template's variable list; never assigned.
    QString gStNomReemp;
    QString gStApeReemp;
    QString gStDesImpre;

    // Event handlers of the queries.
    void QryLisPlantaCalcFields(platform::ClientDataSet& DataSet);
    void QryLisEncarAfterScroll(platform::ClientDataSet& DataSet);
    void QryLisEncarCalcFields(platform::ClientDataSet& DataSet);
    // The templates' variables: gStUsuario, gStDateFormat, gStTitu, gStPerRepo; any other
    // name is left to the engine (no value).
    std::optional<platform::Variant> frxRepPlantaGetValue(const QString& VarName) const;
    std::optional<platform::Variant> frxRepPpalPlantaGetValue(const QString& VarName) const;
    std::optional<platform::Variant> frxRepContrGetValue(const QString& VarName) const;
    std::optional<platform::Variant> frxRepEncarGetValue(const QString& VarName) const;

    // Printing: each opens what its report needs, re-opens the report's query with the
    // last selection's criteria (and a default ordering where the report has one),
    // previews the report until the user closes it, and closes the query.
    void imprimirPlanta() override;
    void imprimirPpalPlanta() override;
    void imprimirContratos() override;
    void imprimirEncargos() override;
    // Excel export: each re-opens the report's query, arranges its fields for the
    // report's columns, exports them, and restores the fields and closes the query
    // whether the export succeeded or not.
    void exportarPlanta() override;
    void exportarPpalPlanta() override;
    void exportarContratos() override;
    void exportarEncargos() override;

private:
    void createReports();
    std::optional<platform::Variant> reportVariable(const QString& name) const;
    void openCompanyHeader();
    // Opens the query, prepares the report and previews it; the query is closed after.
    void printAndClose(platform::ClientDataSet& query, platform::report::ReportEngine& report);
    void arrangeStaffLookups();
    // Re-opens the query, arranges its fields, exports the visible ones; the restore step
    // and the closing of the query run whether the export succeeded or not.
    void exportArranged(platform::ClientDataSet& query, const platform::report::ReportEngine& report,
                        const std::function<void()>& arrange, const std::function<void()>& restore);
    void exportVisibleFields(platform::ClientDataSet& query, const platform::report::ReportEngine& report);

    const ReportSelection* selection_ = nullptr;
    struct Private;
    std::unique_ptr<Private> d;
};

// The single instance, created by the host's load call before the form.
extern QPointer<TDtmPsLista> DtmPsLista;
