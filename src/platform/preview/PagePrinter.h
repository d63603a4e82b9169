#pragma once
// Prepared pages on a printer, drawn by the same painter as the preview's image.

#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"

class QPagedPaintDevice;
class QPrinter;

namespace platform::report {

// Pages first..last, 0-based, on the printer as it was set up (its paper is set to the
// report's). False when progress stopped it.
bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress = {});

// The report's paper and orientation without margins (the layout placed the margins).
void usePageSetup(QPagedPaintDevice& device, const PageSetup& setup);

} // namespace platform::report
