// Part of the suite's unit DPsLista (TDtmPsLista).
// The data module's reports: the four templates with their report datasets and
// variables, the printing operations that preview them, and the export operations that
// hand the same rows to the Excel exporter.

#include "reports/ReportDataModule.h"

#include "forms/BusyWindow.h"
#include "platform/app/Application.h"
#include "platform/dataset/Field.h"
#include "platform/format/FormatSettings.h"
#include "platform/preview/ReportPreview.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateReader.h"
#include "reports/ExcelExporter.h"

#include <functional>
#include <initializer_list>
#include <utility>

using platform::ClientDataSet;
using platform::Field;
using platform::Variant;
using platform::report::ReportEngine;

namespace {

// The application's tag carries the company code. It is read afresh on each call, so a query takes
// the company in force when it is reopened. The code has to fit 16 bits, the size the query
// parameters take.
qint16 currentCompany()
{
    return static_cast<qint16>(platform::Application::instance().tag());
}

// The restore step runs however the work ends; the work's error is the one the user sees.
template <class Work, class Restore>
void restoredAfter(Work work, Restore restore)
{
    try {
        work();
    } catch (...) {
        restore();
        throw;
    }
    // This call stands outside the try block, so a restore step that throws here is not run a
    // second time by the handler.
    restore();
}

// The query is closed first so that opening it runs it again with the new company, and it is left
// open for the work that follows. The parameter name is passed in because queries differ: the
// company header uses P_COD_EMPR, the ones reopened here PSMCOD_EMPR.
void reopenForCompany(ClientDataSet& query, const char* parameter)
{
    query.close();
    query.paramByName(QString::fromLatin1(parameter)).setAsSmallInt(currentCompany());
    query.open();
}

// The selection's criteria may end with an ordering of the user's; only a text without
// one gets the report's own. The test is the suite's: a blank before the keyword, in
// upper or in lower case.
void addDefaultOrdering(ClientDataSet& query, const QString& ordering)
{
    const QString& text = query.commandText();
    // An ordering added here stays in the command text. Printing again with the same text finds "
    // ORDER" and adds nothing, so the clause is not doubled. Any text passed as ordering must
    // begin with a blank, both to separate it from the criteria and to be found by this test.
    if (!text.contains(QStringLiteral(" ORDER")) && !text.contains(QStringLiteral(" order")))
        query.setCommandText(text + ordering);
}

void clearFilter(ClientDataSet& query)
{
    // Filtering goes off before its text is emptied, so the text does not change while a filter is
    // in force. The criteria in the command text still limit the rows.
    query.setFiltered(false);
    query.setFilter({});
}

Field& field(const ClientDataSet& query, const char* name)
{
    return query.fieldByName(QString::fromLatin1(name));
}

// "Right after" is the other field's position plus one at the moment of the move.
void moveAfter(const ClientDataSet& query, const char* moved, const char* anchor, int offset = 1)
{
    // With the anchor at index 4, the default offset puts the moved field at 5. An offset of 2
    // puts it at 6, leaving 5 to a field moved there before it.
    field(query, moved).setIndex(field(query, anchor).index() + offset);
}

void moveToEnd(const ClientDataSet& query, std::initializer_list<const char*> names)
{
    // Each field goes to the last place in turn and pushes the earlier ones forward, so the listed
    // order is kept: of 30 fields, three names end at 27, 28 and 29.
    for (const char* name : names)
        field(query, name).setIndex(query.fieldCount() - 1);
}

void setVisible(const ClientDataSet& query, std::initializer_list<const char*> names, bool visible)
{
    for (const char* name : names)
        field(query, name).setVisible(visible);
}

std::unique_ptr<ReportEngine> newReport(const char* name)
{
    auto report = std::make_unique<ReportEngine>();
    // The name must match a template in the application's Qt resources, for example
    // ":/reports/frxRepPlanta.json".
    report->setTemplate(platform::report::templateFromFile(QStringLiteral(":/reports/%1.json").arg(QLatin1String(name))));
    return report;
}

} // namespace

// The queries must exist before this runs, because their pointers are copied into every report
// here and not looked up again later.
void TDtmPsLista::createReports()
{
    frxRepContr = newReport("frxRepContr");
    frxRepEncar = newReport("frxRepEncar");
    frxRepPpalPlanta = newReport("frxRepPpalPlanta");
    frxRepPlanta = newReport("frxRepPlanta");
    const std::pair<const char*, ClientDataSet*> reportDataSets[] = {
        {"GnEmpre", QryRepGnEmpre}, {"LisPlanta", QryLisPlanta}, {"LisContr", QryLisContr},
        {"LisEncar", QryLisEncar},  {"EmAReem", QryEmaReem}};
    // reports() returns the four members as they are now, so this loop has to follow their
    // creation. Every report gets all five datasets, whichever its template uses.
    for (ReportEngine* report : reports()) {
        for (const auto& [name, query] : reportDataSets)
            report->setDataSet(QString::fromLatin1(name), query);
    }
    // The handlers capture this module, so a report must not be used after the module is gone.
    frxRepPlanta->onGetValue = [this](const QString& name) { return frxRepPlantaGetValue(name); };
    frxRepPpalPlanta->onGetValue = [this](const QString& name) { return frxRepPpalPlantaGetValue(name); };
    frxRepContr->onGetValue = [this](const QString& name) { return frxRepContrGetValue(name); };
    frxRepEncar->onGetValue = [this](const QString& name) { return frxRepEncarGetValue(name); };

    scExcelExport1 = new TscExcelExport(this);
    scExcelExport1->setObjectName(QStringLiteral("scExcelExport1"));
    scExcelExport1->SetDataset(QryLisPlanta);
}

std::vector<ReportEngine*> TDtmPsLista::reports() const
{
    return {frxRepContr.get(), frxRepEncar.get(), frxRepPpalPlanta.get(), frxRepPlanta.get()};
}

// --- report variables ----------------------------------------------------------------

std::optional<Variant> TDtmPsLista::reportVariable(const QString& name) const
{
    // Names are compared with case. Without a selection form the user code and the period are
    // empty texts, while an unknown name gives no value at all, so a caller can tell the two
    // apart.
    if (name == QLatin1String("gStUsuario"))
        return Variant(selection_ ? selection_->CodUsua() : QString());
    if (name == QLatin1String("gStDateFormat"))
        return Variant(platform::formatSettings().shortDateFormat);
    if (name == QLatin1String("gStTitu"))
        return Variant(gStTitu);
    if (name == QLatin1String("gStPerRepo"))
        return Variant(selection_ ? selection_->periodText() : QString());
    return std::nullopt;
}

std::optional<Variant> TDtmPsLista::frxRepPlantaGetValue(const QString& VarName) const
{
    return reportVariable(VarName);
}

std::optional<Variant> TDtmPsLista::frxRepPpalPlantaGetValue(const QString& VarName) const
{
    return reportVariable(VarName);
}

std::optional<Variant> TDtmPsLista::frxRepContrGetValue(const QString& VarName) const
{
    return reportVariable(VarName);
}

std::optional<Variant> TDtmPsLista::frxRepEncarGetValue(const QString& VarName) const
{
    return reportVariable(VarName);
}

// --- printing ------------------------------------------------------------------------

void TDtmPsLista::openCompanyHeader()
{
    // The header query stays open after printing on purpose: exportVisibleFields takes the company
    // name from it.
    QryRepGnEmpre->close();
    QryRepGnEmpre->paramByName(QStringLiteral("P_COD_EMPR")).setAsSmallInt(currentCompany());
    QryRepGnEmpre->open();
}

void TDtmPsLista::printAndClose(ClientDataSet& query, ReportEngine& report)
{
    restoredAfter(
        [&] {
            // Any value but "P" lays out the whole report with no preview and keeps its pages. The
            // query is closed on this path too, by the restore step.
            if (gStDesImpre != QLatin1String("P")) {
                query.open();
                report.prepare();
                return;
            }
            {
                // Until the preview is up, the clerk sees that the work goes on: reading
                // the rows and laying out the first page. The rest is laid out while the
                // preview is open, on this thread, between its events: the query and the
                // look-ups its scroll events re-open belong to this thread's connection.
                const BusyWindowScope busy(QStringLiteral("Preparando el reporte, espere por favor."));
                query.open();
                report.beginPreparing();
                report.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 1);
            }
            // Later pages are still read from the query while the preview is open, so this call
            // must return only when the preview ends; after it the pages are released and the
            // query is closed.
            platform::report::showPreview(report);
            // A long report's pages take memory and a temporary file until the next one.
            report.releasePages();
        },
        [&] { query.close(); });
}

void TDtmPsLista::imprimirPlanta()
{
    openCompanyHeader();
    reopenForCompany(*QryTipCarg, "PSMCOD_EMPR");
    QryLisPlanta->close();
    // The command text is changed only after the query is closed, and takes effect when
    // printAndClose opens it.
    addDefaultOrdering(*QryLisPlanta, QStringLiteral(" ORDER BY B.FEC_INGR DESC "));
    printAndClose(*QryLisPlanta, *frxRepPlanta);
}

void TDtmPsLista::imprimirPpalPlanta()
{
    openCompanyHeader();
    reopenForCompany(*QryTipCarg, "PSMCOD_EMPR");
    QryLisPlanta->close();
    // No default ordering is added for this report: the rows come in the order the command text
    // gives.
    printAndClose(*QryLisPlanta, *frxRepPpalPlanta);
}

void TDtmPsLista::imprimirContratos()
{
    reopenForCompany(*QryMotDeja, "PSMCOD_EMPR");
    openCompanyHeader();
    QryLisContr->close();
    // A filter left on the query would drop rows from the printed report, so it is cleared before
    // the query is opened.
    clearFilter(*QryLisContr);
    addDefaultOrdering(*QryLisContr, QStringLiteral(" ORDER BY B.COD_EMPL"));
    printAndClose(*QryLisContr, *frxRepContr);
}

void TDtmPsLista::imprimirEncargos()
{
    openCompanyHeader();
    QryLisEncar->close();
    clearFilter(*QryLisEncar);
    addDefaultOrdering(*QryLisEncar, QStringLiteral(" ORDER BY B.COD_EMPL"));
    // Opening moves to the first row, and every move of the report's walk keeps
    // QryEmaReem on the assignment being printed.
    printAndClose(*QryLisEncar, *frxRepEncar);
}

// --- Excel export --------------------------------------------------------------------

void TDtmPsLista::exportVisibleFields(ClientDataSet& query, const ReportEngine& report)
{
    // One exporter serves all four reports, so the previous report's columns must go first. The
    // new ones are added in the query's field order, which is why the exports move and hide fields
    // beforehand.
    scExcelExport1->FieldNames().clear();
    scExcelExport1->SetDataset(&query);
    for (const Field* each : query.fields()) {
        if (each->visible())
            scExcelExport1->FieldNames().append(each->fieldName());
    }
    scExcelExport1->Title = report.reportTemplate().name.trimmed();
    // The name is there only if a print has opened the header query; otherwise the export carries
    // an empty company.
    scExcelExport1->Company = QryRepGnEmpre->active()
                                  ? QryRepGnEmpre->fieldByName(QStringLiteral("NOM_EMPR")).asString().trimmed()
                                  : QString();
    scExcelExport1->ExportDataset();
}

void TDtmPsLista::exportArranged(ClientDataSet& query, const ReportEngine& report, const std::function<void()>& arrange,
                                 const std::function<void()>& restore)
{
    // Printing leaves the query closed, so the export opens it again. This happens before the
    // guarded part: if opening fails, no field has been moved or hidden and nothing needs
    // restoring.
    query.close();
    query.open();
    restoredAfter(
        [&] {
            arrange();
            exportVisibleFields(query, report);
        },
        [&] {
            // The query is closed before the fields go back, so their return is not played out on
            // an open query.
            query.close();
            restore();
        });
}

void TDtmPsLista::exportarPlanta()
{
    const ClientDataSet& query = *QryLisPlanta;
    exportArranged(
        *QryLisPlanta, *frxRepPlanta,
        [&] {
            arrangeStaffLookups();
            setVisible(query, {"SEX_EMPL", "DtfIdEmRe", "DtfNomEmRe", "DtfApeEmRe"}, false);
        },
        [&] {
            moveToEnd(query, {"DtfNmbEsca", "DtfNmbTipCar", "DtfNmbNivCarg"});
            // FUN_CARG is shown here although this export does not hide it, so it ends visible
            // after either staff export.
            setVisible(query, {"SEX_EMPL", "FUN_CARG", "DtfIdEmRe", "DtfNomEmRe", "DtfApeEmRe"}, true);
        });
}

void TDtmPsLista::exportarPpalPlanta()
{
    const ClientDataSet& query = *QryLisPlanta;
    exportArranged(
        *QryLisPlanta, *frxRepPpalPlanta,
        [&] {
            arrangeStaffLookups();
            setVisible(query, {"COD_RTEM", "DtfNomRtem", "DtfApeRTem", "FUN_CARG"}, false);
        },
        [&] {
            // The three look-ups stay beside their codes here instead of going to the end.
            // Arranging them again gives the same places, so the next staff export is not
            // affected.
            arrangeStaffLookups();
            setVisible(query, {"COD_RTEM", "DtfNomRtem", "DtfApeRTem", "FUN_CARG"}, true);
        });
}

void TDtmPsLista::exportarContratos()
{
    const ClientDataSet& query = *QryLisContr;
    exportArranged(
        *QryLisContr, *frxRepContr,
        [&] {
            moveAfter(query, "DtfNmbCodEsca", "cod_esca");
            moveAfter(query, "DtfNmbMotDeja", "cod_mdej");
        },
        [&] { moveToEnd(query, {"DtfNmbCodEsca", "DtfNmbMotDeja"}); });
}

void TDtmPsLista::exportarEncargos()
{
    const ClientDataSet& query = *QryLisEncar;
    exportArranged(
        *QryLisEncar, *frxRepEncar,
        [&] {
            moveAfter(query, "DtfNmbCodEsca", "cod_esca");
            moveAfter(query, "DtfNmbTipEnca", "TIP_ENCA");
            moveAfter(query, "DtfNomEmaReem", "COD_EMRE");
            // The offset of 2 relies on the line before: with COD_EMRE at 8, DtfNomEmaReem is
            // already at 9 and this field takes 10. With an offset of 1 it would land ahead of it.
            moveAfter(query, "DtfApeEmaReem", "COD_EMRE", 2);
            moveAfter(query, "DtfNomCarEmaReem", "COD_CARR");
        },
        [&] { moveToEnd(query, {"DtfNomEmaReem", "DtfApeEmaReem", "DtfNomCarEmaReem", "DtfNmbCodEsca", "DtfNmbTipEnca"}); });
}

// Both staff exports share this arrangement, so a change here alters the column order of both.
// Each anchor's position is read at its own move, so earlier moves do not upset later ones.
void TDtmPsLista::arrangeStaffLookups()
{
    moveAfter(*QryLisPlanta, "DtfNmbEsca", "COD_ESCA");
    moveAfter(*QryLisPlanta, "DtfNmbTipCar", "TIP_CARG");
    moveAfter(*QryLisPlanta, "DtfNmbNivCarg", "COD_NCAR");
}
