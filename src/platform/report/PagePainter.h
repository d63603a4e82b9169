#pragma once
// Draws prepared pages with QPainter: on an image for the preview, and on any paint device
// (the preview's printer). Both paint the same primitives through the same code, the text as the glyphs of the text
// engine, as the PDF painter (PdfFile) does, so what the preview shows is what the PDF
// and the paper get.

#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QString>

class QPainter;

namespace platform::report {

// The painter's coordinates are report units (hundredths of a millimetre on the page).
void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources);

// The page on white paper at the resolution given (96 dots per inch is 100 % on screen).
QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch);

// Scales the painter from report units to a device of the resolution given.
void useReportUnits(QPainter& painter, double dotsPerInch);

} // namespace platform::report
