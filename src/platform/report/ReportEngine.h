#pragma once
// A report as the program holds it: a template, the datasets it reads by name, the
// handler that answers its variables. prepare() lays it out once into pages of
// positioned primitives; the preview, the PDF, the printer and the Excel export all read
// those same pages.
//
//   ReportEngine report;
//   report.setTemplate(templateFromFile(QStringLiteral(":/reports/listado.json")));
//   report.setDataSet(QStringLiteral("Personas"), &personas);
//   report.onGetValue = [](const QString& name) -> std::optional<Variant> { ... };
//   report.prepare();
//   report.showPreview();

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplate.h"

#include <QString>

#include <functional>
#include <memory>

class QDialog;

namespace platform {
class ClientDataSet;
}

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
    // The page the next prepare() lays out: the template's unless the user changed it.
    const PageSetup& pageSetup() const;
    void setPageSetup(const PageSetup& setup);

    // Names match the template's without regard to case. The datasets stay the
    // program's; the detail dataset must be open when the report is prepared.
    void setDataSet(const QString& name, ClientDataSet* dataSet);

    // Asked for every variable the template prints that the engine does not know.
    VariableHandler onGetValue;
    // Called with the preview window before it is shown, so that the program can set
    // its caption and border icons.
    std::function<void(QDialog& preview)> onPreview;

    // Lays the report out from the first row of its detail dataset, replacing the pages
    // prepared before. Raises what the layout raises; the previous pages are gone then.
    void prepare();
    const PreparedReport& preparedReport() const;

    // Lays the report out straight into a PDF file, without keeping its pages.
    void exportPdf(const QString& fileName);

    // Shows the prepared pages in the modal preview window until the user closes it.
    void showPreview();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::report
