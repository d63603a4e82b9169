#pragma once
// Draws prepared pages: on an image for the preview, into a PDF file, on a printer. All
// three paint the same primitives through the same code, the text with the text engine,
// so what the preview shows is what the PDF and the paper get.

#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QString>

#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace platform::report {

// The painter's coordinates are report units (hundredths of a millimetre on the page).
void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources);

// The page on white paper at the resolution given (96 dots per inch is 100 % on screen).
QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch);

// Writes each page to a PDF file as it comes, so that a report can go to a file without
// keeping its pages. Fonts are embedded (subsets); a picture shown on every page is
// stored once. The file is not encrypted, which permits printing, changing, copying and
// annotating: Qt's PDF writer can neither encrypt nor set permissions, nor be told a
// quality for the JPEG it makes of colour pictures. A file left unfinished (an error, or
// progress stopping it) is removed.
class PdfFile : public PageSink {
public:
    explicit PdfFile(QString fileName);
    ~PdfFile() override;

    // Raises EInOutError when the file cannot be written.
    void begin(const DocumentInfo& info) override;
    void addPage(const PageContent& page, const ReportResources& resources) override;
    void finish() override;

private:
    QString fileName_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool firstPage_ = true;
};

// Both return false when progress stopped them; a stopped PDF file is removed.
bool writePdf(const PreparedReport& report, const QString& fileName, const Progress& progress = {});
// Pages first..last, 0-based, on the printer as it was set up (its paper is set to the report's).
bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress = {});

// The report's paper and orientation without margins (the layout placed the margins).
void usePageSetup(QPagedPaintDevice& device, const PageSetup& setup);

} // namespace platform::report
