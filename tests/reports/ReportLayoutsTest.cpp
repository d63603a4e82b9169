// The four report layouts as the user gets them: each report printed by its operation of
// the data module on the real in-process server, saved as PDF through the preview's own
// save action, and read back with poppler's pdftotext: the header, the column captions
// and the footer on every page, the rows in the report's order, a long position title
// that wraps (and grows its row where the row stretches), and a sample of items of every
// band at their place in millimetres.

#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/app/Application.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"
#include "reports/ReportDataModule.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using platform::Application;
using test_support::DatabaseFile;
using test_support::DemoServer;
using test_support::ScriptedDialogs;

namespace {

// Drives four print operations from a table of cases and checks each PDF against the numbers and
// texts in that table. The shared fixture starts a server, loads generated rows into its database
// and connects; the first test that needs a report prints it and the result is cached for the
// others. A print needs the global module pointer, the query parameters and the scripted dialog
// answers in place first. The PDF is then read twice, as page text for content and as words with
// positions for order and placement, and the tests combine both with values computed from the
// employee index.
constexpr int kCompany = 61;
// Enough rows to pass one page even at the smallest row pitch: 24 rows of 8 mm take 192 mm, more
// than the height between the margins leaves after the header and footer. It must stay at 31 or
// less, because start days are derived from it within March, and must not be a multiple of 7, or
// start days would repeat.
constexpr int kEmployees = 24;
// The identifications run from 6101 to 6124. Rows are recognised in the PDF by a number in this
// range, so it must not overlap other numbers that print in the identification column.
constexpr int kFirstIdentification = 6101;
// The one employee whose position has a title long enough to wrap onto three lines.
constexpr int kLongTitleEmployee = 3;
// The wrap test splits this title at its spaces and expects one word on each line, so a
// replacement needs three words that cannot share a line. It is converted with fromLatin1, so it
// must stay plain ASCII.
const char* const kLongTitle = "SUPERVISOR TELECOMUNICACIONES DOCUMENTAL";

// Goes into the fixture between SQL quotes and is later looked for in the printed header, so it
// must not contain an apostrophe.
const QString kCompanyName = QStringLiteral("Diseños y Formatos S.A.S.");
const QString kSubtitle = QStringLiteral("Corte de marzo para la junta directiva");
// Must name the same days as periodStart and periodEnd of Selection; nothing derives one from the
// other.
const QString kPeriod = QStringLiteral("Desde 01/03/2024 hasta 31/03/2024");
// Serves as the connecting user, as the user the selection reports, and as the name expected in
// the footer.
const QString kUser = QStringLiteral("DEMO");

// Employee indexes count from 0, while the printed numbers in names count from 1: index 0 is
// identification 6101 with the name Nombre01.
int identificationOf(int employee) { return kFirstIdentification + employee; }

// Start dates out of step with the identifications, so that both orderings show.
int startDayOf(int employee) { return 1 + (7 * employee) % kEmployees; }

// Draws a small two-colour picture in memory and returns it as PNG bytes, so the fixture needs no
// image file. The painter is ended before the image is encoded, so that the drawing is complete by
// then.
QByteArray logoPng()
{
    QImage logo(92, 64, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QPainter painter(&logo);
    painter.fillRect(QRect(10, 10, 72, 44), Qt::yellow);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return bytes;
}

// Builds one SQL script: first the company and its look-up rows, then for each employee a person,
// a position, a contract and an acting assignment. The rows refer to each other by codes written
// out in the text, such as 'ACTIV' or 'C1', so a code changed in one statement must be changed in
// the others too.
QString fixtureSql()
{
    // The first arg fills every %1 with the company; the call with three arguments then fills %2,
    // %3 and %4 in a single pass. The logo is written in hexadecimal because it stands inside an
    // X'...' blob literal.
    QString sql = QStringLiteral(
                      "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO) "
                      "VALUES (%1, 'FORMAT', '%2', 900123456, 1, X'%3');"
                      "INSERT INTO NM_ESCAR (COD_EMPR, COD_ESCA, NOM_ESCA) VALUES (%1, 'ACTIV', 'Activo');"
                      "INSERT INTO NM_ESCAR (COD_EMPR, COD_ESCA, NOM_ESCA) VALUES (%1, 'ENCAR', 'En encargo');"
                      "INSERT INTO AC_TIPCA (COD_EMPR, TIP_CARG, NOM_TIPC) VALUES (%1, 'P', 'Planta permanente');"
                      "INSERT INTO AC_NIVEL (COD_EMPR, COD_NIVE, NOM_NIVE) VALUES (%1, '01', 'Profesional');"
                      "INSERT INTO NM_MDEJA (COD_EMPR, COD_MDEJ, NOM_MDEJ) VALUES (%1, 'RENUN', 'Renuncia');"
                      "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (%1, 'ANA001', 'Analista de Nómina', '01');"
                      "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (%1, 'SUP001', '%4', '01');"
                      "INSERT INTO GN_CCOST (COD_EMPR, COD_CCOS, NOM_CCOS) VALUES (%1, 1, 'Administración');"
                      "INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, IDE_NIVE, COD_NIVE, NOM_NIVE) "
                      "VALUES (%1, 1, 1, 1, 1, 1, 'Gerencia');"
                      "INSERT INTO GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, NUM_NIVE, IDE_NIVE, COD_NIVE) "
                      "VALUES (%1, 1, 1, 1, 1, 1, 1);")
                      .arg(kCompany)
                      .arg(kCompanyName, QString::fromLatin1(logoPng().toHex()), QString::fromLatin1(kLongTitle));
    // Gives the long title to one employee only, so every other row keeps its normal height and
    // the neighbouring row can serve as the measure.
    const auto titleOf = [](int employee) {
        return employee == kLongTitleEmployee ? QStringLiteral("SUP001") : QStringLiteral("ANA001");
    };
    for (int employee = 0; employee < kEmployees; ++employee) {
        // Each employee stands in for the next one, and the last wraps round to the first: 6101
        // replaces 6102, and 6124 replaces 6101. The two numbers in a row therefore always differ,
        // which lets a test tell them apart.
        const int replaced = (employee + 1) % kEmployees;
        // Padded to two digits so that no name is the beginning of another. The placement test
        // matches by prefix, and an unpadded Nombre1 would also match Nombre10.
        const QString number = QStringLiteral("%1").arg(employee + 1, 2, 10, QLatin1Char('0'));
        // Each chained arg below replaces the lowest marker still left, so the calls must stay in
        // the order %1 to %9. The start date is a complete string before it is inserted, so its
        // own %1 does not clash with the markers here.
        sql += QStringLiteral(
                   "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, SEX_EMPL) "
                   "VALUES (%1, %2, 'Nombre%3', 'Apellido%3', 'F');"
                   "INSERT INTO AC_PLANT (COD_EMPR, RMT_PLAN, COD_EMPL, COD_CARG, COD_ESCA, TIP_CARG, COD_CCOS, COD_ARBO, "
                   "IDE_ARBO, RMT_NIVE, FUN_CARG, OBS_ERVA) VALUES (%1, %4, %2, '%5', 'ACTIV', 'P', 1, 1, 1, 1, "
                   "'Funciones%3 del cargo', 'Observación%3 de la planta');"
                   "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, TIP_CONT, COD_CARG, COD_ESCA, COD_CCOS, COD_MDEJ, "
                   "FEC_CONT, FEC_INGR, FEC_VENC, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, IND_SIND, IND_ACTI) "
                   "VALUES (%1, %2, 'C1', 'F', '%5', 'ACTIV', 1, 'RENUN', '%6', '%6', '2024-12-31 00:00:00', 1, 1, 1, %4, "
                   "3500000, 'N', 'A');"
                   "INSERT INTO nm_encar (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA, TIP_ENCA, RMT_PLAN, COD_CARG, COD_ESCA, "
                   "COD_EMRE, COD_CARR, RMT_PLAR, FEC_INIC, FEC_FINA, IND_ESTA, SUE_BASI, SUE_BASR) VALUES (%1, %2, 'C1', 1, "
                   "'T', %4, '%5', 'ENCAR', %7, '%8', %9, '2024-03-05 00:00:00', '2024-03-25 00:00:00', 'A', 3500000, "
                   "4200000);")
                   .arg(kCompany)
                   .arg(identificationOf(employee))
                   .arg(number)
                   .arg(employee + 1)
                   .arg(titleOf(employee))
                   .arg(QStringLiteral("2024-03-%1 00:00:00").arg(startDayOf(employee), 2, 10, QLatin1Char('0')))
                   .arg(identificationOf(replaced))
                   .arg(titleOf(replaced))
                   .arg(replaced + 1);
    }
    return sql;
}

// The selection form as the data module reads it.
class Selection : public ReportSelection {
public:
    // The kind is set for each case before printing; the period and user are the same in all
    // cases. Every start date made by startDayOf, from 1 to 24 March, lies inside this period, so
    // no employee starts outside it.
    int reportKindIndex() const override { return kind; }
    double periodStart() const override { return platform::encodeDate(2024, 3, 1); }
    double periodEnd() const override { return platform::encodeDate(2024, 3, 31); }
    QString periodText() const override { return kPeriod; }
    QString CodUsua() const override { return kUser; }

    int kind = 0;
};

// --- the PDF as pdftotext reads it --------------------------------------------------

constexpr double kMillimetresPerPoint = 25.4 / 72;
// In millimetres. It is well below the 2.364 mm between two lines of 6 pt text, so a word one line
// too high or too low does not pass.
constexpr double kTolerance = 0.5;
// Needed for the footer, whose place is counted up from the bottom edge of the page; the other
// bands are counted down from the top.
constexpr double kPageHeight = 215.9;
// Applies to the left, top and bottom. Positions in the case table are counted from inside it,
// whereas pdftotext counts from the page's corner, so it is added before comparing.
constexpr double kMargin = 10;
// The engine's space between an item's frame and its text.
constexpr double kPaddingX = 0.5;
// Present above and below the text, so a stretched item needs it twice, while the top of a line is
// shifted by it once.
constexpr double kPaddingY = 0.25;
// From one line of 6 pt Arial to the next.
constexpr double kLineOf6pt = 2.364;

// Positions are millimetres from the upper left corner of the page, and pages count from 0. The
// right edge is kept because centred and right-aligned items are checked with the word's own
// width.
struct Word {
    int page = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    QString text;
};

// Runs the tool and returns its standard output. A start failure, a run over 30 seconds or a
// nonzero exit code records a test failure and yields an empty string, so the caller goes on with
// no pages or words instead of stopping here.
QString pdftotext(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext " << arguments.join(u' ').toStdString() << " failed";
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Walks the page and word tags in document order and gives each word the page whose tag came last.
// The coordinates come in points and are converted here, so the rest of the code deals in
// millimetres alone.
std::vector<Word> wordsOf(const QString& pdf)
{
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    const QString html = pdftotext({QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> words;
    // Starts before the first page because each page tag raises it: the first one makes it 0.
    int page = -1;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        // A page tag matches the first alternative and has no captured coordinates, so it must be
        // handled before the word fields are read.
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        // The output is markup, in which an ampersand comes escaped; it is turned back so that
        // words compare as printed.
        QString text = match.captured(4);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back(Word{page, match.captured(1).toDouble() * kMillimetresPerPoint,
                             match.captured(2).toDouble() * kMillimetresPerPoint,
                             match.captured(3).toDouble() * kMillimetresPerPoint, text});
    }
    return words;
}

// --- the four reports -------------------------------------------------------------

enum class Ordering { ByStartDateDescending, ByIdentification, AsTheServerReturns };
enum class Align { Left, Center, Right };
enum class Band { PageHeader, ColumnHeader, Row, Footer };

// An item by the first word it prints (for a centred item its only word, for an item
// aligned right its last), its place inside its band as the layout gives it; for a row,
// top counts from the top of the row's detail band (its child bands lie below it).
struct Place {
    // Selects the base that top is added to: the top margin, the end of the page header, the first
    // row, or the start of the footer.
    Band band;
    const char* word;
    double left;
    double top;
    // Enters the expected position for centred and right-aligned items only; for items aligned
    // left it does not affect the check.
    double width;
    Align align = Align::Left;
};

struct ReportCase {
    const char* name;
    // A pointer to the data module's print method, so that one routine can print all the cases on
    // a module it creates itself.
    void (TDtmPsLista::*print)();
    int kind;
    // Points to a member that is itself a pointer, so it is dereferenced twice: once for the
    // member of the module, once for the data set.
    SClientDataSet* TDtmPsLista::*query;
    // Tells whether the query takes the two dates. It is separate from printsPeriod: Planta prints
    // the period although its query gets no dates here.
    bool periodParameters;
    double pageHeaderHeight;
    double columnHeaderHeight;
    // The band between the column header and the first row. No sample item lies in it, but its
    // height shifts the rows of the first page.
    double masterHeight;
    double footerHeight;
    // A row with its child bands, every text on one line.
    double rowPitch;
    const char* title;
    // Kept for each report because Contratos prints a different spelling from the other three. The
    // page number is appended directly, so the trailing space belongs to the label.
    const char* pageLabel;
    bool printsPeriod;
    Ordering ordering;
    // Each entry must stand on one line of the page text. A caption that wraps is therefore listed
    // in pieces, such as "Nro" and "Contrato".
    QStringList captions;
    // Where the identification of each row prints, inside the detail band.
    double identificationLeft;
    // Controls two expectations together: whether the title's third line prints, and whether the
    // distance to the next row increases.
    bool longTitleGrowsItsRow;
    std::vector<Place> places;
};

// Stands for any number where the row's value is not known beforehand.
const char* const kAnyNumber = "<número>";

// The footer items are the same in the four reports but for the first two places.
std::vector<Place> footerPlaces(double programLeft, double userLeft, double userWidth, double top)
{
    return {
        {Band::Footer, "VarseL:", programLeft, top, 28},
        {Band::Footer, "Usuario:", userLeft, top, userWidth},
        {Band::Footer, "Formato", 250, top, 52},
        {Band::Footer, "Orvalia", 305, top, 25},
    };
}

// Takes the places by value and appends to that copy, so each case can be written as a single
// expression in the table.
std::vector<Place> withFooter(std::vector<Place> places, const std::vector<Place>& footer)
{
    places.insert(places.end(), footer.begin(), footer.end());
    return places;
}

// Encargos must stay last, because the acting assignments suite picks its case with back(). The
// names must be unique and made of letters and digits, since they serve as cache keys, PDF file
// names and test names.
const std::vector<ReportCase>& reportCases()
{
    // Row samples describe the first row of the first page, so they depend on the order. Planta
    // starts with the latest start date: index 17 gives 1 + 119 % 24 = 24 March, hence 6118 and
    // Nombre18. Contratos and Encargos start with 6101. PpalPlanta has no fixed first row, so its
    // samples are texts shared by all rows. A top of 8 + 1 means 1 mm into the child band below an
    // 8 mm detail band.
    static const std::vector<ReportCase> cases = {
        {"Planta", &TDtmPsLista::imprimirPlanta, 0, &TDtmPsLista::QryLisPlanta, false, 35, 28, 6, 7, 8 + 6 + 6 + 2,
         "Reporte de Planta de Personal", "Página: ", true, Ordering::ByStartDateDescending,
         {"Id Plant", "Identificación", "Nombres", "Nombre Cargo", "Estado del Cargo", "Tipo de Cargo",
          "Nombre de Centro Costo", "Dependencia", "Id R Temp", "Nombre Reem. Temporal:", "Observaciones", "Funciones"},
         11, true,
         withFooter(
             {
                 {Band::PageHeader, "Diseños", 50, 1, 245},
                 {Band::PageHeader, "Página:", 299, 1, 32},
                 {Band::PageHeader, "Reporte", 50, 8, 50},
                 {Band::PageHeader, "NIT:", 152, 8, 51},
                 {Band::PageHeader, "Fecha:", 299, 8.5, 32},
                 {Band::PageHeader, "Hora:", 299, 15, 32},
                 {Band::PageHeader, "Desde", 50, 16, 112},
                 {Band::PageHeader, "Corte", 50, 23, 245},
                 {Band::ColumnHeader, "Id", 1, 2, 9},
                 {Band::ColumnHeader, "Nombre", 166, 2, 40},
                 {Band::ColumnHeader, "Nombre", 266.1, 2, 40},
                 {Band::ColumnHeader, "Observaciones", 11.1, 9, 17},
                 {Band::ColumnHeader, "Funciones", 29, 16, 17},
                 {Band::Row, "6118", 11, 1, 17},
                 {Band::Row, "Nombre18", 29.1, 1, 36},
                 {Band::Row, "Analista", 70, 1, 40},
                 {Band::Row, "Activo", 111, 1, 25},
                 {Band::Row, "Planta", 137, 1, 28},
                 {Band::Row, "Gerencia", 207, 1, 41},
                 {Band::Row, "Observación18", 11, 8 + 1, 323},
                 {Band::Row, "Funciones18", 29, 8 + 6 + 1, 305},
             },
             footerPlaces(0, 46, 31, 1))},
        {"PpalPlanta", &TDtmPsLista::imprimirPpalPlanta, 1, &TDtmPsLista::QryLisPlanta, false, 35, 16, 6, 7, 8 + 8 + 1,
         "Informe General de Planta", "Página: ", false, Ordering::AsTheServerReturns,
         {"Dependencia", "Nombre de Centro Costo", "Id", "Planta", "Nombre Cargo", "Nivel del Cargo", "Identificación",
          "Nombres", "Genero", "Estado del Cargo", "Tipo de Cargo", "ID Empleado Reemp.", "Nombres Reemp.",
          "Observaciones"},
         175, false,
         withFooter(
             {
                 {Band::PageHeader, "Diseños", 48, 1, 247},
                 {Band::PageHeader, "Página:", 299, 7, 32},
                 {Band::PageHeader, "Informe", 48, 9, 50},
                 {Band::PageHeader, "NIT:", 149, 9, 51},
                 {Band::PageHeader, "Fecha:", 299, 14.5, 32},
                 {Band::PageHeader, "Hora:", 299, 21, 32},
                 {Band::PageHeader, "Corte", 48, 22, 247},
                 {Band::ColumnHeader, "Dependencia", 1, 2, 40},
                 {Band::ColumnHeader, "Planta", 83, 2 + kLineOf6pt, 9},
                 {Band::ColumnHeader, "Genero", 234, 2, 9, Align::Center},
                 {Band::ColumnHeader, "ID", 300, 2, 28},
                 {Band::ColumnHeader, "Observaciones", 93, 8, 26},
                 {Band::Row, "Gerencia", 1, 1, 40},
                 {Band::Row, "Administración", 42, 1, 40},
                 {Band::Row, "Profesional", 134, 1, 40},
                 {Band::Row, "F", 234, 1, 9, Align::Center},
                 {Band::Row, "Activo", 245, 1, 25},
                 {Band::Row, kAnyNumber, 300, 1, 28},
                 {Band::Row, "Nombre", 42, 8 + 1, 40},
                 {Band::Row, "Observación", 93, 8 + 1, 235},
             },
             footerPlaces(0, 46, 31, 1))},
        {"Contratos", &TDtmPsLista::imprimirContratos, 2, &TDtmPsLista::QryLisContr, true, 40, 18, 5, 6, 8 + 8 + 2,
         "Reporte de Contratos", "Páginá: ", true, Ordering::ByIdentification,
         {"Identificación", "Nro", "Contrato", "Nombre", "Empleado", "Cargo", "Sueldo Básico", "Estado del Cargo",
          "Centro de Costo", "Motivo Dejación", "Dependencia", "Tipo", "Fecha", "Inicio", "Venc.", "Sindica",
          "lizado?", "Observaciones"},
         1, true,
         withFooter(
             {
                 {Band::PageHeader, "Diseños", 48, 1, 173},
                 {Band::PageHeader, "Páginá:", 225, 6, 32},
                 {Band::PageHeader, "Reporte", 48, 9, 41},
                 {Band::PageHeader, "NIT:", 150, 9, 57},
                 {Band::PageHeader, "Fecha:", 225, 12, 32},
                 {Band::PageHeader, "Desde", 48, 17, 113},
                 {Band::PageHeader, "Hora:", 225, 17, 32},
                 {Band::PageHeader, "Corte", 48, 25, 209},
                 {Band::ColumnHeader, "Identificación", 1, 1, 17},
                 {Band::ColumnHeader, "Contrato", 19, 1 + kLineOf6pt, 12},
                 {Band::ColumnHeader, "Dependencia", 232, 1, 40},
                 {Band::ColumnHeader, "Venc.", 318.8, 1 + kLineOf6pt, 13},
                 {Band::ColumnHeader, "lizado?", 19, 8 + kLineOf6pt, 12},
                 {Band::ColumnHeader, "Observaciones", 31.8, 8, 168},
                 {Band::Row, "6101", 1, 1, 17},
                 {Band::Row, "C1", 19, 1, 12},
                 {Band::Row, "Nombre01", 31.8, 1, 40},
                 {Band::Row, "3.500.000", 113.7, 1, 18, Align::Right},
                 {Band::Row, "Renuncia", 201, 1, 30},
                 {Band::Row, "F", 273, 1, 17, Align::Center},
                 {Band::Row, "01/03/2024", 291, 1, 13},
                 {Band::Row, "31/12/2024", 318.8, 1, 13},
                 {Band::Row, "N", 19, 8 + 1, 12, Align::Center},
                 {Band::Row, "Observación01", 31.8, 8 + 1, 300},
             },
             footerPlaces(1, 47, 38, 0.5))},
        {"Encargos", &TDtmPsLista::imprimirEncargos, 3, &TDtmPsLista::QryLisEncar, true, 35, 10, 5, 6, 8,
         "Reporte de Encargos", "Página: ", true, Ordering::ByIdentification,
         {"Identificación", "Empleado", "Nombre Empleado", "Cargo", "Sueldo Basico", "Tipo Encargo",
          "Estado del Cargo", "Ind", "Est", "Reemplazar", "Empleado a Reemplazar", "Sueldo Básico", "Fecha Inicial",
          "Fecha Final"},
         1, true,
         withFooter(
             {
                 {Band::PageHeader, "Diseños", 50, 1, 245},
                 {Band::PageHeader, "Página:", 298, 6, 31},
                 {Band::PageHeader, "Reporte", 50, 9, 41},
                 {Band::PageHeader, "NIT:", 150, 9, 56},
                 {Band::PageHeader, "Fecha:", 298, 12, 31},
                 {Band::PageHeader, "Desde", 50, 17, 129},
                 {Band::PageHeader, "Hora:", 298, 18, 31},
                 {Band::PageHeader, "Corte", 50, 24, 245},
                 {Band::ColumnHeader, "Empleado", 1, 1 + kLineOf6pt, 17},
                 {Band::ColumnHeader, "Basico", 101, 1, 17, Align::Right},
                 {Band::ColumnHeader, "Fecha", 317.1, 1, 17},
                 {Band::Row, "6101", 1, 1, 17},
                 {Band::Row, "Nombre01", 19, 1, 40},
                 {Band::Row, "$3.500.000,00", 101, 1, 17, Align::Right},
                 {Band::Row, "Total", 119, 1, 25},
                 {Band::Row, "En", 145, 1, 25},
                 {Band::Row, "A", 170.8, 1, 8, Align::Center},
                 {Band::Row, "6102", 180, 1, 17},
                 // The replaced employee, from EmAReem.
                 {Band::Row, "Nombre02", 198, 1, 40},
                 {Band::Row, "$4.200.000,00", 280, 1, 17, Align::Right},
                 {Band::Row, "05/03/2024", 299.1, 1, 17},
                 {Band::Row, "25/03/2024", 317.1, 1, 17},
             },
             footerPlaces(1, 47, 38, 0.5))},
    };
    return cases;
}

// --- printing ------------------------------------------------------------------------

struct PrintedReport {
    // Path inside the suite's temporary folder; the file exists only until the suite is torn down.
    QString pdf;
    std::vector<QString> pages; // pdftotext -layout, one text per page
    std::vector<Word> words;
    // The identifications of the report's rows in the order of its query.
    std::vector<int> queryOrder;
};

// Holds the server, connection, folder and printed reports as statics for a whole suite. Two
// suites are built on this class, and each one sets the statics up and tears them down for itself.
class ReportLayouts : public ::testing::TestWithParam<ReportCase> {
protected:
    static void SetUpTestSuite()
    {
        // The rows are written straight to the database file before the connection is opened. The
        // connection is released from its owner into a raw pointer, so the teardown has to delete
        // it.
        server_ = new DemoServer();
        DatabaseFile::execute(server_->databasePath(), fixtureSql());
        connection_ = server_->connect(kUser).release();
        folder_ = new QTemporaryDir();
    }
    static void TearDownTestSuite()
    {
        // The cached results must go, because their paths lead into the folder deleted next and
        // another suite on this class would otherwise find them. The connection is deleted before
        // the server it is connected to.
        printed_.clear();
        delete folder_;
        delete connection_;
        delete server_;
    }

    // Each report is printed once for all the checks on it.
    static const PrintedReport& printed(const ReportCase& report)
    {
        // Looks the report up by name and prints it only when it is missing. The returned
        // reference stays valid while other reports are added, because a std::map does not move
        // its elements.
        auto found = printed_.find(report.name);
        if (found == printed_.end())
            found = printed_.emplace(report.name, print(report)).first;
        return found->second;
    }

private:
    static PrintedReport print(const ReportCase& report)
    {
        Application::instance().setTag(kCompany);
        Selection selection;
        selection.kind = report.kind;
        // The module is local to this print, but the global pointer must lead to it while the
        // print method runs. It is reset before the function returns, so that it never outlives
        // the module.
        TDtmPsLista module;
        DtmPsLista = &module;
        module.setRemoteServer(connection_->appServer());
        module.setReportSelection(&selection);
        // What the form keeps open for the company, and what the last selection set.
        for (SClientDataSet* lookUp : {module.QryCodEsca, module.QryNivCargo}) {
            // The parameter has to be set before the look-up is opened, since the opening runs the
            // query with it.
            lookUp->paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(kCompany);
            lookUp->open();
        }
        // Only the parameters are set at this point. The data set is opened here for the first
        // time after the print, to read back the order.
        SClientDataSet& query = *(module.*report.query);
        query.paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(kCompany);
        if (report.periodParameters) {
            query.paramByName(QStringLiteral("PFEC_INIC")).setAsDate(selection.periodStart());
            query.paramByName(QStringLiteral("PFEC_FINA")).setAsDate(selection.periodEnd());
        }
        module.gStTitu = kSubtitle;
        module.gStDesImpre = QStringLiteral("P");

        PrintedReport result;
        result.pdf = folder_->filePath(QString::fromLatin1(report.name) + QStringLiteral(".pdf"));
        {
            // Both answers must be registered before the print call, because the dialogs run
            // inside it. The preview's answer triggers the save action, and the file question that
            // follows is answered with the PDF path. The block ends the scripting as soon as the
            // print is done.
            ScriptedDialogs dialogs;
            dialogs.answerExec([](QDialog& preview) {
                QAction* save = preview.findChild<QAction*>(QStringLiteral("ActGuardar"));
                // EXPECT does not leave the function, so the check below is what prevents a null
                // pointer from being used.
                EXPECT_NE(save, nullptr);
                if (save)
                    save->trigger();
                return 0;
            });
            dialogs.answerFile(result.pdf);
            (module.*report.print)();
        }
        // The rows as the report's query returns them after the print (which left its
        // ordering in the command text).
        query.open();
        // Collected for every report, but only the cases ordered AsTheServerReturns compare
        // against it.
        for (query.first(); !query.eof(); query.next())
            result.queryOrder.push_back(query.fieldByName(QStringLiteral("COD_EMPL")).asInteger());
        query.close();
        DtmPsLista = nullptr;

        // The -layout option keeps items of one printed row on one text line, which the caption
        // and assignment checks rely on. Each page ends with a form feed, so the empty piece after
        // the last one is skipped.
        const QString text = pdftotext({QStringLiteral("-layout"), result.pdf, QStringLiteral("-")});
        for (const QString& page : text.split(u'\f', Qt::SkipEmptyParts))
            result.pages.push_back(page);
        result.words = wordsOf(result.pdf);
        return result;
    }

    static inline DemoServer* server_ = nullptr;
    static inline SDCOMConnection* connection_ = nullptr;
    static inline QTemporaryDir* folder_ = nullptr;
    static inline std::map<std::string, PrintedReport> printed_;
};

// The rows' identifications in the order they print, with the top of each on its page.
struct PrintedRow {
    int identification;
    int page;
    double top;
};

std::vector<PrintedRow> rowsOf(const PrintedReport& printed, const ReportCase& report)
{
    // For Planta this is 10 + 11 + 0.5 = 21.5 mm from the page's left edge.
    const double left = kMargin + report.identificationLeft + kPaddingX;
    std::vector<PrintedRow> rows;
    for (const Word& word : printed.words) {
        bool isNumber = false;
        const int value = word.text.toInt(&isNumber);
        // The number alone is not enough: an Encargos row also prints the replaced employee's
        // identification, which lies in the same range but further right. Without the position
        // test each of those rows would count twice.
        if (isNumber && value >= kFirstIdentification && value < kFirstIdentification + kEmployees
            && std::fabs(word.left - left) < kTolerance)
            rows.push_back(PrintedRow{value, word.page, word.top});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PrintedRow& one, const PrintedRow& other) {
        // The page is compared first because tops start again on each page. Words need not arrive
        // from pdftotext in reading order, hence the sort.
        return one.page != other.page ? one.page < other.page : one.top < other.top;
    });
    return rows;
}

std::vector<int> expectedOrder(const ReportCase& report, const PrintedReport& printed)
{
    std::vector<int> employees(kEmployees);
    for (int employee = 0; employee < kEmployees; ++employee)
        employees[static_cast<std::size_t>(employee)] = employee;
    switch (report.ordering) {
    case Ordering::ByStartDateDescending:
        // Start days have no ties, because 7 and 24 share no factor, so the result is unique. It
        // begins with indexes 17, 10 and 3, for 24, 23 and 22 March.
        std::sort(employees.begin(), employees.end(),
                  [](int one, int other) { return startDayOf(one) > startDayOf(other); });
        break;
    case Ordering::ByIdentification:
        // The indexes were filled in ascending order, and the identification grows with the index,
        // so nothing has to be sorted.
        break;
    case Ordering::AsTheServerReturns:
        // These are identifications already, so they leave before the conversion from indexes
        // below.
        return printed.queryOrder;
    }
    std::vector<int> identifications;
    for (const int employee : employees)
        identifications.push_back(identificationOf(employee));
    return identifications;
}

TEST_P(ReportLayouts, EveryPageRepeatsTheHeaderTheCaptionsAndTheFooter)
{
    const ReportCase& report = GetParam();
    const PrintedReport& pdf = printed(report);
    // With a single page the repetition would not be tested at all. This also stops the test when
    // pdftotext failed and left no pages.
    ASSERT_GE(pdf.pages.size(), 2u) << "the fixture's rows fill more than one page";
    const QString dateFormat = QStringLiteral("Formato de fecha: ") + platform::formatSettings().shortDateFormat;
    // The moment of printing is not known beforehand, so only the form of date and time is
    // checked; the hour may have one digit or two.
    const QRegularExpression printDate(QStringLiteral(R"(Fecha: \d\d/\d\d/\d{4})"));
    const QRegularExpression printTime(QStringLiteral(R"(Hora: \d\d?:\d\d:\d\d)"));
    for (std::size_t index = 0; index < pdf.pages.size(); ++index) {
        const QString& page = pdf.pages[index];
        SCOPED_TRACE(QStringLiteral("page %1:\n%2").arg(index + 1).arg(page).toStdString());
        const QStringList expected = QStringList{kCompanyName,
                                                 QString::fromUtf8(report.title),
                                                 QStringLiteral("NIT: 900123456"),
                                                 kSubtitle,
                                                 QString::fromUtf8(report.pageLabel) + QString::number(index + 1),
                                                 QStringLiteral("VarseL: KPsLista"),
                                                 QStringLiteral("Usuario: ") + kUser,
                                                 dateFormat,
                                                 QStringLiteral("Orvalia")}
            + report.captions;
        for (const QString& text : expected)
            EXPECT_TRUE(page.contains(text)) << text.toStdString();
        EXPECT_TRUE(page.contains(printDate));
        EXPECT_TRUE(page.contains(printTime));
        // Compared in both directions: PpalPlanta must not print the period, and the others must
        // print it on every page.
        EXPECT_EQ(page.contains(kPeriod), report.printsPeriod);
    }
}

TEST_P(ReportLayouts, RowsPrintOnceEachInTheReportsOrder)
{
    const ReportCase& report = GetParam();
    const PrintedReport& pdf = printed(report);
    std::vector<int> printedOrder;
    for (const PrintedRow& row : rowsOf(pdf, report))
        printedOrder.push_back(row.identification);
    const std::vector<int> expected = expectedOrder(report, pdf);
    // Guards the case whose expectation comes from the query: if it returned nothing and nothing
    // printed, two empty lists would be equal.
    EXPECT_EQ(expected.size(), static_cast<std::size_t>(kEmployees));
    // Comparing whole sequences also catches a row that is missing or printed twice.
    EXPECT_EQ(printedOrder, expected);
}

TEST_P(ReportLayouts, ALongPositionTitleWrapsAndGrowsItsRowWhereTheRowStretches)
{
    const ReportCase& report = GetParam();
    const PrintedReport& pdf = printed(report);
    const std::vector<PrintedRow> rows = rowsOf(pdf, report);
    const auto longRow = std::find_if(rows.begin(), rows.end(), [](const PrintedRow& row) {
        return row.identification == identificationOf(kLongTitleEmployee);
    });
    ASSERT_NE(longRow, rows.end());
    // The row height is measured as the distance to the next row, so the long row must not be the
    // last one. Both rows must also share a page, since tops on different pages cannot be
    // subtracted.
    ASSERT_NE(longRow + 1, rows.end());
    ASSERT_EQ(longRow->page, (longRow + 1)->page) << "the fixture keeps the row off the bottom of its page";

    // The title's words in the row and under it, one line each.
    std::vector<QString> titleLines;
    // Takes title words from slightly above the row's top, as words on one line may differ a
    // little, down to the next row. Words are compared whole, so other texts of the row are left
    // out.
    for (const Word& word : pdf.words) {
        if (word.page == longRow->page && word.top > longRow->top - kTolerance && word.top < (longRow + 1)->top
            && QString::fromLatin1(kLongTitle).split(u' ').contains(word.text))
            titleLines.push_back(word.text);
    }
    const std::vector<QString> allLines = {"SUPERVISOR", "TELECOMUNICACIONES", "DOCUMENTAL"};
    const std::vector<QString> twoLines = {"SUPERVISOR", "TELECOMUNICACIONES"};
    // Two lines need 2 * 2.364 + 0.5 = 5.228 mm and fit in the 6 mm of the title. In a row that
    // does not stretch, the third line is expected to be cut off.
    EXPECT_EQ(titleLines, report.longTitleGrowsItsRow ? allLines : twoLines);

    // A third line of 6 pt needs 7.6 mm of the 6 mm the title has.
    const double pitch = (longRow + 1)->top - longRow->top;
    // Three lines need 7.592 mm, so a stretching row grows by 1.592 mm: Planta goes from 22 to
    // about 23.6 mm. PpalPlanta keeps its 17 mm.
    const double growth = report.longTitleGrowsItsRow ? 3 * kLineOf6pt + 2 * kPaddingY - 6 : 0;
    EXPECT_NEAR(pitch, report.rowPitch + growth, kTolerance);
}

double expectedLeft(const Place& place, double wordWidth)
{
    // A centred item needs no padding, since it is equal on both sides and cancels out. For a
    // right-aligned item the word's right edge is fixed: 3.500.000 in Contratos ends at 10 + 113.7
    // + 18 - 0.5 = 141.2 mm, and its start follows from its width.
    const double left = kMargin + place.left;
    switch (place.align) {
    case Align::Left:
        return left + kPaddingX;
    case Align::Right:
        return left + place.width - kPaddingX - wordWidth;
    case Align::Center:
        return left + (place.width - wordWidth) / 2;
    }
    // Reached only by a value outside the enumeration; the switch returns for each named
    // alignment.
    return left;
}

TEST_P(ReportLayouts, ItemsOfEveryBandPrintWhereTheLayoutPlacesThem)
{
    const ReportCase& report = GetParam();
    const PrintedReport& pdf = printed(report);
    const double columnHeaderTop = kMargin + report.pageHeaderHeight;
    // For Planta the column header starts at 10 + 35 = 45 mm and the first row at 45 + 28 + 6 = 79
    // mm.
    const double firstRowTop = columnHeaderTop + report.columnHeaderHeight + report.masterHeight;
    const std::vector<PrintedRow> rows = rowsOf(pdf, report);
    // Stops here because front() on an empty vector is undefined.
    ASSERT_FALSE(rows.empty());
    // The first row's identification, at the top of the first band after the master.
    EXPECT_NEAR(rows.front().top, firstRowTop + 1 + kPaddingY, kTolerance);
    const int firstRow = rows.front().identification;

    for (const Place& place : report.places) {
        SCOPED_TRACE(QStringLiteral("\"%1\" at %2, %3").arg(QString::fromUtf8(place.word)).arg(place.left).arg(place.top)
                         .toStdString());
        double bandTop = 0;
        switch (place.band) {
        case Band::PageHeader:
            bandTop = kMargin;
            break;
        case Band::ColumnHeader:
            bandTop = columnHeaderTop;
            break;
        case Band::Row:
            bandTop = firstRowTop;
            break;
        case Band::Footer:
            // Counted from the bottom edge: for Planta 215.9 - 10 - 7 = 198.9 mm.
            bandTop = kPageHeight - kMargin - report.footerHeight;
            break;
        }
        const double top = bandTop + place.top + kPaddingY;
        const QString wanted = QString::fromUtf8(place.word);
        // Tests page, height and text but not the horizontal position, so that the same test can
        // list near misses when an item is not found.
        const auto matches = [&](const Word& word) {
            if (word.page != 0 || std::fabs(word.top - top) >= kTolerance)
                return false;
            // An empty word is excluded explicitly, because all_of is true for an empty range.
            if (wanted == QString::fromUtf8(kAnyNumber))
                return !word.text.isEmpty() && std::all_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isDigit(); });
            // A prefix is enough, so "Nombre" stands for any employee's name where the first row
            // is not fixed.
            return word.text.startsWith(wanted);
        };
        // The expected left edge is computed anew for each candidate, because it depends on that
        // word's width. Several words may share a line and a beginning; one at the right place is
        // enough.
        const auto found = std::find_if(pdf.words.begin(), pdf.words.end(), [&](const Word& word) {
            return matches(word) && std::fabs(word.left - expectedLeft(place, word.right - word.left)) < kTolerance;
        });
        if (found == pdf.words.end()) {
            QStringList near;
            // The positions listed here count from the page's edge, while the trace shows the
            // place from inside the margin. A left-aligned item in its right place therefore reads
            // 10.5 mm more here.
            for (const Word& word : pdf.words) {
                if (matches(word))
                    near << QStringLiteral("%1 at %2").arg(word.text).arg(word.left);
            }
            ADD_FAILURE() << "not found (first row " << firstRow << "); on that line: " << near.join(u',').toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FourReports, ReportLayouts, ::testing::ValuesIn(reportCases()),
                         [](const ::testing::TestParamInfo<ReportCase>& each) { return std::string(each.param.name); });

// The acting assignments report reads the replaced employee from EmAReem, which the
// after-scroll step moves for every row the report's walk reaches: each printed row names
// the employee its assignment replaces, not the first row's.
using ActingAssignments = ReportLayouts;

TEST_P(ActingAssignments, EveryRowNamesTheEmployeeItsAssignmentReplaces)
{
    // Needs its own print of Encargos, since the cache does not survive from one suite to the
    // next.
    const PrintedReport& pdf = printed(GetParam());
    int rows = 0;
    for (const QString& page : pdf.pages) {
        for (const QString& line : page.split(u'\n')) {
            for (int employee = 0; employee < kEmployees; ++employee) {
                // A row is known by the identification at the start of its line. The replaced
                // employee's number stands further right and so does not count as a row.
                if (!line.trimmed().startsWith(QString::number(identificationOf(employee))))
                    continue;
                ++rows;
                SCOPED_TRACE(line.toStdString());
                // The row for 6101 must contain Nombre02, and the row for 6124 must contain
                // Nombre01. The employee's own name carries a different number and cannot satisfy
                // the check.
                const int replaced = (employee + 1) % kEmployees;
                EXPECT_TRUE(line.contains(QStringLiteral("Nombre%1").arg(replaced + 1, 2, 10, QLatin1Char('0'))));
            }
        }
    }
    // Without this count the test would pass when no line was recognised, because the expectation
    // inside the loops would never run.
    EXPECT_EQ(rows, kEmployees);
}

INSTANTIATE_TEST_SUITE_P(Encargos, ActingAssignments, ::testing::Values(reportCases().back()),
                         [](const ::testing::TestParamInfo<ReportCase>& each) { return std::string(each.param.name); });

} // namespace
