// The staff report ("Planta de Personal ", kind 0) of 10,000 and 100,000 rows written to
// PDF by the report engine, against python3-reportlab's canvas (bench/report_peer.py)
// laying out and drawing the same rows with the same template geometry, wrapping, fonts
// (the same TrueType files embedded on both sides) and page breaks. Prints rows/s, the
// memory the work added at its peak and the file size of each, and compares the text
// pdftotext reads from both files.
//
// The engine is timed twice: preparing the pages and saving them as PDF (what a user
// waits for from "print" through the preview's "Guardar PDF"), and exportPdf, which lays
// the report out straight into the file.

#include "PeakMemory.h"
#include "QuickMode.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/report/PdfFile.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/TemplateReader.h"
#include "platform/report/TextEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>


namespace {

using bench_support::PeakMemory;

using namespace platform::report;
using platform::FieldType;
using platform::Variant;

// --- the rows ---------------------------------------------------------------------------

// The fields of the staff query the template prints, with the query's types and sizes.
struct FieldSpec {
    const char* name;
    FieldType type;
    // Declared length of a String field; the other types here carry 0.
    int size;
};

// The order here is the column order of staffRow: fillStaff lays the cells out flat, so the nth
// value of a row lands in the nth field. A field added, removed or moved here needs the same
// change there.
const std::array<FieldSpec, 14> kStaffFields = {{
    {"RMT_PLAN", FieldType::Integer, 0},
    {"COD_EMPL", FieldType::Float, 0},
    {"NOM_EMPL", FieldType::String, 25},
    {"APE_EMPL", FieldType::String, 40},
    {"NOM_CARG", FieldType::String, 40},
    {"DtfNmbEsca", FieldType::String, 40},
    {"DtfNmbTipCar", FieldType::String, 40},
    {"NOM_CCOS", FieldType::String, 90},
    {"NOM_NIVE", FieldType::String, 90},
    {"COD_RTEM", FieldType::Float, 0},
    {"DtfNomRtem", FieldType::String, 40},
    {"DtfApeRTem", FieldType::String, 40},
    {"OBS_ERVA", FieldType::String, 120},
    {"FUN_CARG", FieldType::Memo, 0},
}};

// The product is formed in std::size_t, so a large row times a stride does not overflow int. A
// stride that shares no factor with the list's size still reaches every entry, only in another
// order: for the twelve months with stride 5, rows 0, 1 and 2 give entries 0, 5 and 10.
template <std::size_t size>
QString pick(const std::array<const char*, size>& values, int row, int stride = 1)
{
    return QString::fromUtf8(values[static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) % size]);
}

// As in a real establishment, given names and surnames repeat but every person's whole
// name is his own: the row's number read in mixed radix picks one of each list.
const std::array<const char*, 24> kGivenNames = {
    "José", "María", "Andrés", "Lucía", "Íñigo", "Ángela", "Martín", "Sofía", "Juan", "Ana", "Carlos", "Paola",
    "Óscar", "Nubia", "Hernán", "Luz", "Diego", "Camila", "Felipe", "Valentina", "Julián", "Daniela", "Mauricio",
    "Natalia"};
// The empty entry stands for a person with a single given name. This list is the last digit
// personName takes, so it moves on only every 24 × 40 × 40 = 38,400 numbers.
const std::array<const char*, 8> kSecondNames = {"", "Luis", "Fernanda", "Sebastián", "Inés", "Eduardo",
                                                 "Esperanza", "Darío"};
const std::array<const char*, 40> kSurnames = {
    "Pérez", "Gómez", "Núñez", "Ortiz", "García", "Muñoz", "Rodríguez", "Peña", "López", "Cañas", "Martínez",
    "Ibáñez", "Sánchez", "Ríos", "Castañeda", "Villamizar", "Restrepo", "Echeverri", "Quiñones", "Betancourt",
    "Díaz", "Ruiz", "Toro", "Valderrama", "Zuluaga", "Ospina", "Londoño", "Hernández", "de la Torre", "Agudelo",
    "Montoya", "Cárdenas", "Suárez", "Jaramillo", "Salazar", "Vélez", "Arango", "Bermúdez", "Patiño", "Giraldo"};

// The two halves of a name as the report prints them: one or two given names in one text, both
// surnames in the other, ready for NOM_EMPL and APE_EMPL.
struct PersonName {
    QString given;
    QString surnames;
};

// Unique for the first 24 × 40 × 40 × 8 = 307,200 numbers.
PersonName personName(int number)
{
    // Takes the lowest digit in the given radix and divides it away from number, which is captured
    // by reference. Each call depends on the one before it, so the four calls must stay separate
    // statements in this order.
    const auto digit = [&number](std::size_t radix) {
        const auto value = static_cast<std::size_t>(number) % radix;
        number /= static_cast<int>(radix);
        return value;
    };
    // For number 1000: 1000 % 24 = 16 (Diego), leaving 41; 41 % 40 = 1 (Gómez), leaving 1; 1 % 40
    // = 1 (Gómez), leaving 0; 0 picks the empty second name. The result is "Diego" and "Gómez
    // Gómez".
    const std::size_t given = digit(kGivenNames.size());
    const std::size_t first = digit(kSurnames.size());
    const std::size_t second = digit(kSurnames.size());
    const std::size_t middle = digit(kSecondNames.size());
    QString givenNames = QString::fromUtf8(kGivenNames[given]);
    // Without this test a person with no second name would get a trailing space.
    if (*kSecondNames[middle] != '\0')
        givenNames += u' ' + QString::fromUtf8(kSecondNames[middle]);
    return {givenNames, QString::fromUtf8(kSurnames[first]) + u' ' + QString::fromUtf8(kSurnames[second])};
}

// A post and its duties, kept together so that NOM_CARG and FUN_CARG of a row always belong to
// each other.
struct Title {
    const char* name;
    const char* duties;
};

// The duties of "Ingeniero de Sistemas" hold a line break, so the memo prints a forced new line
// and writeRows has to escape it for the peer.
const std::array<Title, 14> kTitles = {{
    {"Gerente General", "Dirigir la compañía, fijar sus políticas y responder ante la junta directiva."},
    {"Director Administrativo y Financiero", "Planear y controlar los recursos financieros, físicos y administrativos."},
    {"Director de Talento Humano", "Dirigir la selección, la nómina, el bienestar y la formación del personal."},
    {"Asesor de Control Interno", "Evaluar el sistema de control interno y hacer seguimiento a los planes de mejora."},
    {"Profesional Universitario", "Ejecutar los proyectos del área y elaborar los informes técnicos."},
    {"Profesional Especializado en Gestión Documental y Archivo Central",
     "Liderar estudios y proyectos especializados del área; definir las tablas de retención documental, "
     "coordinar las transferencias primarias y secundarias, capacitar a los servidores en el manejo del archivo "
     "de gestión y responder por la conservación de los documentos históricos de la entidad."},
    {"Contador Público", "Llevar la contabilidad, preparar los estados financieros y las declaraciones."},
    {"Ingeniero de Sistemas", "Administrar la infraestructura tecnológica y dar soporte a los usuarios.\n"
                              "Mantener las copias de seguridad y el plan de contingencia."},
    {"Analista de Nómina", "Liquidar la nómina, las prestaciones sociales y los aportes."},
    {"Técnico en Mantenimiento", "Realizar el mantenimiento preventivo y correctivo de equipos."},
    {"Auxiliar Administrativo", "Atender al público, radicar correspondencia y manejar el archivo."},
    {"Conductor", "Conducir los vehículos de la compañía y velar por su mantenimiento."},
    {"Operario de Producción", "Operar las máquinas de la línea y cumplir las metas de producción."},
    {"Auxiliar de Servicios Generales", "Mantener limpias y ordenadas las instalaciones."},
}};

const std::array<const char*, 4> kStates = {"Ocupado", "Vacante definitiva", "Vacante temporal en encargo",
                                            "Ocupado en período de prueba"};
const std::array<const char*, 4> kTypes = {"Carrera administrativa", "Libre nombramiento y remoción", "Provisional",
                                           "Temporal"};
// Short and long names are mixed on purpose of wrapping: rows differ in how much text their cells
// hold, and so do the levels below.
const std::array<const char*, 6> kCostCentres = {
    "Gerencia General", "Recursos Humanos, Sede Principal", "Producción, Planta Norte",
    "Logística, Almacén y Distribución de la Regional Occidente", "Tecnología e Informática",
    "Dirección Administrativa y Financiera, Contabilidad, Tesorería y Presupuesto de la Sede Principal"};
const std::array<const char*, 5> kLevels = {
    "Presidencia", "Vicepresidencia de Operaciones", "Subdirección de Gestión Humana, Grupo de Nómina",
    "Dirección Regional Andina, Oficina de Atención al Ciudadano y Correspondencia del Municipio de Santa Rosa",
    "Secretaría General"};
// The third reason is much longer than the rest and gives one observation in five a longer text.
const std::array<const char*, 5> kObservationReasons = {
    "cargo creado por el acuerdo de junta", "pendiente de concurso de méritos",
    "el titular está en licencia no remunerada hasta fin de año; el cargo se cubre con un encargo de la planta "
    "temporal",
    "reubicado desde la sede de Medellín", "evaluación del período de prueba en curso"};
const std::array<const char*, 12> kMonths = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                             "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

// Each its own: the act it cites, its date and, now and then, who asked for it.
QString observation(int row)
{
    // The act's number rises by 3 per row and so never repeats, and the day stays within 1 to 28,
    // which every month has. Row 2 gives act 1206 of day 3, month entry 10 (noviembre), year 2017,
    // reason entry 14 % 5 = 4.
    QString text = QStringLiteral("Resolución %1 del %2 de %3 de %4: %5.")
                       .arg(1200 + row * 3)
                       .arg(1 + row % 28)
                       .arg(pick(kMonths, row, 5))
                       .arg(2015 + row % 11)
                       .arg(pick(kObservationReasons, row, 7));
    // One row in four names a requester, starting with row 0, whose number 7 gives "Sofía Pérez
    // Pérez". In long reports row * 13 + 7 goes past 307,200; names then repeat, but the
    // remainders keep every index inside its list.
    if (row % 4 == 0) {
        const PersonName requester = personName(row * 13 + 7);
        text += QStringLiteral(" Solicitado por %1 %2.").arg(requester.given, requester.surnames);
    }
    return text;
}

// Builds one row from its number alone, without chance, so that every run and both writers get the
// same data. The values must follow the order and the types of kStaffFields.
std::vector<Variant> staffRow(int row)
{
    const Title& title = kTitles[static_cast<std::size_t>(row * 7) % kTitles.size()];
    // One row in six has a replacement. The code, given name and surnames of the replacement are
    // filled or null together.
    const bool replaced = row % 6 == 0;
    const PersonName person = personName(row);
    // The offset keeps replacements apart from the report's own staff: up to 150,000 rows, the
    // employees use numbers below 150,000 and the replacements 150,000 to 299,999, still within
    // the range of unique names.
    const PersonName replacement = personName(row + 150000);
    return {
        Variant(static_cast<qint32>(row + 1)),
        Variant(1000000.0 + row * 7.0),
        Variant(person.given),
        Variant(person.surnames),
        Variant(QString::fromUtf8(title.name)),
        Variant(pick(kStates, row, 3)),
        Variant(pick(kTypes, row)),
        Variant(pick(kCostCentres, row, 5)),
        Variant(pick(kLevels, row, 3)),
        replaced ? Variant(52000000.0 + row) : Variant::null(),
        replaced ? Variant(replacement.given) : Variant::null(),
        replaced ? Variant(replacement.surnames) : Variant::null(),
        row % 3 != 2 ? Variant(observation(row)) : Variant::null(),
        Variant(QString::fromUtf8(title.duties)),
    };
}

// Hands all the rows over in one packet instead of appending them one at a time. The fields are
// declared twice, to the data set and to the packet, both from kStaffFields, so that the two
// descriptions agree.
void fillStaff(platform::ClientDataSet& staff, int rows)
{
    staff.setObjectName(QStringLiteral("QryLisPlanta"));
    platform::DataPacket packet;
    for (const FieldSpec& field : kStaffFields) {
        staff.addField(QString::fromLatin1(field.name), field.type, field.size);
        packet.fields.push_back({QString::fromLatin1(field.name), field.type, field.size});
    }
    // The packet is one flat run of cells, row after row: 100,000 rows need 1,400,000 of them.
    // Reserving the room first avoids growing and moving the vector while it fills.
    packet.cells.reserve(static_cast<std::size_t>(rows) * kStaffFields.size());
    for (int row = 0; row < rows; ++row) {
        // The vector staffRow returns lives until this loop ends, so its values can be moved out
        // rather than copied.
        for (Variant& value : staffRow(row))
            packet.cells.push_back(std::move(value));
    }
    staff.setData(packet);
}

// Draws a small picture in code and returns it as PNG bytes. The same bytes go to the engine
// through the company's blob and to the peer as a file, so both embed one picture.
QByteArray logoPicture()
{
    QImage logo(460, 320, QImage::Format_RGB32);
    logo.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter painter(&logo);
    painter.setBrush(QColor(0xf2, 0xc1, 0x2e));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(40, 40, 240, 240));
    painter.fillRect(QRect(300, 60, 120, 200), QColor(0xff, 0xff, 0xff));
    // The painter lets go of the image before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return bytes;
}

// The company is a single row, so it is appended and posted through the data set's own editing
// calls, unlike the staff's packet. The logo goes in as the blob BMP_REPO.
void fillCompany(platform::ClientDataSet& company, const QByteArray& logo)
{
    company.setObjectName(QStringLiteral("QryRepGnEmpre"));
    company.addField(QStringLiteral("NOM_EMPR"), FieldType::String, 90);
    company.addField(QStringLiteral("NIT_EMPR"), FieldType::String, 20);
    company.addField(QStringLiteral("BMP_REPO"), FieldType::Blob);
    // The fields must be added before the data set is created, and it must exist before a row is
    // appended.
    company.createDataSet();
    company.append();
    company.fieldByName(QStringLiteral("NOM_EMPR")).setAsString(QStringLiteral("Compañía Demo de Servicios S.A.S."));
    company.fieldByName(QStringLiteral("NIT_EMPR")).setAsString(QStringLiteral("900.123.456-7"));
    company.fieldByName(QStringLiteral("BMP_REPO")).setValue(Variant(logo));
    company.post();
}

// The one source of the variables' texts: the engine asks for them through onGetValue and
// PeerLayout writes them into the layout, so both print the same. The map is built on the first
// call and lives until the program ends, which makes the returned reference lasting.
const std::map<QString, QString>& variableAnswers()
{
    static const std::map<QString, QString> answers = {
        {QStringLiteral("gStUsuario"), QStringLiteral("DEMO")},
        {QStringLiteral("gStDateFormat"), QStringLiteral("dd/MM/yyyy")},
        {QStringLiteral("gStTitu"), QStringLiteral("Planta de personal de todas las dependencias, con sus reemplazos "
                                                   "temporales")},
        {QStringLiteral("gStPerRepo"), QStringLiteral("Período: 01/01/2025 a 31/12/2025")},
    };
    return answers;
}

// --- measuring ----------------------------------------------------------------------------

struct Figures : bench_support::RoundFigures {
    // Unlike the time and the peak, which keep the best and the highest round, the size and the
    // page count are simply overwritten by each round.
    qint64 fileBytes = 0;
    int pages = 0;
};

// Up to 10,000 rows get three rounds and larger reports two, to keep the whole run bearable; quick
// mode makes it one.
int roundsFor(int rows) { return bench_support::rounds(rows > 10000 ? 2 : 3); }

// --- our engine -----------------------------------------------------------------------------

struct StaffReport {
    // Only a reference is kept, so the template must outlive the report; main holds it for the
    // whole run.
    const ReportTemplate& reportTemplate;
    // The data sets belong to this struct and the engines receive plain pointers to them, so no
    // engine may outlive the report it came from.
    platform::ClientDataSet company;
    platform::ClientDataSet staff;

    // The rows are made once per report, outside the timed rounds, and every round prints the same
    // data.
    StaffReport(const ReportTemplate& staffTemplate, const QByteArray& logo, int rows) : reportTemplate(staffTemplate)
    {
        fillCompany(company, logo);
        fillStaff(staff, rows);
    }

    // An engine of its own for each round, so that no round starts with the pages of the last.
    std::unique_ptr<ReportEngine> engine()
    {
        auto result = std::make_unique<ReportEngine>();
        result->setTemplate(reportTemplate);
        // These are the names the template's items use for their data, not the object names
        // QryRepGnEmpre and QryLisPlanta set while filling.
        result->setDataSet(QStringLiteral("GnEmpre"), &company);
        result->setDataSet(QStringLiteral("LisPlanta"), &staff);
        // A name without an answer yields nullopt, which tells the engine that there is no value,
        // as distinct from an empty text. The function captures nothing and relies on the static
        // map alone.
        result->onGetValue = [](const QString& name) -> std::optional<Variant> {
            const auto found = variableAnswers().find(name);
            if (found == variableAnswers().end())
                return std::nullopt;
            return Variant(found->second);
        };
        return result;
    }
};

// PrepareAndSave builds the prepared pages first and writes them afterwards, so a page count is at
// hand; ExportPdf goes straight to the file and leaves Figures::pages as it was.
enum class Path { PrepareAndSave, ExportPdf };

// One round of the engine; the figures keep the best of the rounds.
void writeWithEngine(StaffReport& report, Path path, const QString& fileName, Figures& figures)
{
    // With the last round's file gone, the size read at the end can only be that of the file
    // written now.
    QFile::remove(fileName);
    // The engine is set up before the memory base is taken and the clock started, so its
    // construction counts in neither figure.
    const std::unique_ptr<ReportEngine> engine = report.engine();
    // Created ahead of the clock: it trims the heap and reads and writes under /proc, which must
    // not count as writing time. It also resets the high-water mark, so only one such measurement
    // can run at a time in the process.
    const PeakMemory peak;
    QElapsedTimer clock;
    clock.start();
    if (path == Path::PrepareAndSave) {
        engine->prepare();
        writePdf(engine->preparedReport(), fileName);
        figures.pages = engine->preparedReport().pageCount();
    } else {
        engine->exportPdf(fileName);
    }
    figures.add(static_cast<double>(clock.nsecsElapsed()) / 1e9, peak.megabytes());
    figures.fileBytes = QFileInfo(fileName).size();
}

// --- the peer -------------------------------------------------------------------------------

QString fontFile(const FontStyle& font)
{
    // Builds a fontconfig pattern such as "Arial:bold:italic". fc-match answers with the closest
    // installed font, so a family that is not installed still leads to the file of its substitute.
    QString pattern = font.family;
    if (font.bold)
        pattern += QStringLiteral(":bold");
    if (font.italic)
        pattern += QStringLiteral(":italic");
    QProcess match;
    // The format %{file} limits the answer to the path of the font file, with no family or style
    // to cut away.
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), pattern});
    match.waitForFinished(-1);
    return QString::fromLocal8Bit(match.readAllStandardOutput()).trimmed();
}

// Where the baseline lies under a line's top, in ems.
double ascentPerEm(const FontStyle& style)
{
    // At a size of 1000 pixels one em is 1000 pixels, so an ascent of 905 pixels gives 0.905.
    // Hinting is turned off because it could round the metrics to whole pixels.
    QFont font(style.family);
    font.setPixelSize(1000);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font).ascent() / 1000.0;
}

// What the peer needs to lay the template out as the engine does: the geometry of every
// band and item in report units, each font's file and the line height the engine uses,
// the variables' answers and the moment of printing.
class PeerLayout {
public:
    // Keeps a reference, so the template must live as long as this object.
    explicit PeerLayout(const ReportTemplate& reportTemplate) : template_(reportTemplate) {}

    // Walking the bands also fills the lists of fonts and fields, so staffFields and companyFields
    // are empty until this has run. The company's texts are not part of the result; writePeerFiles
    // adds them once the field list is known.
    QJsonObject toJson(const QString& logoFile, double printedAt)
    {
        const PageSetup& page = template_.page;
        QJsonObject result{
            {QStringLiteral("page"),
             QJsonObject{{QStringLiteral("width"), page.pageWidth()},
                         {QStringLiteral("height"), page.pageHeight()},
                         {QStringLiteral("margins"), QJsonArray{page.margins.left(), page.margins.top(),
                                                                page.margins.right(), page.margins.bottom()}}}},
            {QStringLiteral("padding"), QJsonArray{textPaddingX, textPaddingY}},
            {QStringLiteral("title"), template_.name},
            {QStringLiteral("logo"), logoFile},
            {QStringLiteral("date"), platform::dateToStr(printedAt)},
            {QStringLiteral("time"), platform::timeToStr(printedAt)},
        };
        QJsonObject variables;
        for (const auto& [name, value] : variableAnswers())
            variables.insert(name, value);
        result.insert(QStringLiteral("variables"), variables);
        // Each name is paired with a pointer to the template's optional band, and a band the
        // template lacks gets no key at all. The order here also decides the numbering of fonts
        // and fields, since they are numbered as they are met.
        const std::pair<const char*, const std::optional<Band>*> bands[] = {
            {"pageHeader", &template_.pageHeader}, {"columnHeader", &template_.columnHeader},
            {"master", &template_.master},         {"detail", &template_.detail},
            {"pageFooter", &template_.pageFooter}};
        for (const auto& [name, band] : bands) {
            if (*band)
                result.insert(QLatin1String(name), bandJson(**band));
        }
        // Written after the bands because the list is collected while they are walked. An item's
        // "font" number is the position in this array, so the order must not be changed here.
        QJsonArray fonts;
        for (const FontStyle& font : fonts_) {
            // The size is kept in tenths of a point: 85 becomes 8.5. The line height comes from
            // the engine's own function, so that the peer spaces its lines alike.
            fonts.append(QJsonObject{{QStringLiteral("file"), fontFile(font)},
                                     {QStringLiteral("size"), font.pointSizeTenths / 10.0},
                                     {QStringLiteral("lineHeight"), lineHeight(font)},
                                     {QStringLiteral("ascent"), ascentPerEm(font)}});
        }
        result.insert(QStringLiteral("fonts"), fonts);
        return result;
    }

    // The staff fields the template prints, in the order it first prints them.
    const QStringList& staffFields() const { return staffFields_; }
    // In the order of the "company" array that writePeerFiles adds to the layout; the index in a
    // field part points into it.
    const QStringList& companyFields() const { return companyFields_; }

private:
    static QString growthName(Growth growth)
    {
        switch (growth) {
        case Growth::None:
            return QStringLiteral("none");
        case Growth::WithText:
            return QStringLiteral("text");
        case Growth::WithBand:
            return QStringLiteral("band");
        }
        // Reached only by a value outside the enumeration. The switch has no default, so a
        // compiler can point out a growth added later.
        return {};
    }

    // Position and size, not the corners: QRect's right and bottom lie one unit short of x + width
    // and y + height.
    static QJsonArray boxJson(const QRect& box) { return {box.x(), box.y(), box.width(), box.height()}; }

    // Returns the number of a font, adding the font the first time it is met. Entries are never
    // removed or reordered, so a number already written into an item stays valid.
    int fontIndex(const FontStyle& font)
    {
        const auto found = std::find(fonts_.begin(), fonts_.end(), font);
        if (found != fonts_.end())
            return static_cast<int>(found - fonts_.begin());
        fonts_.push_back(font);
        return static_cast<int>(fonts_.size() - 1);
    }

    // "LisPlanta" fields are columns of the rows file; the others the company's single row.
    QJsonArray fieldPart(const QString& dataSet, const QString& field)
    {
        // The data set of the detail band decides what counts as staff, compared without regard to
        // case. A template with a field or picture must therefore have a detail band.
        const bool staff = dataSet.compare(template_.detail->dataSet, Qt::CaseInsensitive) == 0;
        QStringList& fields = staff ? staffFields_ : companyFields_;
        if (!fields.contains(field))
            fields << field;
        // The index is the field's place in its list. The fourth staff field met gives ["row", 3],
        // and writeRows puts its text in the fourth column; a field printed twice keeps its first
        // index.
        return {staff ? QStringLiteral("row") : QStringLiteral("company"), fields.indexOf(field)};
    }

    // Each part becomes a small array that starts with its kind, followed by a text or an index
    // where the kind needs one. Fields and variables stay references, to be filled in by the peer
    // when it prints.
    QJsonArray partsJson(const TextItem& item)
    {
        // Number formats have no counterpart in the layout, so the benchmark stops rather than
        // compare texts that would differ.
        if (item.format) {
            std::fprintf(stderr, "the peer prints no formatted numbers\n");
            std::exit(1);
        }
        QJsonArray parts;
        for (const TextPart& part : item.parts) {
            switch (part.kind) {
            case TextPart::Kind::Literal:
                parts.append(QJsonArray{QStringLiteral("literal"), part.text});
                break;
            case TextPart::Kind::Field:
                parts.append(fieldPart(part.dataSet, part.field));
                break;
            case TextPart::Kind::Variable:
                parts.append(QJsonArray{QStringLiteral("variable"), part.text});
                break;
            case TextPart::Kind::PageNumber:
                parts.append(QJsonArray{QStringLiteral("page")});
                break;
            case TextPart::Kind::PrintDate:
                parts.append(QJsonArray{QStringLiteral("date")});
                break;
            case TextPart::Kind::PrintTime:
                parts.append(QJsonArray{QStringLiteral("time")});
                break;
            }
        }
        return parts;
    }

    QJsonObject itemJson(const TextItem& item)
    {
        // Both lists are indexed by the value of the enumerator, so their order must follow that
        // of the alignment enumerations. An alignment added there needs its name here.
        static const char* const alignments[] = {"left", "center", "right"};
        static const char* const verticals[] = {"top", "center", "bottom"};
        return {{QStringLiteral("kind"), QStringLiteral("text")},
                {QStringLiteral("box"), boxJson(item.box)},
                {QStringLiteral("font"), fontIndex(item.font)},
                {QStringLiteral("align"), QLatin1String(alignments[static_cast<int>(item.alignment)])},
                {QStringLiteral("verticalAlign"), QLatin1String(verticals[static_cast<int>(item.verticalAlignment)])},
                {QStringLiteral("wordWrap"), item.wordWrap},
                {QStringLiteral("growth"), growthName(item.growth)},
                {QStringLiteral("parts"), partsJson(item)}};
    }

    QJsonObject itemJson(const PictureItem& item)
    {
        // Called only for its effect: the picture's field takes a place in the field list, and the
        // returned part is dropped. The item names no source, since the picture's file is given
        // once, under "logo".
        fieldPart(item.dataSet, item.field);
        return {{QStringLiteral("kind"), QStringLiteral("picture")}, {QStringLiteral("box"), boxJson(item.box)}};
    }

    static QJsonObject itemJson(const LineItem& item)
    {
        return {{QStringLiteral("kind"), QStringLiteral("line")},
                {QStringLiteral("from"), QJsonArray{item.from.x(), item.from.y()}},
                {QStringLiteral("to"), QJsonArray{item.to.x(), item.to.y()}},
                {QStringLiteral("width"), item.width},
                {QStringLiteral("growth"), growthName(item.growth)}};
    }

    static QJsonObject itemJson(const RectangleItem& item)
    {
        // A rectangle without a valid colour gets a JSON null, which differs from any colour; a
        // valid one is written as "#rrggbb".
        return {{QStringLiteral("kind"), QStringLiteral("rectangle")},
                {QStringLiteral("box"), boxJson(item.box)},
                {QStringLiteral("frame"), item.frameWidth},
                {QStringLiteral("fill"), item.fill.isValid() ? QJsonValue(item.fill.name()) : QJsonValue()},
                {QStringLiteral("growth"), growthName(item.growth)}};
    }

    // Describes a band and, by calling itself, its children to any depth. Fonts and fields are
    // numbered on the way, the band's own items before those of its children.
    QJsonObject bandJson(const Band& band)
    {
        QJsonArray items;
        // The type held by the variant picks the itemJson overload, so a new type of item does not
        // compile until it has one.
        for (const Item& item : band.items)
            std::visit([&](const auto& element) { items.append(itemJson(element)); }, item);
        QJsonArray children;
        for (const Band& child : band.children)
            children.append(bandJson(child));
        return {{QStringLiteral("height"), band.height},
                {QStringLiteral("stretches"), band.stretches},
                {QStringLiteral("items"), items},
                {QStringLiteral("children"), children}};
    }

    const ReportTemplate& template_;
    // Filled by fontIndex while the bands are walked, then written out in the same order by
    // toJson.
    std::vector<FontStyle> fonts_;
    QStringList staffFields_;
    QStringList companyFields_;
};

// What a field prints, as the layout takes it.
QString printedText(const platform::Field& field)
{
    // A memo is read through asString and every other field through displayText, so both writers
    // are given the same text for a cell.
    return field.dataType() == FieldType::Memo ? field.asString() : field.displayText();
}

QByteArray escaped(const QString& text)
{
    // Tabs and line breaks separate columns and rows in the file, so inside a text they become two
    // visible characters.
    QByteArray bytes = text.toUtf8();
    // The backslash must be doubled first. Done last, it would also double the backslashes just
    // put in, and a tab would end up as two backslashes and a "t".
    bytes.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return bytes;
}

// One line per row, the printed texts of the fields tab-separated.
void writeRows(platform::ClientDataSet& staff, const QStringList& fields, const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::WriteOnly);
    // The fields are looked up by name once. The same pointers then give the values of whichever
    // row the data set stands on.
    std::vector<platform::Field*> bound;
    for (const QString& name : fields)
        bound.push_back(&staff.fieldByName(name));
    QByteArray line;
    // Moves the data set's own cursor and leaves it at the end, so this must not run in the middle
    // of another pass over the same rows.
    for (staff.first(); !staff.eof(); staff.next()) {
        line.clear();
        for (std::size_t index = 0; index < bound.size(); ++index) {
            if (index > 0)
                line += '\t';
            line += escaped(printedText(*bound[index]));
        }
        line += '\n';
        file.write(line);
    }
}

// Only the paths. The files lie in the benchmark's temporary folder and serve every round of one
// row count; the logo's path travels inside the layout.
struct PeerFiles {
    QString layout;
    QString rows;
};

// Prepares everything the peer reads, before the first round, so that none of it is timed. The
// next row count writes over the same files.
PeerFiles writePeerFiles(StaffReport& report, const QString& folder, const QByteArray& logo)
{
    PeerLayout layout(report.reportTemplate);
    const QString logoFile = folder + QStringLiteral("/logo.png");
    {
        // The inner block closes the file, and so flushes it, before its path is handed on.
        QFile file(logoFile);
        file.open(QIODevice::WriteOnly);
        file.write(logo);
    }
    // The layout is read first: it names the fields the rows must carry.
    const PeerFiles files{folder + QStringLiteral("/layout.json"), folder + QStringLiteral("/rows.tsv")};
    // The moment passed here is a little before the engine's own printing. That does no harm to
    // the comparison of times of day, which pageTexts masks.
    QJsonObject json = layout.toJson(logoFile, platform::now());
    QStringList companyTexts;
    for (const QString& name : layout.companyFields()) {
        // A blob has no text for the peer but still adds an empty one: leaving it out would shift
        // every later company field away from its index.
        const platform::Field& field = report.company.fieldByName(name);
        companyTexts << (field.dataType() == FieldType::Blob ? QString() : printedText(field));
    }
    json.insert(QStringLiteral("company"), QJsonArray::fromStringList(companyTexts));
    QFile file(files.layout);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(json).toJson());
    writeRows(report.staff, layout.staffFields(), files.rows);
    return files;
}

// One round of the peer, as writeWithEngine.
void writeWithPython(const PeerFiles& files, const QString& fileName, Figures& figures)
{
    // The figures come from the peer's own answer; nothing is clocked around the process here.
    QFile::remove(fileName);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(REPORT_PEER_SCRIPT), files.layout, files.rows, fileName});
    // Waits without a time limit, since a large report may take the peer longer than the default
    // of 30 seconds.
    python.waitForFinished(-1);
    // Both tests are needed, because the exit code means nothing after a crash. A failed peer ends
    // the benchmark, as there would be nothing to compare.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        std::fprintf(stderr, "python3-reportlab peer failed: %s\n", python.readAllStandardError().constData());
        std::exit(1);
    }
    // The peer's standard output must be a single JSON object and nothing else. Its peak arrives
    // in kilobytes and is divided by 1024 to match PeakMemory::megabytes.
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    figures.add(result.value(QStringLiteral("seconds")).toDouble(),
                result.value(QStringLiteral("peak_kb")).toDouble() / 1024.0);
    figures.pages = result.value(QStringLiteral("pages")).toInt();
    figures.fileBytes = QFileInfo(fileName).size();
}

// --- comparing the files ----------------------------------------------------------------------

QString run(const QString& program, const QStringList& arguments)
{
    // Returns standard output alone; error messages and the exit code are not passed on. A program
    // that cannot be started gives an empty text.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdftotext's pages, whitespace collapsed and the time of printing masked (the two files
// are written seconds apart).
QStringList pageTexts(const QString& fileName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Matches "9:05", "14:32:10" and "2:32 p. m." alike, so the two sides may print the time in
    // any of these styles.
    static const QRegularExpression clock(QStringLiteral("\\b\\d{1,2}:\\d{2}(:\\d{2})?( ?[ap]\\.? ?m\\.?)?"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The "-" sends the text to standard output, where pdftotext ends every page with a form feed.
    // Splitting there leaves an empty piece after the last page, which is removed below so that it
    // does not count as a page.
    QStringList pages = run(QStringLiteral("pdftotext"), {fileName, QStringLiteral("-")}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.replace(clock, QStringLiteral("<hora>")).replace(blanks, QStringLiteral(" ")).trimmed();
    return pages;
}

// The page's words in order of their text, whatever order pdftotext read its columns in.
QString sortedWords(const QString& page)
{
    // Repeated words are kept, so a word printed once on one side and twice on the other still
    // makes the pages differ.
    QStringList words = page.split(u' ');
    words.sort();
    return words.join(u' ');
}

struct TextComparison {
    int pages = 0;
    // Pages whose words differ; pages whose words are the same but read in another order.
    int differentWords = 0;
    // Reported only: main does not hold another reading order against the result.
    int differentOrder = 0;
    // An excerpt of both sides at the first page that differs; empty while all pages agree.
    QString firstDifference;
};

TextComparison compareTexts(const QString& ours, const QString& theirs)
{
    const QStringList left = pageTexts(ours);
    const QStringList right = pageTexts(theirs);
    TextComparison result;
    // The longer file sets the count. Beyond the end of the shorter one, value() gives an empty
    // text, so a surplus page with words on it counts as different.
    result.pages = static_cast<int>(std::max(left.size(), right.size()));
    for (qsizetype index = 0; index < result.pages; ++index) {
        const QString a = left.value(index);
        const QString b = right.value(index);
        if (a == b)
            continue;
        if (sortedWords(a) != sortedWords(b))
            ++result.differentWords;
        else
            ++result.differentOrder;
        if (result.firstDifference.isEmpty()) {
            // Finds the first character at which the pages part. If one page is the beginning of
            // the other, that is the end of the shorter.
            qsizetype at = 0;
            while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
                ++at;
            // Shows up to 40 characters of agreement before the difference: at 100 the excerpt
            // runs from 60 to 179, at 10 it starts at 0.
            const qsizetype from = std::max<qsizetype>(0, at - 40);
            // The two excerpts go in through one call of arg, which replaces both in a single
            // pass. Chained calls could mistake a "%3" in the first page's text for the place of
            // the second.
            result.firstDifference = QStringLiteral("page %1:\n      engine: ...%2...\n      python: ...%3...")
                                         .arg(index + 1)
                                         .arg(a.mid(from, 120), b.mid(from, 120));
        }
    }
    return result;
}

// pdffonts' font names with their embedding flag, e.g. "LiberationSans-Bold emb".
QStringList embeddedFonts(const QString& fileName)
{
    QStringList fonts;
    const QStringList lines = run(QStringLiteral("pdffonts"), {fileName}).split(u'\n');
    // The first two lines are pdffonts' heading and the rule under it.
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        if (columns.size() < 5)
            continue;
        // A subset is named "ABCDEF+Family"; the family tells which file it came from.
        QString name = columns.first().section(u'+', -1);
        // Counted from the end, because a type such as "CID TrueType" itself holds a space. The
        // last five columns are emb, sub, uni and the two numbers of the object, so of nine
        // columns the flag is at index 4.
        const qsizetype embIndex = columns.size() - 5;
        fonts << name + (columns.value(embIndex) == QLatin1String("yes") ? QStringLiteral(" emb") : QString());
    }
    // Several subsets of one font become equal once their prefix is cut, and are listed once.
    // Sorting makes the two programs' lists easy to compare by eye.
    fonts.removeDuplicates();
    fonts.sort();
    return fonts;
}

// The rate comes from the best round: 10,000 rows in 0.5 s print as 20,000 rows/s. At least one
// round must have been added before.
void print(const char* name, int rows, const Figures& figures)
{
    std::printf("  %-44s %8.0f rows/s (%7.3f s)  peak %6.1f MB  file %7.2f MB  %6d pages\n", name,
                rows / figures.seconds, figures.seconds, figures.peakMegabytes,
                static_cast<double>(figures.fileBytes) / 1048576.0, figures.pages);
}

} // namespace

// Runs every row count in turn and prints the figures. The exit code tells only whether the words,
// the page counts and the embedding of fonts are right; goals for speed, size and memory are
// printed beside the figures and fail nothing.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Output goes out line by line even into a pipe or file, so progress can be followed during
    // the long rounds.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir folder;
    const ReportTemplate reportTemplate = templateFromFile(QStringLiteral(":/reports/frxRepPlanta.json"));
    const QByteArray logo = logoPicture();
    std::printf("staff report \"%s\" on %d cores; Arial resolves to %s\n", qPrintable(reportTemplate.name),
                QThread::idealThreadCount(), qPrintable(QFontInfo(QFont(QStringLiteral("Arial"))).family()));

    // The first report of a process loads the fonts and sets up the PDF writer.
    {
        StaffReport warmUp(reportTemplate, logo, 100);
        Figures ignored;
        writeWithEngine(warmUp, Path::PrepareAndSave, folder.filePath(QStringLiteral("calentamiento.pdf")), ignored);
    }

    // Other row counts may be given on the command line, smallest first.
    std::vector<int> rowCounts;
    // atoi gives 0 for a text that is no number, and anything below 1 is raised to 1, so every
    // report has at least one row.
    for (int index = 1; index < argc; ++index)
        rowCounts.push_back(std::max(1, std::atoi(argv[index])));
    // Row counts given on the command line win over quick mode's small size, though the number of
    // rounds still falls to one.
    if (rowCounts.empty() && bench_support::quick())
        rowCounts = {200};
    if (rowCounts.empty())
        rowCounts = {10000, 100000};

    bool same = true;
    // The best prepare-and-save time of each row count, in the order of rowCounts; the closing
    // line compares the first with the last.
    std::vector<double> seconds;
    for (const int rows : rowCounts) {
        StaffReport report(reportTemplate, logo, rows);
        const int rounds = roundsFor(rows);
        const QString savedFile = folder.filePath(QStringLiteral("guardado.pdf"));
        const QString exportedFile = folder.filePath(QStringLiteral("exportado.pdf"));
        const QString pythonFile = folder.filePath(QStringLiteral("reportlab.pdf"));
        const PeerFiles peerFiles = writePeerFiles(report, folder.path(), logo);
        Figures saved;
        Figures exported;
        Figures python;
        // Engine and peer take turns, so that what else the machine does weighs on both.
        for (int round = 0; round < rounds; ++round) {
            writeWithEngine(report, Path::PrepareAndSave, savedFile, saved);
            writeWithEngine(report, Path::ExportPdf, exportedFile, exported);
            writeWithPython(peerFiles, pythonFile, python);
        }
        // exportPdf yields no page count of its own, so the line printed for it shows that of the
        // prepared report.
        exported.pages = saved.pages;
        seconds.push_back(saved.seconds);

        std::printf("staff report, %d rows (best of %d; peak = memory added while writing)\n", rows, rounds);
        print("engine: prepare + save PDF (user's path):", rows, saved);
        print("engine: exportPdf straight to the file:", rows, exported);
        print("python3-reportlab canvas:", rows, python);
        // With equal row counts the rates' ratio is the times' ratio turned over: 6 s for the peer
        // and 2 s for the engine give 3.00.
        std::printf("  ratio prepare+save / python rate:  %8.2f (goal >= 2)\n", python.seconds / saved.seconds);
        std::printf("  ratio exportPdf / python rate:     %8.2f\n", python.seconds / exported.seconds);
        std::printf("  engine file / python file:         %8.2f (goal <= 0.9)\n",
                    static_cast<double>(saved.fileBytes) / static_cast<double>(python.fileBytes));
        std::printf("  engine peak memory:                %8.1f MB prepare+save, %.1f MB exportPdf (goal < 60)\n",
                    saved.peakMegabytes, exported.peakMegabytes);
        // Compares the files left by the last round, the engine's being the one saved from the
        // prepared pages.
        const TextComparison text = compareTexts(savedFile, pythonFile);
        const bool sameWords = text.differentWords == 0 && saved.pages == python.pages;
        // Once false it stays false, so a good result at a later row count cannot hide a bad one.
        same = same && sameWords;
        std::printf("  same text (pdftotext):             %8s (of %d pages: %d with other words, %d read in another "
                    "order)\n",
                    sameWords ? "yes" : "NO", text.pages, text.differentWords, text.differentOrder);
        if (!text.firstDifference.isEmpty())
            std::printf("    first difference, %s\n", qPrintable(text.firstDifference));
        const QStringList engineFonts = embeddedFonts(savedFile);
        // An empty list has to be ruled out first, because all_of is true when there is nothing to
        // test.
        const bool embedded = !engineFonts.isEmpty() && std::all_of(engineFonts.begin(), engineFonts.end(), [](const QString& font) {
            return font.endsWith(QLatin1String(" emb"));
        });
        same = same && embedded;
        std::printf("  fonts embedded (pdffonts):         %8s\n", embedded ? "yes" : "NO");
        std::printf("  fonts: engine [%s]\n         python [%s]\n", qPrintable(engineFonts.join(u", ")),
                    qPrintable(embeddedFonts(pythonFile).join(u", ")));
    }
    // Checks that time grows no faster than the rows, with 5 % to spare: from 10,000 to 100,000
    // rows the goal is 1.05 × 100,000 / 10,000 = 10.5. Starting with 1.05 keeps the whole product
    // in floating point, so the division drops no fraction.
    if (rowCounts.size() > 1) {
        std::printf("%d-row time / %d-row time (prepare + save): %.2f (goal <= %.1f)\n", rowCounts.back(),
                    rowCounts.front(), seconds.back() / seconds.front(),
                    1.05 * rowCounts.back() / rowCounts.front());
    }
    return same ? 0 : 1;
}
