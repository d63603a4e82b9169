/*
 * Writes real workbooks into a temporary folder and reads them back, as cells through
 * WorkbookReader or as raw XML for what the reader does not model. The file has to be finished
 * with close() before it is read. The writer takes row and column from zero, while references and
 * rowTexts count rows from one, so row 1, column 0 is A2. Refusals are compared by their full
 * message, and the date serial test at the end needs no file.
 */
#include "platform/excel/WorkbookWriter.h"
#include "platform/excel/WorkbookReader.h"

#include "platform/format/DateTime.h"
#include "support/Failures.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::excel::CellFormat;
using platform::excel::FontWeight;
using platform::excel::WorkbookWriter;
using test_support::failureOf;
using test_support::WorkbookCell;
using test_support::WorkbookReader;

// Each test gets its own fixture object and so its own folder, removed with it. The fixed file
// name therefore does not collide between tests.
class WorkbookWriterTest : public testing::Test {
protected:
    QString fileName() const { return folder_.filePath(QStringLiteral("libro.xlsx")); }

private:
    QTemporaryDir folder_;
};

TEST_F(WorkbookWriterTest, CellsKeepTheirTypesValuesAndFormats)
{
    {
        // The inner scope destroys the writer before the file is read, so nothing can still be
        // pending on it.
        WorkbookWriter writer(fileName(), QStringLiteral("VarseL - QryLisContr"));
        const CellFormat header = writer.addFormat(QString(), FontWeight::Bold);
        const CellFormat text = writer.addFormat(QStringLiteral("@"));
        const CellFormat whole = writer.addFormat(QStringLiteral("0"));
        const CellFormat date = writer.addFormat(QStringLiteral("dd/mm/yyyy"));
        writer.writeText(0, 0, u"Identificación", header);
        writer.writeText(0, 1, u"Nombres", header);
        writer.writeText(0, 2, u"Fecha Ingreso", header);
        writer.writeText(0, 3, u"Activo", header);
        writer.writeNumber(1, 0, 79845123, whole);
        writer.writeText(1, 1, u"Ñandú <&> \"Pérez\"", text);
        writer.writeDateTime(1, 2, platform::encodeDate(2024, 2, 29), date);
        writer.writeBoolean(1, 3, true, CellFormat());
        writer.writeBlank(2, 1, text);
        writer.writeBlank(2, 2, CellFormat());
        writer.close();
    }
    WorkbookReader workbook(fileName());
    EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("VarseL - QryLisContr")});
    EXPECT_EQ(workbook.rowTexts(1), (QStringList{QStringLiteral("Identificación"), QStringLiteral("Nombres"),
                                                 QStringLiteral("Fecha Ingreso"), QStringLiteral("Activo")}));
    // Not const, because operator[] is used for the lookups. It inserts a blank cell for a missing
    // reference, so B3 has to be counted before it is looked up, and C3 is only counted.
    std::map<QString, WorkbookCell> cells = workbook.cells();
    EXPECT_TRUE(cells[QStringLiteral("A1")].bold);
    EXPECT_EQ(cells[QStringLiteral("A2")].type, WorkbookCell::Type::Number);
    EXPECT_EQ(cells[QStringLiteral("A2")].number, 79845123.0);
    EXPECT_EQ(cells[QStringLiteral("A2")].formatCode, QStringLiteral("0"));
    EXPECT_FALSE(cells[QStringLiteral("A2")].bold);
    EXPECT_EQ(cells[QStringLiteral("B2")].type, WorkbookCell::Type::Text);
    EXPECT_EQ(cells[QStringLiteral("B2")].text, QStringLiteral("Ñandú <&> \"Pérez\""));
    EXPECT_EQ(cells[QStringLiteral("B2")].formatCode, QStringLiteral("@"));
    EXPECT_EQ(cells[QStringLiteral("C2")].type, WorkbookCell::Type::Number);
    EXPECT_EQ(cells[QStringLiteral("C2")].number, 45351.0); // Excel's day number of 29/02/2024
    EXPECT_EQ(cells[QStringLiteral("C2")].formatCode, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(cells[QStringLiteral("D2")].type, WorkbookCell::Type::Boolean);
    // The reader stores a Boolean as its number, so true comes back as 1.
    EXPECT_EQ(cells[QStringLiteral("D2")].number, 1.0);
    // An empty cell of a formatted column keeps the column's format; one without is not written.
    ASSERT_TRUE(cells.count(QStringLiteral("B3")));
    EXPECT_EQ(cells[QStringLiteral("B3")].type, WorkbookCell::Type::Blank);
    EXPECT_EQ(cells[QStringLiteral("B3")].formatCode, QStringLiteral("@"));
    EXPECT_FALSE(cells.count(QStringLiteral("C3")));
}

TEST_F(WorkbookWriterTest, HeaderStaysInViewWithFilterButtonsAndTheDocumentIsNamed)
{
    {
        WorkbookWriter writer(fileName(), QStringLiteral("Hoja"));
        writer.setProperties({QStringLiteral("Contratos"), QStringLiteral("Compañía Demo S.A.")});
        writer.freezeRows(1);
        // The arguments are first row, first column, last row and last column, from zero: 0, 0, 5,
        // 2 becomes A1:C6. Likewise column 1 in the next call becomes min and max 2 in the XML.
        writer.setAutoFilter(0, 0, 5, 2);
        EXPECT_TRUE(writer.setColumnWidth(1, 91));
        writer.writeText(0, 0, u"A", CellFormat());
        writer.close();
    }
    WorkbookReader workbook(fileName());
    const QString sheet = QString::fromUtf8(workbook.part(QStringLiteral("xl/worksheets/sheet1.xml")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("ySplit=\"1\""))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("state=\"frozen\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:C6\"/>")));
    // The closing quote is left out of the expected text, so a width stored with decimals after 91
    // also matches.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<col min=\"2\" max=\"2\" width=\"91")));
    EXPECT_TRUE(QString::fromUtf8(workbook.part(QStringLiteral("docProps/core.xml")))
                    .contains(QStringLiteral("<dc:title>Contratos</dc:title>")));
    EXPECT_TRUE(QString::fromUtf8(workbook.part(QStringLiteral("docProps/app.xml")))
                    .contains(QStringLiteral("<Company>Compañía Demo S.A.</Company>")));
}

TEST_F(WorkbookWriterTest, RefusesWhatExcelCannotHold)
{
    WorkbookWriter writer(fileName(), QStringLiteral("Hoja"));
    // Widths are refused by returning false, unlike the cells below, which raise an error. Excel's
    // widest column is 255, so 256 is the first width too large.
    EXPECT_FALSE(writer.setColumnWidth(0, 256));
    EXPECT_FALSE(writer.setColumnWidth(0, -1));
    // One character more than the 32767 a cell can hold.
    EXPECT_EQ(failureOf([&] { writer.writeText(0, 0, QString(32768, u'x'), CellFormat()); }),
              QStringLiteral("No se pudo escribir la celda A1: el texto pasa de los 32.767 caracteres que caben en "
                             "una celda."));
    // Excel's last column has index 16383, so this is the first one outside the sheet. The message
    // then gives row and column as numbers counted from one instead of a letter reference.
    EXPECT_EQ(failureOf([&] { writer.writeNumber(0, 16384, 1, CellFormat()); }),
              QStringLiteral("No se pudo escribir la celda (1, 16385): la celda está fuera de la hoja o en una fila "
                             "ya escrita."));
    EXPECT_EQ(failureOf([&] { writer.writeNumber(0, 0, std::numeric_limits<double>::quiet_NaN(), CellFormat()); }),
              QStringLiteral("No se pudo escribir la celda A1: el número no es finito."));
    // Rows already on their way to disk cannot be written again.
    writer.writeNumber(3, 0, 1, CellFormat());
    // Row index 3 has been started, so going back to index 2, which is A3, is refused. Callers
    // have to write rows from top to bottom.
    EXPECT_EQ(failureOf([&] { writer.writeNumber(2, 0, 1, CellFormat()); }),
              QStringLiteral("No se pudo escribir la celda A3: la celda está fuera de la hoja o en una fila ya "
                             "escrita."));
}

TEST_F(WorkbookWriterTest, SheetNamesExcelRefusesAreReported)
{
    // The name has 35 characters. The constructor itself refuses it, before any cell can be
    // written.
    EXPECT_EQ(failureOf([&] { WorkbookWriter(fileName(), QStringLiteral("VarseL - QryListadoDeContratosLargo")); }),
              QStringLiteral("No se pudo nombrar la hoja \"VarseL - QryListadoDeContratosLargo\": el nombre de la "
                             "hoja pasa de 31 caracteres."));
    EXPECT_EQ(failureOf([&] { WorkbookWriter(fileName(), QStringLiteral("Planta 2024/01")); }),
              QStringLiteral("No se pudo nombrar la hoja \"Planta 2024/01\": el nombre de la hoja contiene alguno "
                             "de los caracteres [ ] : * ? / \\."));
}

TEST_F(WorkbookWriterTest, AWorkbookNotClosedLeavesNoFile)
{
    {
        WorkbookWriter writer(fileName(), QStringLiteral("Hoja"));
        // Only the missing close() sets this apart from a normal run; the end of the scope must
        // discard the cell already written.
        writer.writeText(0, 0, u"a medias", CellFormat());
    }
    EXPECT_FALSE(QFileInfo::exists(fileName()));
}

TEST(ExcelSerial, AgreesWithTheToolkitFromMarch1900AndIsADayBehindBefore)
{
    // Excel counts a 29 February 1900 that never existed, as day 60. Dates before it are therefore
    // one lower than the toolkit's: 28 February is 60 there and 59 in Excel, while 1 March is 61
    // in both. A bare time such as 0.75 has no day to shift and stays as it is.
    struct Case {
        double toolkit;
        double excel;
    };
    for (const Case& c : {Case{platform::encodeDate(1900, 3, 1), 61}, Case{platform::encodeDate(1900, 2, 28), 59},
                          Case{platform::encodeDate(1900, 1, 1), 1}, Case{0.75, 0.75},
                          Case{platform::encodeDate(2024, 2, 29) + 0.5, 45351.5}})
        EXPECT_EQ(platform::excel::excelSerial(c.toolkit), c.excel) << c.toolkit;
}

} // namespace
