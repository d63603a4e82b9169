/*
 * Draws a run of prepared pages on a printer, a printed page for each. The paper is set before
 * painting starts, and after each page the caller's progress function decides whether to go on.
 */
#include "platform/preview/PagePrinter.h"

#include "platform/errors/errors.h"
#include "platform/report/PagePainter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace platform::report {

void usePageSetup(QPagedPaintDevice& device, const PageSetup& setup)
{
    // Paper sizes come in hundredths of a millimetre: 21590 by 27940 becomes 215.9 by 279.4 mm.
    // The fuzzy match lets a size very close to a standard one count as that standard paper.
    const QPageSize paper(QSizeF(setup.paperWidth / 100.0, setup.paperHeight / 100.0), QPageSize::Millimeter,
                          QString(), QPageSize::FuzzyMatch);
    const auto orientation =
        setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPageLayout layout(paper, orientation, QMarginsF(), QPageLayout::Millimeter);
    // The printer's unprintable edges do not move the page: the layout placed the margins.
    layout.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(layout);
}

bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress)
{
    usePageSetup(printer, report.info().page);
    printer.setDocName(report.info().title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("No se pudo imprimir en \"%1\"").arg(printer.printerName()));
    const int total = last - first + 1;
    for (int index = first; index <= last; ++index) {
        // Starting the painter already opened the first page; a new page before it would leave a
        // blank sheet.
        if (index > first)
            printer.newPage();
        // Saving and restoring keeps the unit scale of one page from adding to the next.
        painter.save();
        useReportUnits(painter, printer.resolution());
        paintPage(painter, report.page(index), report.resources());
        painter.restore();
        if (progress && !progress(index - first + 1, total)) {
            printer.abort();
            return false;
        }
    }
    painter.end();
    return true;
}

} // namespace platform::report
