#pragma once
// The report data module: the home of the four reports' queries, templates and exporter.
// It owns every query and data source of the reports; the selection form reaches it
// through the module-wide reference DtmPsLista and tells it, through ReportSelection,
// which report is chosen and which period is stored.

#include "data/SClientDataSet.h"
#include "data/SDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace platform {
class AppServer;
}

// What the calculated fields read from the selection form: the report kind index
// (gInRGrInde) and the period as last stored (gDtFecInic, gDtFecFina; date-times as days
// since 1899-12-30). The form implements it and hands itself to setReportSelection.
class ReportSelection {
public:
    virtual ~ReportSelection() = default;
    virtual int reportKindIndex() const = 0;
    virtual double periodStart() const = 0;
    virtual double periodEnd() const = 0;
};

class TDtmPsLista : public QObject {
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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The single instance, created by the host's load call before the form.
extern QPointer<TDtmPsLista> DtmPsLista;
