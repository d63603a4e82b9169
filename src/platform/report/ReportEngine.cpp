/*
 * Keeps a template, a page setup and the bound data sets, and lays them out either into kept pages
 * or straight into a PDF file. A preparation goes in steps: beginPreparing creates the run and
 * prepareMore moves it on until it returns false; prepare does both in one go. The run writes into
 * the kept pages, so replacing the template or releasing the pages stops it first.
 */
#include "platform/report/ReportEngine.h"

#include "platform/format/DateTime.h"
#include "platform/report/PdfFile.h"
#include "platform/report/PreparedReport.h"

#include <utility>
#include <vector>

namespace platform::report {

struct ReportEngine::Private {
    ReportTemplate reportTemplate;
    PageSetup pageSetup;
    std::vector<std::pair<QString, RowSource*>> dataSets;
    // Declared before run, so that the run, which writes to it, is destroyed first.
    PreparedReport prepared;
    // Alive while a preparation goes on; it reads the template above, which stays as it is meanwhile.
    std::unique_ptr<LayoutRun> run;
    bool complete = false;

    // Made anew for each layout, so printedAt is the time of that layout.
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

// Also takes over the template's page setup, so a different one must be set after this call.
void ReportEngine::setTemplate(ReportTemplate reportTemplate)
{
    stopPreparing();
    d->reportTemplate = std::move(reportTemplate);
    d->pageSetup = d->reportTemplate.page;
}

const ReportTemplate& ReportEngine::reportTemplate() const { return d->reportTemplate; }

const PageSetup& ReportEngine::pageSetup() const { return d->pageSetup; }

void ReportEngine::setPageSetup(const PageSetup& setup) { d->pageSetup = setup; }

// Names match without regard to case, and binding a known name again replaces its rows. The engine
// does not own them.
void ReportEngine::setDataSet(const QString& name, RowSource* rows)
{
    for (auto& [known, bound] : d->dataSets) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
            bound = rows;
            return;
        }
    }
    d->dataSets.emplace_back(name, rows);
}

void ReportEngine::prepare()
{
    beginPreparing();
    try {
        while (prepareMore(QDeadlineTimer(QDeadlineTimer::Forever)))
            ;
    } catch (...) {
        // Half a report is no report.
        d->prepared.begin(DocumentInfo{});
        throw;
    }
}

void ReportEngine::beginPreparing()
{
    d->run.reset();
    d->complete = false;
    try {
        d->run = std::make_unique<LayoutRun>(d->request(onGetValue), d->prepared);
    } catch (...) {
        d->prepared.begin(DocumentInfo{});
        throw;
    }
}

// False both when the run has ended and when there was none. An error ends the run but leaves the
// pages laid out so far; prepare drops them.
bool ReportEngine::prepareMore(const QDeadlineTimer& deadline, int pages)
{
    if (!d->run)
        return false;
    try {
        if (d->run->step(deadline, pages))
            return true;
    } catch (...) {
        d->run.reset();
        throw;
    }
    d->run.reset();
    d->complete = true;
    return false;
}

void ReportEngine::stopPreparing() { d->run.reset(); }

bool ReportEngine::preparing() const { return d->run != nullptr; }

bool ReportEngine::complete() const { return d->complete; }

const PreparedReport& ReportEngine::preparedReport() const { return d->prepared; }

void ReportEngine::releasePages()
{
    stopPreparing();
    d->complete = false;
    d->prepared.begin(DocumentInfo{});
}

// Lays the report out again, leaving the prepared pages alone.
void ReportEngine::exportPdf(const QString& fileName)
{
    PdfFile file(fileName);
    layOutReport(d->request(onGetValue), file);
}

} // namespace platform::report
