/*
 * Gathers the template, page set-up and datasets into one LayoutRequest and runs layOutReport() on
 * it. prepare() directs the pages into the kept PreparedReport, while exportPdf() repeats the
 * whole layout into a PdfFile, so it neither needs nor changes the prepared pages and asks
 * onGetValue again.
 */
#include "platform/report/ReportEngine.h"

#include "platform/app/Dialogs.h"
#include "platform/format/DateTime.h"
#include "platform/report/PdfFile.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"

#include <utility>
#include <vector>

namespace platform::report {

struct ReportEngine::Private {
    ReportTemplate reportTemplate;
    PageSetup pageSetup;
    std::vector<std::pair<QString, ClientDataSet*>> dataSets;
    PreparedReport prepared;

    // The result points at reportTemplate instead of copying it, so it is valid only while this
    // object lives. printedAt is read once here, which gives every page of one run the same date
    // and time.
    LayoutRequest request(const VariableHandler& variables) const
    {
        LayoutRequest result;
        result.reportTemplate = &reportTemplate;
        result.page = pageSetup;
        result.dataSets = dataSets;
        result.variables = variables;
        result.printedAt = now();
        return result;
    }
};

ReportEngine::ReportEngine() : d(std::make_unique<Private>()) {}

ReportEngine::~ReportEngine() = default;

void ReportEngine::setTemplate(ReportTemplate reportTemplate)
{
    d->reportTemplate = std::move(reportTemplate);
    // Read from the stored template, because the parameter has just been moved from.
    d->pageSetup = d->reportTemplate.page;
}

const ReportTemplate& ReportEngine::reportTemplate() const { return d->reportTemplate; }

const PageSetup& ReportEngine::pageSetup() const { return d->pageSetup; }

void ReportEngine::setPageSetup(const PageSetup& setup) { d->pageSetup = setup; }

void ReportEngine::setDataSet(const QString& name, ClientDataSet* dataSet)
{
    // Setting "personas" after "Personas" replaces the pointer and keeps the first spelling.
    for (auto& [known, bound] : d->dataSets) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
            bound = dataSet;
            return;
        }
    }
    d->dataSets.emplace_back(name, dataSet);
}

void ReportEngine::prepare()
{
    try {
        layOutReport(d->request(onGetValue), d->prepared);
    } catch (...) {
        // Half a report is no report.
        d->prepared.begin(DocumentInfo{});
        // The caller still receives the layout's own exception.
        throw;
    }
}

const PreparedReport& ReportEngine::preparedReport() const { return d->prepared; }

void ReportEngine::exportPdf(const QString& fileName)
{
    PdfFile file(fileName);
    layOutReport(d->request(onGetValue), file);
}

void ReportEngine::showPreview()
{
    ReportPreview preview(*this);
    if (onPreview)
        onPreview(preview);
    Dialogs::exec(preview);
}

} // namespace platform::report
