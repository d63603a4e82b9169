#pragma once
// A report as the program holds it: a template, the row sources it reads by name, the
// handler that answers its variables. It lays the report out once into pages of
// positioned primitives; the preview, the PDF, the printer and the Excel export all read
// those same pages. No window: the preview (platform/preview) shows an engine's pages.
//
//   ReportEngine report;
//   report.setTemplate(templateFromFile(QStringLiteral(":/reports/listado.json")));
//   report.setDataSet(QStringLiteral("Personas"), &personas);
//   report.onGetValue = [](const QString& name) -> std::optional<Variant> { ... };
//   report.prepare();                       // all at once, or:
//   report.beginPreparing();
//   while (report.prepareMore(QDeadlineTimer(30))) { /* the program's other work */ }

#include "platform/com/RowSource.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplate.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <limits>
#include <memory>

class QDialog;

namespace platform::report {

class PreparedReport;

class ReportEngine {
public:
    ReportEngine();
    ~ReportEngine();
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    // Also resets the page set-up to the template's.
    void setTemplate(ReportTemplate reportTemplate);
    const ReportTemplate& reportTemplate() const;
    // The page the next preparation lays out: the template's unless the user changed it.
    const PageSetup& pageSetup() const;
    void setPageSetup(const PageSetup& setup);

    // Names match the template's without regard to case. The sources stay the program's;
    // the detail source must be open while the report is prepared.
    void setDataSet(const QString& name, RowSource* rows);

    // Asked for every variable the template prints that the engine does not know.
    VariableHandler onGetValue;
    // Called by a preview window with itself before it is shown, so that the program can
    // set its caption and border icons.
    std::function<void(QDialog& preview)> onPreview;

    // Lays the report out from the first row of its detail source, replacing the pages
    // prepared before. Raises what the layout raises; the previous pages are gone then.
    void prepare();

    // The same, a step at a time: beginPreparing() drops the pages prepared before and lays
    // out what comes before the first row; each prepareMore() goes on until the deadline
    // passes or `pages` more pages are complete, and is false once the report is complete
    // or stopped. An error of a step leaves the pages laid out so far, stopped.
    void beginPreparing();
    bool prepareMore(const QDeadlineTimer& deadline, int pages = std::numeric_limits<int>::max());
    // The pages laid out so far stay, and the report is not complete.
    void stopPreparing();
    bool preparing() const;
    // All rows laid out: what printing and saving wait for.
    bool complete() const;

    const PreparedReport& preparedReport() const;
    // Drops the prepared pages (and their temporary file), once nobody reads them any more.
    void releasePages();

    // Lays the report out straight into a PDF file, without keeping its pages.
    void exportPdf(const QString& fileName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::report
