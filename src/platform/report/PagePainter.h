#pragma once
// Draws prepared pages with QPainter: on an image for the preview, on a printer. Both
// paint the same primitives through the same code, the text as the glyphs of the text
// engine, as the PDF painter (PdfFile) does, so what the preview shows is what the PDF
// and the paper get.

#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace platform::report {

// The painter's coordinates are report units (hundredths of a millimetre on the page).
void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources);

// The page on white paper at the resolution given (96 dots per inch is 100 % on screen).
QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch);

// Pages first..last, 0-based, on the printer as it was set up (its paper is set to the
// report's). False when progress stopped it.
bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress = {});

// The report's paper and orientation without margins (the layout placed the margins).
void usePageSetup(QPagedPaintDevice& device, const PageSetup& setup);

} // namespace platform::report
