// The printer gets the pages the PDF gets, through the preview's page printer.
#include "ReportFixture.h"

#include "platform/preview/PagePrinter.h"
#include "platform/report/PdfFile.h"

#include <QPrinter>

namespace report_tests {
namespace {

// Writes one prepared report to PDF directly and through a QPrinter, compares the text of both
// files, then prints a single page by itself. SetUp loads the logo and 21 people first, so the
// page range has a second page to pick.
class ReportPrinterTest : public DirectoryReportTest {
protected:
    void SetUp() override
    {
        setLogo(logoPicture());
        addPeople(21);
    }
};

TEST_F(ReportPrinterTest, PrinterGetsThePagesThePdfGets)
{
    const PreparedReport& report = prepare();
    const QString exported = filePath(QStringLiteral("exportado.pdf"));
    ASSERT_TRUE(writePdf(report, exported));
    const QString printed = filePath(QStringLiteral("impreso.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // The range counts from zero and includes both ends, hence pageCount() - 1.
    ASSERT_TRUE(printPages(report, printer, 0, report.pageCount() - 1));
    EXPECT_EQ(pdfToText(printed, {QStringLiteral("-layout")}), pdfToText(exported, {QStringLiteral("-layout")}));

    const QString secondPage = filePath(QStringLiteral("segunda.pdf"));
    printer.setOutputFileName(secondPage);
    // The reused printer keeps its PDF format; index 1 is the page numbered 2.
    ASSERT_TRUE(printPages(report, printer, 1, 1));
    const QString text = pdfToText(secondPage, {QStringLiteral("-layout")});
    EXPECT_TRUE(text.contains(QStringLiteral("Página: 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("Página: 1")));
}

} // namespace
} // namespace report_tests
