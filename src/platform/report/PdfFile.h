#pragma once
// Prepared pages into a PDF file through cairo's PDF surface: the text goes in as the
// glyphs the text engine shaped, at the places it gave them, in subsets of the very font
// files Qt used; rules, rectangles and pictures as the other painters draw them.

#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>

namespace platform::report {

// Writes each page to a PDF file as it comes, so that a report can go to a file without
// keeping its pages. Fonts are embedded as subsets; a picture shown on every page is
// stored once. The file is not encrypted, which permits printing, changing, copying and
// annotating. A file left unfinished (an error, or progress stopping it) is removed.
class PdfFile : public PageSink {
public:
    explicit PdfFile(QString fileName);
    ~PdfFile() override;

    // Raises EInOutError when the file cannot be written.
    void begin(const DocumentInfo& info) override;
    void addPage(const PageContent& page, const ReportResources& resources) override;
    // Raises EInOutError when the file could not be written whole.
    void finish() override;

private:
    struct Writer;
    QString fileName_;
    std::unique_ptr<Writer> writer_;
};

// False when progress stopped it; a stopped PDF file is removed.
bool writePdf(const PreparedReport& report, const QString& fileName, const Progress& progress = {});

} // namespace platform::report
