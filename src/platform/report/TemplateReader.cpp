/*
 * Reads a report template from JSON and builds the ReportTemplate from it, or throws at the first
 * problem, so a caller gets a complete template or none. Each JSON value travels in a Node
 * together with its path, which every type or range error can then quote. templateFromJson() reads
 * the page and the default font first and hands that font down through bandOf() and itemOf() to
 * the text items. Each object is first checked for unknown keys, then its values are read, and
 * optional keys that are absent keep the defaults of the model's structs. Item texts are cut into
 * parts by parseItemText(), which can also be called by itself.
 */
#include "platform/report/TemplateReader.h"

#include "platform/errors/errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace platform::report {
namespace {

// Being noreturn, it can stand as the last statement of a function that returns a value. The place
// is usually a path such as "detail.items[2].box".
[[noreturn]] void fail(const QString& where, const QString& problem)
{
    throw Exception(QStringLiteral("Plantilla de reporte no válida (%1): %2").arg(where, problem));
}

// Each reader knows where in the file it is, for the messages.
class Node {
public:
    Node(QJsonValue value, QString path) : value_(std::move(value)), path_(std::move(path)) {}

    const QString& path() const { return path_; }
    // Undefined is what Qt gives for a missing key. A key written with null counts as present and
    // then fails in whichever typed reader is used.
    bool isPresent() const { return !value_.isUndefined(); }
    bool isBool() const { return value_.isBool(); }
    bool isNumber() const { return value_.isDouble(); }

    // A missing key is no error here: it gives a Node that is not present. The error comes when a
    // typed reader is called on it, and this is how required keys such as "box" are enforced
    // without a check of their own.
    Node operator[](const QString& key) const
    {
        // The root has an empty path, so its children are called "page" and not ".page".
        return Node(object().value(key), path_.isEmpty() ? key : path_ + u'.' + key);
    }
    Node at(qsizetype index) const
    {
        return Node(array().at(index), path_ + QStringLiteral("[%1]").arg(index));
    }
    qsizetype size() const { return array().size(); }

    // Makes a misspelt key an error instead of letting it quietly fall back to a default.
    void allowOnly(std::initializer_list<QStringView> keys) const
    {
        // Kept in a variable because object() returns a new object on each call, and both
        // iterators have to belong to the same one.
        const QJsonObject self = object();
        for (auto key = self.begin(); key != self.end(); ++key) {
            if (std::find(keys.begin(), keys.end(), key.key()) == keys.end())
                fail(path_, QStringLiteral("clave desconocida \"%1\"").arg(key.key()));
        }
    }

    QJsonObject object() const
    {
        if (!value_.isObject())
            fail(path_, QStringLiteral("se esperaba un objeto"));
        return value_.toObject();
    }
    QJsonArray array() const
    {
        if (!value_.isArray())
            fail(path_, QStringLiteral("se esperaba una lista"));
        return value_.toArray();
    }
    QString text() const
    {
        if (!value_.isString())
            fail(path_, QStringLiteral("se esperaba un texto"));
        return value_.toString();
    }
    bool boolean() const
    {
        if (!value_.isBool())
            fail(path_, QStringLiteral("se esperaba true o false"));
        return value_.toBool();
    }
    double number() const
    {
        if (!value_.isDouble())
            fail(path_, QStringLiteral("se esperaba un número"));
        return value_.toDouble();
    }
    // Millimetres in the file, hundredths of a millimetre in the model.
    int length() const
    {
        const double millimetres = number();
        // The limit of 10000 mm gives at most 1000000 units, well within an int. Negative lengths
        // pass, since positions may need them. Callers that need a size check the sign themselves.
        if (!std::isfinite(millimetres) || std::fabs(millimetres) > 10000)
            fail(path_, QStringLiteral("longitud fuera de rango"));
        // Rounds because the product can fall just short of the whole number: 0.29 * 100 is
        // 28.999... in a double and would be cut to 28 instead of 29.
        return static_cast<int>(std::lround(millimetres * unitsPerMillimetre));
    }
    // Requires exactly this many entries. A wrong entry is reported with its own index, for
    // example "box[2]".
    std::vector<int> lengths(qsizetype count) const
    {
        if (size() != count)
            fail(path_, QStringLiteral("se esperaban %1 números").arg(count));
        std::vector<int> values;
        for (qsizetype index = 0; index < count; ++index)
            values.push_back(at(index).length());
        return values;
    }
    template <typename Enum>
    Enum choice(std::initializer_list<std::pair<QStringView, Enum>> choices) const
    {
        // The names are compared exactly, with regard to case. A value not in the list is an
        // error, not a default.
        const QString chosen = text();
        for (const auto& [name, value] : choices) {
            if (name == chosen)
                return value;
        }
        fail(path_, QStringLiteral("valor desconocido \"%1\"").arg(chosen));
    }

private:
    QJsonValue value_;
    QString path_;
};

// Reads left, top, width and height: [10, 5, 40, 6] becomes a box at 1000, 500 that is 4000 wide
// and 600 high. Left and top may be negative, and a size of zero is accepted.
QRect boxOf(const Node& node)
{
    const std::vector<int> values = node.lengths(4);
    if (values[2] < 0 || values[3] < 0)
        fail(node.path(), QStringLiteral("ancho y alto no pueden ser negativos"));
    return QRect(values[0], values[1], values[2], values[3]);
}

// The font passed in is the starting point, and only the keys present replace parts of it. With a
// default of Arial 10, an item giving just "bold": true gets Arial 10 bold.
FontStyle fontOf(const Node& node, FontStyle font)
{
    if (!node.isPresent())
        return font;
    node.allowOnly({u"family", u"size", u"bold", u"italic"});
    if (node[QStringLiteral("family")].isPresent())
        font.family = node[QStringLiteral("family")].text();
    if (node[QStringLiteral("size")].isPresent()) {
        const Node size = node[QStringLiteral("size")];
        const double points = size.number();
        // Written as a negated range so that a value that is not a number would fail as well,
        // because every comparison with it is false.
        if (!(points > 0 && points <= 200))
            fail(size.path(), QStringLiteral("tamaño de letra fuera de rango"));
        // Stored in tenths of a point: 6.5 becomes 65.
        font.pointSizeTenths = static_cast<int>(std::lround(points * 10));
    }
    if (node[QStringLiteral("bold")].isPresent())
        font.bold = node[QStringLiteral("bold")].boolean();
    if (node[QStringLiteral("italic")].isPresent())
        font.italic = node[QStringLiteral("italic")].boolean();
    return font;
}

Growth growthOf(const Node& node)
{
    if (!node.isPresent())
        return Growth::None;
    return node.choice<Growth>({{u"none", Growth::None}, {u"text", Growth::WithText}, {u"band", Growth::WithBand}});
}

// Takes what QColor understands, such as "#FFCC00" or a colour name like "gray".
QColor colourOf(const Node& node)
{
    const QColor colour = QColor::fromString(node.text());
    if (!colour.isValid())
        fail(node.path(), QStringLiteral("color desconocido \"%1\"").arg(node.text()));
    return colour;
}

// "DataSet.FIELD"
std::pair<QString, QString> fieldReference(const QString& reference, const QString& where)
{
    // The first dot separates the two names, so any later dot belongs to the field: "A.B.C" gives
    // dataset "A" and field "B.C". A missing, leading or trailing dot is an error.
    const qsizetype dot = reference.indexOf(u'.');
    if (dot <= 0 || dot == reference.size() - 1)
        fail(where, QStringLiteral("se esperaba ConjuntoDeDatos.CAMPO en \"%1\"").arg(reference));
    return {reference.left(dot).trimmed(), reference.mid(dot + 1).trimmed()};
}

std::vector<TextPart> partsOf(const Node& node)
{
    // parseItemText() knows only the text, not its place in the file. Its error is caught here and
    // raised again with the path.
    try {
        return parseItemText(node.text());
    } catch (const Exception& error) {
        fail(node.path(), error.message());
    }
}

TextItem textItemOf(const Node& node, const FontStyle& defaultFont)
{
    node.allowOnly({u"text", u"box", u"font", u"align", u"verticalAlign", u"wordWrap", u"growth", u"format"});
    TextItem item;
    // "text" and "box" are read without a presence check, so leaving either out is an error. The
    // remaining keys are optional.
    item.parts = partsOf(node[QStringLiteral("text")]);
    item.box = boxOf(node[QStringLiteral("box")]);
    item.font = fontOf(node[QStringLiteral("font")], defaultFont);
    if (const Node align = node[QStringLiteral("align")]; align.isPresent()) {
        item.alignment = align.choice<HorizontalAlignment>({{u"left", HorizontalAlignment::Left},
                                                            {u"center", HorizontalAlignment::Center},
                                                            {u"right", HorizontalAlignment::Right}});
    }
    if (const Node align = node[QStringLiteral("verticalAlign")]; align.isPresent()) {
        item.verticalAlignment = align.choice<VerticalAlignment>({{u"top", VerticalAlignment::Top},
                                                                  {u"center", VerticalAlignment::Center},
                                                                  {u"bottom", VerticalAlignment::Bottom}});
    }
    if (const Node wrap = node[QStringLiteral("wordWrap")]; wrap.isPresent())
        item.wordWrap = wrap.boolean();
    item.growth = growthOf(node[QStringLiteral("growth")]);
    if (const Node format = node[QStringLiteral("format")]; format.isPresent()) {
        // parse() gives an empty optional for a format it does not know. An item without the key
        // also has an empty format, so the check has to stay inside this block.
        item.format = ValueFormat::parse(format.text());
        if (!item.format)
            fail(format.path(), QStringLiteral("formato desconocido \"%1\"").arg(format.text()));
    }
    return item;
}

PictureItem pictureItemOf(const Node& node)
{
    node.allowOnly({u"picture", u"box"});
    PictureItem item;
    const Node field = node[QStringLiteral("picture")];
    std::tie(item.dataSet, item.field) = fieldReference(field.text(), field.path());
    item.box = boxOf(node[QStringLiteral("box")]);
    return item;
}

LineItem lineItemOf(const Node& node)
{
    node.allowOnly({u"line", u"width", u"growth"});
    LineItem item;
    // Two end points, x and y of each, not a corner and a size as in boxOf(). The second point may
    // therefore lie to the left of the first or above it.
    const std::vector<int> ends = node[QStringLiteral("line")].lengths(4);
    item.from = QPoint(ends[0], ends[1]);
    item.to = QPoint(ends[2], ends[3]);
    if (const Node width = node[QStringLiteral("width")]; width.isPresent())
        item.width = width.length();
    item.growth = growthOf(node[QStringLiteral("growth")]);
    return item;
}

RectangleItem rectangleItemOf(const Node& node)
{
    node.allowOnly({u"rectangle", u"frame", u"fill", u"growth"});
    RectangleItem item;
    item.box = boxOf(node[QStringLiteral("rectangle")]);
    // Accepts two forms: true takes the default width of a line item, 26 units, and false gives 0,
    // no frame. A number is a width in millimetres, so 0.5 gives 50.
    if (const Node frame = node[QStringLiteral("frame")]; frame.isPresent())
        item.frameWidth = frame.isBool() ? (frame.boolean() ? LineItem{}.width : 0) : frame.length();
    if (const Node fill = node[QStringLiteral("fill")]; fill.isPresent())
        item.fill = colourOf(fill);
    item.growth = growthOf(node[QStringLiteral("growth")]);
    return item;
}

// The key that is present decides the kind, tried in this order. An object with two of them, say
// "text" and "line", goes to the first reader, whose allowOnly() then rejects the other key.
Item itemOf(const Node& node, const FontStyle& defaultFont)
{
    if (node[QStringLiteral("text")].isPresent())
        return textItemOf(node, defaultFont);
    if (node[QStringLiteral("picture")].isPresent())
        return pictureItemOf(node);
    if (node[QStringLiteral("line")].isPresent())
        return lineItemOf(node);
    if (node[QStringLiteral("rectangle")].isPresent())
        return rectangleItemOf(node);
    fail(node.path(), QStringLiteral("se esperaba \"text\", \"picture\", \"line\" o \"rectangle\""));
}

// An absent band gives nullopt, which the template keeps to mean that the band is not printed.
std::optional<Band> bandOf(const Node& node, const FontStyle& defaultFont)
{
    if (!node.isPresent())
        return std::nullopt;
    node.allowOnly({u"height", u"stretches", u"dataSet", u"items", u"children"});
    Band band;
    const Node height = node[QStringLiteral("height")];
    // Checked separately to name the missing key. length() alone would only say that a number was
    // expected.
    if (!height.isPresent())
        fail(node.path(), QStringLiteral("falta \"height\""));
    band.height = height.length();
    if (band.height < 0)
        fail(height.path(), QStringLiteral("la altura no puede ser negativa"));
    if (const Node stretches = node[QStringLiteral("stretches")]; stretches.isPresent())
        band.stretches = stretches.boolean();
    if (const Node dataSet = node[QStringLiteral("dataSet")]; dataSet.isPresent())
        band.dataSet = dataSet.text();
    if (const Node items = node[QStringLiteral("items")]; items.isPresent()) {
        // The order in the file is kept, since it is the order of painting.
        for (qsizetype index = 0; index < items.size(); ++index)
            band.items.push_back(itemOf(items.at(index), defaultFont));
    }
    if (const Node children = node[QStringLiteral("children")]; children.isPresent()) {
        // Children are read by the same rules and may have children of their own. The dereference
        // is valid because an element inside the list's bounds is present, so this call either
        // returns a band or throws.
        for (qsizetype index = 0; index < children.size(); ++index)
            band.children.push_back(*bandOf(children.at(index), defaultFont));
    }
    return band;
}

PageSetup pageOf(const Node& node)
{
    PageSetup page;
    // Without a "page" object the defaults of PageSetup hold: 215.9 by 279.4 mm, portrait, with
    // margins of 10 mm.
    if (!node.isPresent())
        return page;
    node.allowOnly({u"paper", u"orientation", u"margins"});
    if (const Node paper = node[QStringLiteral("paper")]; paper.isPresent()) {
        const std::vector<int> sides = paper.lengths(2);
        if (sides[0] <= 0 || sides[1] <= 0)
            fail(paper.path(), QStringLiteral("el papel debe tener ancho y alto"));
        page.paperWidth = sides[0];
        page.paperHeight = sides[1];
    }
    if (const Node orientation = node[QStringLiteral("orientation")]; orientation.isPresent()) {
        page.orientation = orientation.choice<Orientation>(
            {{u"portrait", Orientation::Portrait}, {u"landscape", Orientation::Landscape}});
    }
    if (const Node margins = node[QStringLiteral("margins")]; margins.isPresent()) {
        // One number sets all four margins. A list gives them as left, top, right and bottom, the
        // order QMargins takes.
        if (margins.isNumber()) {
            const int all = margins.length();
            page.margins = QMargins(all, all, all, all);
        } else {
            const std::vector<int> sides = margins.lengths(4);
            page.margins = QMargins(sides[0], sides[1], sides[2], sides[3]);
        }
    }
    // Checked last because the answer depends on paper, orientation and margins together. The
    // margins must be strictly smaller than the side: on paper 100 mm wide, margins of 50 give
    // 5000 + 5000 = 10000 units against 10000, and the page is refused.
    if (!page.leavesRoom())
        fail(node.path(), QStringLiteral("los márgenes no dejan espacio en la página"));
    return page;
}

// The parser reports a byte offset. Counting the line ends before it gives a line number from 1:
// with two of them ahead of the error, the result is 3.
int lineOfOffset(const QByteArray& json, int offset)
{
    return 1 + static_cast<int>(json.left(offset).count('\n'));
}

} // namespace

// Splits an item's text at its bracketed names. "Hoja [Page] de [Total]" gives the literal "Hoja
// ", the page number, the literal " de " and the variable "Total". An empty text gives no parts,
// and a "]" outside a name is printed as it stands.
std::vector<TextPart> parseItemText(const QString& text)
{
    std::vector<TextPart> parts;
    QString literal;
    // Collects a run of plain characters into one part, and adds nothing when a name starts the
    // text or follows another name directly.
    const auto flushLiteral = [&] {
        if (!literal.isEmpty())
            parts.push_back(TextPart{TextPart::Kind::Literal, literal, {}, {}});
        literal.clear();
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character != u'[') {
            literal += character;
            continue;
        }
        // A doubled "[" stands for a single printed one, and the second is skipped here. "[[x]"
        // therefore prints "[x]", because what follows is read as plain text.
        if (index + 1 < text.size() && text.at(index + 1) == u'[') {
            literal += u'[';
            ++index;
            continue;
        }
        const qsizetype closing = text.indexOf(u']', index + 1);
        if (closing < 0)
            throw Exception(QStringLiteral("falta \"]\" en \"%1\"").arg(text));
        // Spaces just inside the brackets do not count: "[ Page ]" is the same as "[Page]".
        const QString name = text.mid(index + 1, closing - index - 1).trimmed();
        if (name.isEmpty())
            throw Exception(QStringLiteral("\"[]\" vacío en \"%1\"").arg(text));
        // "[ [Page]" is a mistyped "[[": no name holds "[".
        if (name.contains(u'['))
            throw Exception(QStringLiteral("\"[\" dentro de un nombre en \"%1\"").arg(text));
        // The text before the name has to be stored first, or the parts would be out of order.
        flushLiteral();
        TextPart part;
        // A dot makes it a field before the reserved names are tried. These match exactly, so
        // "[page]" is not the page number but a variable the program has to answer.
        if (name.contains(u'.')) {
            part.kind = TextPart::Kind::Field;
            std::tie(part.dataSet, part.field) = fieldReference(name, text);
        } else if (name == QLatin1String("Page")) {
            part.kind = TextPart::Kind::PageNumber;
        } else if (name == QLatin1String("Date")) {
            part.kind = TextPart::Kind::PrintDate;
        } else if (name == QLatin1String("Time")) {
            part.kind = TextPart::Kind::PrintTime;
        } else {
            part.kind = TextPart::Kind::Variable;
            part.text = name;
        }
        parts.push_back(std::move(part));
        // The loop's own increment then moves past the closing bracket.
        index = closing;
    }
    // Stores whatever follows the last name, or the whole text when it has none.
    flushLiteral();
    return parts;
}

ReportTemplate templateFromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Broken JSON has no path to report yet, so the message gives the line instead.
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("línea %1").arg(lineOfOffset(json, error.offset)), error.errorString());
    if (!document.isObject())
        fail(QStringLiteral("documento"), QStringLiteral("se esperaba un objeto"));
    const Node root(document.object(), QString());
    root.allowOnly({u"name", u"page", u"font", u"variables", u"pageHeader", u"columnHeader", u"master", u"detail",
                    u"pageFooter"});
    ReportTemplate result;
    if (const Node name = root[QStringLiteral("name")]; name.isPresent())
        result.name = name.text();
    result.page = pageOf(root[QStringLiteral("page")]);
    // Read before the bands because each of them takes it as the starting font for its text items.
    const FontStyle defaultFont = fontOf(root[QStringLiteral("font")], FontStyle{});
    if (const Node variables = root[QStringLiteral("variables")]; variables.isPresent()) {
        for (qsizetype index = 0; index < variables.size(); ++index)
            result.variables << variables.at(index).text();
    }
    result.pageHeader = bandOf(root[QStringLiteral("pageHeader")], defaultFont);
    result.columnHeader = bandOf(root[QStringLiteral("columnHeader")], defaultFont);
    result.master = bandOf(root[QStringLiteral("master")], defaultFont);
    result.detail = bandOf(root[QStringLiteral("detail")], defaultFont);
    result.pageFooter = bandOf(root[QStringLiteral("pageFooter")], defaultFont);
    // The detail band walks its dataset row by row and cannot do without one. For the other bands
    // the name may be left out.
    if (result.detail && result.detail->dataSet.isEmpty())
        fail(QStringLiteral("detail"), QStringLiteral("falta \"dataSet\""));
    return result;
}

// A file that cannot be opened raises EInOutError, while faulty content raises the Exception of
// templateFromJson(), so callers can tell the two apart.
ReportTemplate templateFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se pudo leer la plantilla de reporte \"%1\"").arg(fileName));
    return templateFromJson(file.readAll());
}

} // namespace platform::report
