/*
 * Turns the XML parts of a workbook into cells, one external unzip run per part. forEachCell loads
 * the style table and the shared strings first, because cells refer to both by index, then streams
 * the sheet and hands each finished cell to the callback. cells and rowTexts only collect from
 * that walk. Nothing is cached, so each call unpacks the parts again and sees the file as it is on
 * disk at that moment.
 */
#include "platform/excel/WorkbookReader.h"

#include <QProcess>
#include <QXmlStreamReader>

#include <utility>

namespace test_support {

namespace {

// The number formats Excel knows by number and a workbook does not spell out.
QString builtInFormat(int id)
{
    // Id 0 gives an empty string, so a General cell reports no format code. The backslash in
    // format 13 breaks up a run of characters that C++ could read as a trigraph; the string itself
    // holds plain question marks.
    static const std::map<int, QString> formats = {
        {0, QString()},           {1, QStringLiteral("0")},          {2, QStringLiteral("0.00")},
        {3, QStringLiteral("#,##0")}, {4, QStringLiteral("#,##0.00")}, {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")}, {11, QStringLiteral("0.00E+00")}, {12, QStringLiteral("# ?/?")},
        {13, QStringLiteral("# ?\?/??")}, {14, QStringLiteral("m/d/yy")}, {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")}, {17, QStringLiteral("mmm-yy")}, {18, QStringLiteral("h:mm AM/PM")},
        {19, QStringLiteral("h:mm:ss AM/PM")}, {20, QStringLiteral("h:mm")}, {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("m/d/yy h:mm")}, {45, QStringLiteral("mm:ss")}, {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mm:ss.0")}, {48, QStringLiteral("##0.0E+0")}, {49, QStringLiteral("@")},
    };
    // An id outside the table stays visible instead of looking like General: 37 gives "(formato
    // 37)".
    const auto found = formats.find(id);
    return found == formats.end() ? QStringLiteral("(formato %1)").arg(id) : found->second;
}

// Reads the leading letters as a base-26 number with digits from A = 1 to Z = 26. For "AB7", A
// gives 1, B gives 1 * 26 + 2 = 28, and the 7 ends the loop. A reference without leading letters
// gives 0.
int columnOf(const QString& reference)
{
    int column = 0;
    for (const QChar character : reference) {
        if (!character.isLetter())
            break;
        column = column * 26 + (character.unicode() - u'A' + 1);
    }
    return column;
}

// The text of the element the reader is on, its <t> pieces joined (rich text has several).
QString textPieces(QXmlStreamReader& xml)
{
    QString text;
    // Counts the open elements, starting with the one the reader is on. readElementText consumes
    // the end tag of its <t>, so a <t> must not raise the depth. The loop stops on the end tag of
    // the starting element, which lets the callers go on with its next sibling.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"t")
                text += xml.readElementText();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

} // namespace

WorkbookReader::WorkbookReader(QString fileName)
    : fileName_(std::move(fileName))
{
}

QByteArray WorkbookReader::part(const QString& name) const
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), fileName_, name});
    // Waits without a time limit. A crash or a non-zero exit code, as for a name the zip does not
    // hold, gives an empty array, and the XML loops then end at their first read.
    unzip.waitForFinished(-1);
    return unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0 ? unzip.readAllStandardOutput()
                                                                              : QByteArray();
}

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    QXmlStreamReader xml(part(QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            names << xml.attributes().value(QLatin1String("name")).toString();
    }
    return names;
}

// The result is indexed by position in cellXfs, which is what a cell's s attribute holds. One pass
// is enough because the standard puts numFmts and fonts before cellXfs.
std::vector<WorkbookReader::Style> WorkbookReader::readStyles() const
{
    std::map<int, QString> customFormats;
    std::vector<bool> boldFonts;
    std::vector<Style> styles;
    QXmlStreamReader xml(part(QStringLiteral("xl/styles.xml")));
    // Elements named xf and font also occur in other lists of the part, such as cellStyleXfs and
    // dxfs. Counting those would shift the indexes, so they only count inside the two sections
    // tracked here.
    QString section;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && (xml.name() == u"fonts" || xml.name() == u"cellXfs"))
            section.clear();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"fonts" || xml.name() == u"cellXfs") {
            section = xml.name().toString();
        } else if (xml.name() == u"numFmt") {
            const int id = attributes.value(QLatin1String("numFmtId")).toInt();
            customFormats[id] = attributes.value(QLatin1String("formatCode")).toString();
        } else if (section == u"fonts" && xml.name() == u"font") {
            boldFonts.push_back(false);
        } else if (section == u"fonts" && xml.name() == u"b" && !boldFonts.empty()) {
            // A bare <b/> has no val and means bold; val="0" switches it off.
            boldFonts.back() = attributes.value(QLatin1String("val")) != u"0";
        } else if (section == u"cellXfs" && xml.name() == u"xf") {
            const int formatId = attributes.value(QLatin1String("numFmtId")).toInt();
            const auto font = attributes.value(QLatin1String("fontId")).toUInt();
            // A format spelled out in the workbook wins over the built-in one with the same id.
            const auto custom = customFormats.find(formatId);
            styles.push_back({custom == customFormats.end() ? builtInFormat(formatId) : custom->second,
                              font < boldFonts.size() && boldFonts[font]});
        }
    }
    return styles;
}

QStringList WorkbookReader::readSharedStrings() const
{
    QStringList strings;
    QXmlStreamReader xml(part(QStringLiteral("xl/sharedStrings.xml")));
    while (!xml.atEnd()) {
        // An <si> without text still adds an empty entry, which keeps the indexes of the later
        // strings right.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings << textPieces(xml);
    }
    return strings;
}

void WorkbookReader::forEachCell(const std::function<void(const WorkbookCell&)>& visit) const
{
    const std::vector<Style> styles = readStyles();
    const QStringList shared = readSharedStrings();
    QXmlStreamReader xml(part(QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"c")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        WorkbookCell cell;
        cell.reference = attributes.value(QLatin1String("r")).toString();
        // Finds where the row number starts: in "B7" the first digit is at 1, so the row is 7.
        qsizetype digits = 0;
        while (digits < cell.reference.size() && !cell.reference.at(digits).isDigit())
            ++digits;
        cell.row = QStringView(cell.reference).mid(digits).toInt();
        // A missing s attribute converts to 0, so the cell takes the first style.
        const auto style = attributes.value(QLatin1String("s")).toUInt();
        if (style < styles.size()) {
            cell.formatCode = styles[style].formatCode;
            cell.bold = styles[style].bold;
        }
        const QString type = attributes.value(QLatin1String("t")).toString();
        QString value;
        bool hasValue = false;
        // Visits the children of <c> and stops at its end tag. Each branch has to consume its
        // child completely; a formula, for example, is skipped and only its stored value is read.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"is") {
                cell.text = textPieces(xml);
                cell.type = WorkbookCell::Type::Text;
            } else {
                xml.skipCurrentElement();
            }
        }
        // For type "s" the value is an index into the shared strings, and one out of range gives
        // an empty text. Inline text was already taken from <is>, and a cell without a value stays
        // Blank but keeps its format.
        if (type == u"s" && hasValue) {
            cell.type = WorkbookCell::Type::Text;
            cell.text = shared.value(value.toInt());
        } else if (type == u"str" && hasValue) {
            cell.type = WorkbookCell::Type::Text;
            cell.text = value;
        } else if (type == u"b" && hasValue) {
            cell.type = WorkbookCell::Type::Boolean;
            cell.number = value.toDouble();
        } else if (hasValue && type != u"inlineStr") {
            cell.type = WorkbookCell::Type::Number;
            cell.number = value.toDouble();
        }
        visit(cell);
    }
}

std::map<QString, WorkbookCell> WorkbookReader::cells() const
{
    std::map<QString, WorkbookCell> cells;
    // The map sorts by the text of the reference, so "A10" comes before "A2". If a reference
    // occurs twice, the later cell wins.
    forEachCell([&](const WorkbookCell& cell) { cells[cell.reference] = cell; });
    return cells;
}

QStringList WorkbookReader::rowTexts(int row) const
{
    // Keyed by column number because text order would put "AA1" before "B1". Cells that are not
    // text add an empty string, while cells absent from the file add nothing, so a list position
    // is not always the column.
    std::map<int, QString> texts;
    forEachCell([&](const WorkbookCell& cell) {
        if (cell.row == row)
            texts[columnOf(cell.reference)] = cell.text;
    });
    QStringList ordered;
    for (const auto& [column, text] : texts)
        ordered << text;
    return ordered;
}

} // namespace test_support
