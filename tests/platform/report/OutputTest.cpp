// What the outputs make of the prepared pages: PDF, preview image, workbook.
#include "ReportFixture.h"

#include "platform/report/PagePainter.h"
#include "platform/report/PdfFile.h"
#include "platform/report/TextEngine.h"
#include "platform/report/WorkbookExport.h"

#include "support/Failures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace report_tests {
namespace {

using namespace sample;

// Half a millimetre.
constexpr double tolerance = 50;

// Long enough to wrap in its column. The PDF test looks for its separate lines, the workbook test
// for the whole text in one cell.
const QString longPosition =
    QStringLiteral("Profesional especializado en gestión del talento humano, nómina y prestaciones sociales");

// Runs a command-line tool and returns its standard output, waiting up to a minute. Error output
// is not returned, and a tool that cannot start yields an empty string, so the failure shows in
// the caller's checks.
QString toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Measures one placed line by wrapping its text again without a width limit, which gives the
// natural width of that line and not of its box.
int lineWidth(const PreparedReport& report, const TextBox& box, const PlacedLine& line)
{
    const FontStyle& font = report.resources().fonts.at(static_cast<std::size_t>(box.font));
    return wrapText(box.lineText(line), font, 0, false).front().width;
}

// Dates and times differ between two preparations of the same report.
QString withoutMoments(QString text)
{
    // Built once and shared by later calls. "31/01/2024 10:15:30" becomes "# #"; fixed dates such
    // as those of the period are replaced too, alike on both sides of a comparison.
    static const QRegularExpression moments(QStringLiteral("\\d\\d/\\d\\d/\\d{4}|\\d\\d:\\d\\d:\\d\\d"));
    return text.replace(moments, QStringLiteral("#"));
}

class ReportOutputTest : public DirectoryReportTest {
protected:
    void SetUp() override
    {
        setLogo(logoPicture());
        Person special;
        // The special person is added first and so becomes the first row on page 0, where the
        // tests look for the amount and the long text. The 20 others carry the report on to a
        // second page.
        special.position = longPosition;
        special.salary = 1234567.89;
        addPerson(special);
        addPeople(20);
    }
};

TEST_F(ReportOutputTest, PdfPrintsEveryLineWhereTheLayoutPutIt)
{
    const PreparedReport& report = prepare();
    const QString file = filePath(QStringLiteral("directorio.pdf"));
    ASSERT_TRUE(writePdf(report, file));
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match the captured text is empty and toInt() gives 0, so a missing tool fails this
    // check.
    EXPECT_EQ(pages.match(toolOutput(QStringLiteral("pdfinfo"), {file})).captured(1).toInt(), report.pageCount());
    const QString text = pdfToText(file, {QStringLiteral("-layout")});
    for (const char* expected : {"Directorio de personal", "Página: 1", "Página: 2", "$1.234.567,89", "Usuario: ADMIN",
                                 "Compañía de Ensayo S.A."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;

    const std::vector<PdfWord> words = pdfWords(file);
    for (int page = 0; page < 2; ++page) {
        for (const TextBox& box : textBoxes(report.page(page))) {
            for (const PlacedLine& line : box.lines) {
                // A line is looked up by its first word, because the left edge of that word is
                // where the line's origin should be. Later words would also depend on the spacing
                // between words.
                const QString first = box.lineText(line).section(u' ', 0, 0, QString::SectionSkipEmpty);
                const bool found = std::any_of(words.begin(), words.end(), [&](const PdfWord& word) {
                    // Text alone is not enough, as words repeat from row to row; page and position
                    // must agree too. An origin at x 1150 accepts a left edge from 1100 to 1200.
                    return word.page == page && word.text == first && std::abs(word.box.left() - line.origin.x()) <= tolerance
                        && std::abs(word.box.top() - line.origin.y()) <= tolerance;
                });
                EXPECT_TRUE(found) << "page " << page << ": \"" << first.toStdString() << "\" at " << line.origin.x()
                                   << ", " << line.origin.y();
            }
        }
    }
    // A right-aligned amount ends at its box's right edge, less the padding.
    const std::optional<TextBox> salary = findText(report.page(0), QStringLiteral("$1.234.567,89"));
    ASSERT_TRUE(salary);
    const auto amount = std::find_if(words.begin(), words.end(), [](const PdfWord& word) {
        return word.page == 0 && word.text == QStringLiteral("$1.234.567,89");
    });
    // Has to stop the test, as the next line dereferences the iterator.
    ASSERT_NE(amount, words.end());
    EXPECT_NEAR(amount->box.right(), salary->box.x() + salary->box.width() - 50, tolerance);
}

TEST_F(ReportOutputTest, PdfEmbedsItsFonts)
{
    const QString file = filePath(QStringLiteral("fuentes.pdf"));
    ASSERT_TRUE(writePdf(prepare(), file));
    const QStringList lines = toolOutput(QStringLiteral("pdffonts"), {file}).split(u'\n', Qt::SkipEmptyParts);
    // The tool prints two heading lines before the fonts, so more than two lines means at least
    // one font is listed.
    ASSERT_GT(lines.size(), 2);
    for (const QString& line : lines.mid(2)) {
        SCOPED_TRACE(line.toStdString());
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5);
        // Counted from the right because a font type may contain spaces. The last five columns are
        // embedded, subset, unicode and the two numbers of the object ID, so the fifth from the
        // end tells whether the font is embedded.
        EXPECT_EQ(columns.at(columns.size() - 5), QStringLiteral("yes")) << line.toStdString();
    }
}

TEST_F(ReportOutputTest, PdfPassesASecondReadersCheck)
{
    const QString file = filePath(QStringLiteral("revisado.pdf"));
    ASSERT_TRUE(writePdf(prepare(), file));
    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    // The exit code means something only once the process has ended, so a timeout stops the test
    // here.
    ASSERT_TRUE(check.waitForFinished(60000));
    // Both channels are joined so that the search and the failure message cover warnings as well
    // as the normal report.
    const QString output = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("No syntax or stream encoding errors found"))) << output.toStdString();
}

TEST_F(ReportOutputTest, StreamedPdfHasTheSamePagesAsThePreparedOne)
{
    const QString prepared = filePath(QStringLiteral("preparado.pdf"));
    const QString streamed = filePath(QStringLiteral("directo.pdf"));
    ASSERT_TRUE(writePdf(prepare(), prepared));
    // Lays the report out again while writing, so its printed time can differ from the first
    // file's; withoutMoments evens that out.
    engine.exportPdf(streamed);
    EXPECT_EQ(withoutMoments(pdfToText(streamed, {QStringLiteral("-layout")})),
              withoutMoments(pdfToText(prepared, {QStringLiteral("-layout")})));

    // A layout that fails half-way leaves no half-written file behind.
    answers.remove(QStringLiteral("gStUsuario"));
    const QString broken = filePath(QStringLiteral("roto.pdf"));
    EXPECT_NE(test_support::failureOf([&] { engine.exportPdf(broken); }), test_support::kNoError);
    EXPECT_FALSE(QFile::exists(broken));
}

TEST_F(ReportOutputTest, PreviewImageIsInkedWhereTheLayoutPlacedText)
{
    const PreparedReport& report = prepare();
    const PageContent page = report.page(0);
    constexpr double dotsPerInch = 192;
    const QImage image = renderPage(page, report.resources(), report.info().page, dotsPerInch);
    // Converts layout units to image dots and drops the fraction: unitsPerInch units give 192
    // dots.
    const auto dots = [](double units) { return static_cast<int>(units * dotsPerInch / unitsPerInch); };
    ASSERT_EQ(image.width(), qRound(pageWidth * dotsPerInch / unitsPerInch));
    // Scans the dots of a rectangle, edges included, and stops at the first dark one.
    const auto inked = [&](const QRect& units) {
        for (int y = dots(units.top()); y <= dots(units.bottom()); ++y) {
            for (int x = dots(units.left()); x <= dots(units.right()); ++x) {
                // The gray row background has a level of 230 and so does not count as ink; dark
                // text falls below 128.
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
            }
        }
        return false;
    };
    for (const TextBox& box : textBoxes(page)) {
        for (const PlacedLine& line : box.lines) {
            // The area is the line's own width and height, not the box's, so ink elsewhere in a
            // tall box cannot stand in for a missing line.
            const QRect ink(line.origin, QSize(lineWidth(report, box, line), lineHeightOf(report, box)));
            EXPECT_TRUE(inked(ink)) << box.lineText(line).toStdString();
        }
    }
    // Nothing in the top margin; the row background where no text is; the logo.
    EXPECT_FALSE(inked(QRect(0, 0, pageWidth, margin - 10)));
    // Takes the first text that begins with 2 as the code of the second row, whose band then
    // supplies the height for the background sample.
    const std::vector<TextBox> codes = textsStartingWith(page, QStringLiteral("2"));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(QColor(image.pixel(dots(margin + 1650), dots(codes[0].box.y() + 200))), QColor(0xe6, 0xe6, 0xe6));
    // The logo's box is 1800 by 1500 at the margin, so this point is its centre.
    EXPECT_EQ(QColor(image.pixel(dots(margin + 900), dots(margin + 750))), QColor(230, 180, 0));
}

TEST_F(ReportOutputTest, WorkbookGetsThePagesTextsWithoutEmptyRowsOrPictures)
{
    const PreparedReport& report = prepare();
    // Built from the whole report and then used for each page, so the pages share one set of
    // columns.
    const SheetGrid grid(report);
    int rowCount = 0;
    for (int page = 0; page < report.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const std::vector<SheetRow> rows = grid.rowsOf(report.page(page));
        ASSERT_GE(rows.size(), 3U);
        rowCount += static_cast<int>(rows.size());
        const auto texts = [](const SheetRow& row) {
            QStringList list;
            for (const SheetCell& cell : row) {
                EXPECT_FALSE(cell.text.isEmpty());
                list << cell.text;
            }
            return list;
        };
        for (const SheetRow& row : rows)
            EXPECT_FALSE(row.empty());
        // The logo shares the top of the page but adds no cell, so the first row holds exactly
        // these two texts.
        EXPECT_EQ(texts(rows.front()),
                  (QStringList{QStringLiteral("Compañía de Ensayo S.A."), QStringLiteral("Página: %1").arg(page + 1)}));
        EXPECT_EQ(texts(rows.back()),
                  (QStringList{QStringLiteral("Usuario: ADMIN"), QStringLiteral("Formato de fecha: dd/MM/yyyy")}));
    }
    // The first row: its code under the caption's column, the wrapped text whole in one cell.
    const std::vector<SheetRow> first = grid.rowsOf(report.page(0));
    // Compares whole texts, so looking for "1" does not stop at "Página: 1".
    const auto cellOf = [&](const QString& text) -> std::optional<SheetCell> {
        for (const SheetRow& row : first) {
            for (const SheetCell& cell : row) {
                if (cell.text == text)
                    return cell;
            }
        }
        return std::nullopt;
    };
    // Stops the test if a cell is missing, since the checks below read these cells through the
    // optional.
    ASSERT_TRUE(cellOf(QStringLiteral("Código")) && cellOf(QStringLiteral("1")) && cellOf(longPosition));
    EXPECT_EQ(cellOf(QStringLiteral("1"))->column, cellOf(QStringLiteral("Código"))->column);
    EXPECT_TRUE(cellOf(QStringLiteral("Código"))->bold);
    EXPECT_EQ(cellOf(QStringLiteral("$1.234.567,89"))->alignment, HorizontalAlignment::Right);

    const QString file = filePath(QStringLiteral("directorio.xlsx"));
    ASSERT_TRUE(writeWorkbook(report, file));
    // A workbook is a zip archive, so its sheet can be read as plain XML without a spreadsheet
    // program.
    const QString sheet = toolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    // The pages go one after another into a single sheet, so its rows must equal the sum over the
    // pages.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), rowCount);
    EXPECT_TRUE(sheet.contains(longPosition));
    EXPECT_TRUE(sheet.contains(QStringLiteral("Directorio de personal")));
}

TEST_F(ReportOutputTest, FilesThatCannotBeWrittenAreReported)
{
    const PreparedReport& report = prepare();
    // Only a path is formed here; the folder is not created, so neither file can be opened for
    // writing.
    const QString folder = filePath(QStringLiteral("no-existe"));
    QString className;
    EXPECT_EQ(test_support::failureOf([&] { writePdf(report, folder + QStringLiteral("/a.pdf")); }, &className),
              QStringLiteral("No se pudo crear el archivo \"%1/a.pdf\"").arg(folder));
    EXPECT_EQ(className, QStringLiteral("EInOutError"));
    const QString message = test_support::failureOf([&] { writeWorkbook(report, folder + QStringLiteral("/a.xlsx")); },
                                                    &className);
    // The message ends with a reason after the colon, which is left out of the comparison; the
    // path and the exception class are fixed.
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo escribir el libro \"%1/a.xlsx\": ").arg(folder)))
        << message.toStdString();
    EXPECT_EQ(className, QStringLiteral("EInOutError"));
}

} // namespace
} // namespace report_tests
