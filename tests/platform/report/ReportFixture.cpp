/*
 * Builds the small personnel report that the tests print, from two data sets filled in code, a
 * template resource and a table of answers, and offers helpers to read the results back. The
 * constructor connects these to the engine and leaves one company row and no people; a test then
 * adds people or a logo and calls prepare, which lays out what the data sets hold at that moment.
 * The helpers look at the result from two sides, the text boxes of a prepared page and the words
 * of a finished PDF, with positions in the same units.
 */
#include "ReportFixture.h"

#include "platform/report/TemplateReader.h"
#include "platform/report/TextEngine.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

namespace report_tests {

using platform::FieldType;
using platform::Variant;

// The order matters: fields are declared before createDataSet, and rows are added only after it.
// The engine is given the addresses of the two data sets, so people added later are there when the
// report is prepared.
DirectoryReportTest::DirectoryReportTest()
{
    company.addField(QStringLiteral("NOMBRE"), FieldType::String, 60);
    company.addField(QStringLiteral("LOGO"), FieldType::Blob);
    company.createDataSet();
    company.append();
    company.fieldByName(QStringLiteral("NOMBRE")).setAsString(QStringLiteral("Compañía de Ensayo S.A."));
    company.post();

    people.addField(QStringLiteral("CODIGO"), FieldType::Integer);
    people.addField(QStringLiteral("NOMBRE"), FieldType::String, 40);
    people.addField(QStringLiteral("APELLIDO"), FieldType::String, 40);
    people.addField(QStringLiteral("CARGO"), FieldType::String, 200);
    people.addField(QStringLiteral("SUELDO"), FieldType::Currency);
    people.addField(QStringLiteral("HORAS"), FieldType::Float);
    people.addField(QStringLiteral("OBSERVA"), FieldType::Memo);
    people.createDataSet();

    // Values for the names that the engine asks for through onGetValue. A test can remove an entry
    // to make that name unknown.
    answers = {{QStringLiteral("gStTitu"), QStringLiteral("Personal activo de la sede principal")},
               {QStringLiteral("gStPeriodo"), QStringLiteral("Desde 01/01/2024 hasta 31/01/2024")},
               {QStringLiteral("gStUsuario"), QStringLiteral("ADMIN")},
               {QStringLiteral("gStDateFormat"), QStringLiteral("dd/MM/yyyy")}};
    engine.setTemplate(templateFromFile(QStringLiteral(":/report-tests/sample.json")));
    engine.setDataSet(QStringLiteral("Empresa"), &company);
    engine.setDataSet(QStringLiteral("Personas"), &people);
    // Notes each name asked for, including those without an answer, for which it returns nullopt
    // and not an empty text.
    engine.onGetValue = [this](const QString& name) -> std::optional<Variant> {
        asked << name;
        if (!answers.contains(name))
            return std::nullopt;
        return Variant(answers.value(name));
    };
}

void DirectoryReportTest::addPerson(Person person)
{
    // Codes run on from one person to the next and also form the default name, so a test can look
    // for "Persona 25 Pérez" without naming anyone.
    const int code = nextCode_++;
    people.append();
    people.fieldByName(QStringLiteral("CODIGO")).setAsInteger(code);
    people.fieldByName(QStringLiteral("NOMBRE"))
        .setAsString(person.name.isEmpty() ? QStringLiteral("Persona %1").arg(code) : person.name);
    people.fieldByName(QStringLiteral("APELLIDO")).setAsString(QStringLiteral("Pérez"));
    people.fieldByName(QStringLiteral("CARGO")).setAsString(person.position);
    people.fieldByName(QStringLiteral("SUELDO")).setValue(Variant::currencyFromDouble(person.salary));
    people.fieldByName(QStringLiteral("HORAS")).setAsFloat(person.hours);
    people.fieldByName(QStringLiteral("OBSERVA")).setAsString(person.notes);
    people.post();
}

void DirectoryReportTest::addPeople(int count)
{
    for (int index = 0; index < count; ++index)
        addPerson();
}

// Edits the current record, which is the single company row added by the constructor.
void DirectoryReportTest::setLogo(const QByteArray& picture)
{
    company.edit();
    company.fieldByName(QStringLiteral("LOGO")).setValue(Variant(picture));
    company.post();
}

// Prepares anew on each call and returns the engine's own report, not a copy.
const PreparedReport& DirectoryReportTest::prepare()
{
    engine.prepare();
    return engine.preparedReport();
}

// A blue picture with a yellow rectangle of 80 by 60 pixels in the middle, from 20, 20 to 99, 79.
// PNG keeps colours exactly, so a test can compare a pixel with the yellow.
QByteArray logoPicture()
{
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 160));
    QPainter painter(&image);
    painter.fillRect(20, 20, 80, 60, QColor(230, 180, 0));
    // Drawing has to be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString longText(int words)
{
    static const QStringList vocabulary = {QStringLiteral("traslado"), QStringLiteral("de"),
                                           QStringLiteral("funciones"), QStringLiteral("según"),
                                           QStringLiteral("resolución"), QStringLiteral("número"),
                                           QStringLiteral("del"), QStringLiteral("área"),
                                           QStringLiteral("administrativa"), QStringLiteral("y")};
    QStringList text;
    // Goes round the ten words and attaches the index to each seventh, so seven words end in
    // "del6". The numbers make places in a long text distinguishable although the words repeat.
    for (int index = 0; index < words; ++index)
        text << vocabulary.at(index % vocabulary.size()) + (index % 7 == 6 ? QString::number(index) : QString());
    return text.join(u' ');
}

std::vector<TextBox> textBoxes(const PageContent& page)
{
    std::vector<TextBox> boxes;
    for (const Primitive& primitive : page.primitives) {
        if (const auto* box = std::get_if<TextBox>(&primitive))
            boxes.push_back(*box);
    }
    return boxes;
}

// Compares the whole text and returns a copy of the first match in the page's order.
std::optional<TextBox> findText(const PageContent& page, const QString& text)
{
    for (const TextBox& box : textBoxes(page)) {
        if (box.text == text)
            return box;
    }
    return std::nullopt;
}

std::vector<TextBox> textsStartingWith(const PageContent& page, const QString& prefix)
{
    std::vector<TextBox> found;
    for (const TextBox& box : textBoxes(page)) {
        if (box.text.startsWith(prefix))
            found.push_back(box);
    }
    // The page lists its boxes in its own order, so they are sorted by height; the stable sort
    // keeps that order for boxes at the same height.
    std::stable_sort(found.begin(), found.end(),
                     [](const TextBox& left, const TextBox& right) { return left.box.y() < right.box.y(); });
    return found;
}

int lineHeightOf(const PreparedReport& report, const TextBox& box)
{
    return lineHeight(report.resources().fonts.at(static_cast<std::size_t>(box.font)));
}

// The final "-" sends the text to standard output instead of a file. If the tool fails or cannot
// start, the result is simply empty or incomplete.
QString pdfToText(const QString& fileName, const QStringList& options)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), QStringList(options) << fileName << QStringLiteral("-"));
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the word boxes that pdftotext writes with -bbox and scales them from points to report
// units: 72 points, one inch, become 2540.
std::vector<PdfWord> pdfWords(const QString& fileName)
{
    // Points in the file, report units here.
    constexpr double unitsPerPoint = 2540.0 / 72.0;
    // Matches either the start of a page or a complete word. Since matches come in document order,
    // each word belongs to the page start seen last.
    static const QRegularExpression element(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    // Starts at -1 so that the first page element makes it 0, the index used by
    // PreparedReport::page.
    int page = -1;
    const QString xhtml = pdfToText(fileName, {QStringLiteral("-bbox")});
    for (const QRegularExpressionMatch& match : element.globalMatch(xhtml)) {
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        QString text = match.captured(5);
        // The text comes out of XHTML, where an ampersand is written as an entity.
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back(PdfWord{page, text, QRectF(topLeft * unitsPerPoint, bottomRight * unitsPerPoint)});
    }
    return words;
}

} // namespace report_tests
