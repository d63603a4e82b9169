// The layout of the sample directory into pages of positioned primitives.
#include "ReportFixture.h"

#include "platform/format/Conversions.h"
#include "platform/report/TemplateReader.h"
#include "platform/report/TextEngine.h"

#include "support/Failures.h"

#include <algorithm>

namespace report_tests {
namespace {

using namespace sample;
using platform::Variant;

// How far down the page a primitive reaches: its top and its bottom.
std::pair<int, int> verticalExtent(const Primitive& primitive)
{
    // A line segment has no box and may run upwards, so its ends are ordered here: from y 900 to y
    // 400 gives the pair 400, 900. The other primitives must have a box member, or the generic
    // lambda does not compile.
    return std::visit(
        [](const auto& item) {
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, LineSegment>)
                return std::pair(std::min(item.from.y(), item.to.y()), std::max(item.from.y(), item.to.y()));
            else
                return std::pair(item.box.y(), item.box.y() + item.box.height());
        },
        primitive);
}

// The code column of the rows: where each row's detail band starts, page by page.
struct RowPlace {
    // Counted from zero, as report.page() takes it; the printed number is one higher.
    int page;
    int code;
    // The top of the row's band, not of the text box, which lies 100 units lower.
    int top;
};

// Finds the rows by geometry alone: a text box at x margin + 100, at or below bodyTop, is taken as
// a row's code, so captions higher up are left out. A box at bodyTop + 600 gives a top of bodyTop
// + 500. Moving the code column in the sample template means changing both offsets here.
std::vector<RowPlace> rowPlaces(const PreparedReport& report)
{
    std::vector<RowPlace> rows;
    for (int page = 0; page < report.pageCount(); ++page) {
        for (const TextBox& box : textBoxes(report.page(page))) {
            if (box.box.x() == margin + 100 && box.box.y() >= bodyTop)
                rows.push_back(RowPlace{page, box.text.toInt(), box.box.y() - 100});
        }
    }
    return rows;
}

// Picks the rectangles whose fill has some opacity and skips unfilled ones. They are returned as
// copies, in the order in which the page holds its primitives, so the tests can take index 0 as
// the first row.
std::vector<RectangleBox> rowBackgrounds(const PageContent& page)
{
    std::vector<RectangleBox> found;
    for (const Primitive& primitive : page.primitives) {
        const auto* rectangle = std::get_if<RectangleBox>(&primitive);
        if (rectangle && qAlpha(rectangle->fill) != 0)
            found.push_back(*rectangle);
    }
    return found;
}

using ReportLayoutTest = DirectoryReportTest;

// The text that marks the master band in the first test, where it must be found on page 0 and on
// no later page.
const QString period = QStringLiteral("Desde 01/01/2024 hasta 31/01/2024");

TEST_F(ReportLayoutTest, HeadersAndFooterPrintOnEveryPageTheMasterOnce)
{
    // A row with its child bands takes 1300 units, or 13 mm, so 30 rows need 390 mm and run over
    // several pages.
    addPeople(30);
    const PreparedReport& report = prepare();
    ASSERT_GE(report.pageCount(), 3);
    for (int page = 0; page < report.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const PageContent content = report.page(page);
        const std::optional<TextBox> number = findText(content, QStringLiteral("Página: %1").arg(page + 1));
        ASSERT_TRUE(number);
        // Items sit 100 units below the top of their band. The same offset returns for the
        // caption, whose band starts headerHeight lower, and for the footer text.
        EXPECT_EQ(number->box.y(), margin + 100);
        const std::optional<TextBox> caption = findText(content, QStringLiteral("Código"));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->box.y(), margin + headerHeight + 100);
        const std::optional<TextBox> user = findText(content, QStringLiteral("Usuario: ADMIN"));
        ASSERT_TRUE(user);
        // The footer is tied to footerTop and not to the last row, so this also holds on a last
        // page that is only partly filled.
        EXPECT_EQ(user->box.y(), footerTop + 100);
        EXPECT_EQ(findText(content, period).has_value(), page == 0);
    }
}

TEST_F(ReportLayoutTest, RowsFollowInOrderAndNeverReachTheFooter)
{
    addPeople(30);
    const PreparedReport& report = prepare();
    const std::vector<RowPlace> rows = rowPlaces(report);
    ASSERT_EQ(rows.size(), 30U);
    // The row's own band, the notes band and the separator band, 1300 units together. Consecutive
    // rows on a page are this far apart.
    const int chainHeight = 700 + 500 + 100;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rows[index].code, static_cast<int>(index) + 1);
        if (index == 0) {
            // The master band's 5 mm come first.
            EXPECT_EQ(rows[index].top, bodyTop + 500);
        } else if (rows[index].page != rows[index - 1].page) {
            // The master band is not repeated, so the first row of a later page starts right at
            // the top of the body. The check after it takes two chains from the previous row's
            // top: one for that row itself and one for the row that had to move on.
            EXPECT_EQ(rows[index].top, bodyTop);
            // The page broke because the row and its child bands had no room left.
            EXPECT_GT(rows[index - 1].top + 2 * chainHeight, footerTop);
        } else {
            EXPECT_EQ(rows[index].top, rows[index - 1].top + chainHeight);
        }
    }
    for (int page = 0; page < report.pageCount(); ++page) {
        for (const Primitive& primitive : report.page(page).primitives) {
            const auto [top, bottom] = verticalExtent(primitive);
            // The footer's own primitives start at footerTop or lower and are passed over.
            // Whatever starts above it may touch that line but not cross it.
            if (top < footerTop) {
                EXPECT_LE(bottom, footerTop) << "page " << page;
            }
        }
    }
}

TEST_F(ReportLayoutTest, LongTextWrapsAndItsBandGrows)
{
    const QString position =
        QStringLiteral("Profesional especializado en gestión del talento humano, nómina y prestaciones sociales");
    // The long text goes into the first row and an ordinary row follows, so the second row shows
    // how far the growth pushes things down.
    Person special;
    special.position = position;
    addPerson(special);
    addPerson();
    const PreparedReport& report = prepare();
    const PageContent page = report.page(0);
    const std::optional<TextBox> wrapped = findText(page, position);
    ASSERT_TRUE(wrapped);
    const int spacing = lineHeightOf(report, *wrapped);
    ASSERT_GE(wrapped->lines.size(), 3U);
    QStringList lines;
    for (std::size_t index = 0; index < wrapped->lines.size(); ++index) {
        SCOPED_TRACE(testing::Message() << "line " << index);
        const PlacedLine& line = wrapped->lines[index];
        // Text starts 50 units in from the left and 25 down, and lines follow at the font's line
        // height. The third line, index 2, therefore starts at the box's top plus 25 plus twice
        // the spacing.
        EXPECT_EQ(line.origin, QPoint(wrapped->box.x() + 50, wrapped->box.y() + 25 + static_cast<int>(index) * spacing));
        lines << wrapped->lineText(line);
    }
    // The space at which a line breaks belongs to neither line's text, so joining with one space
    // gives the original back.
    EXPECT_EQ(lines.join(u' '), position);
    // The 50 extra units are the 25 above the first line and as much below the last. Three lines
    // make three spacings plus 50.
    EXPECT_EQ(wrapped->box.height(), static_cast<int>(wrapped->lines.size()) * spacing + 50);

    // The row's background reaches down to the grown text and keeps the gap under it
    // that it had in the design; the rows after it move down as much.
    const std::vector<RectangleBox> backgrounds = rowBackgrounds(page);
    // One background for each of the two rows; the check fails if a header or footer gains a
    // filled rectangle.
    ASSERT_EQ(backgrounds.size(), 2U);
    const int textBottom = wrapped->box.y() + wrapped->box.height();
    EXPECT_EQ(backgrounds[0].box.y() + backgrounds[0].box.height(), textBottom);
    // Growth belongs to a single row: the second one, with short text, keeps the designed height.
    EXPECT_EQ(backgrounds[1].box.height(), 600);
    const std::vector<RowPlace> rows = rowPlaces(report);
    ASSERT_EQ(rows.size(), 2U);
    // Below the grown text come the last 50 units of the row's band, then the 500 and 100 of its
    // two child bands.
    EXPECT_EQ(rows[1].top, textBottom + 50 + 500 + 100);
}

TEST_F(ReportLayoutTest, BandThatDoesNotStretchKeepsItsHeightAndTheLinesThatFit)
{
    // This is a copy, so the change reaches the layout only once setTemplate has handed it back,
    // and that must come before prepare().
    ReportTemplate fixed = engine.reportTemplate();
    fixed.detail->stretches = false;
    engine.setTemplate(fixed);
    const QString position =
        QStringLiteral("Profesional especializado en gestión del talento humano, nómina y prestaciones sociales");
    Person special;
    special.position = position;
    addPerson(special);
    addPerson();
    const PreparedReport& report = prepare();
    const std::optional<TextBox> clipped = findText(report.page(0), position);
    // The box is found by the full text: clipping drops placed lines, not the text that the box
    // carries.
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->box.height(), 500);
    // A height of 500 has room for a single whole line here. That line must be the beginning of
    // the text, not a later part of it.
    ASSERT_EQ(clipped->lines.size(), 1U);
    EXPECT_TRUE(position.startsWith(clipped->lineText(clipped->lines[0])));
    const std::vector<RowPlace> rows = rowPlaces(report);
    ASSERT_EQ(rows.size(), 2U);
    // With no growth the next row is one plain chain of 1300 units further down, in contrast to
    // the stretching case above.
    EXPECT_EQ(rows[1].top, rows[0].top + 700 + 500 + 100);
}

TEST_F(ReportLayoutTest, ChildBandsFollowTheirRowInOrder)
{
    addPeople(3);
    const PreparedReport& report = prepare();
    const PageContent page = report.page(0);
    const std::vector<RowPlace> rows = rowPlaces(report);
    const std::vector<TextBox> notes = textsStartingWith(page, QStringLiteral("Sin novedad"));
    std::vector<int> separators;
    for (const Primitive& primitive : page.primitives) {
        const auto* line = std::get_if<LineSegment>(&primitive);
        // The width of 20 tells the separators from other lines on the page. Changing that width
        // in the sample template would leave this list empty.
        if (line && line->width == 20)
            separators.push_back(line->from.y());
    }
    ASSERT_EQ(rows.size(), 3U);
    ASSERT_EQ(notes.size(), 3U);
    ASSERT_EQ(separators.size(), 3U);
    // Notes and separators are paired with rows by index, which relies on the page keeping its
    // primitives in row order.
    for (std::size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Both child items sit 50 units inside their bands. The first row starts at bodyTop + 500,
        // so its note is expected at bodyTop + 1250 and its separator at bodyTop + 1750.
        EXPECT_EQ(notes[row].box.y(), rows[row].top + 700 + 50);
        EXPECT_EQ(separators[row], rows[row].top + 700 + 500 + 50);
    }
}

TEST_F(ReportLayoutTest, BandTallerThanAPageIsSplitAtLineBoundaries)
{
    // The long notes go to the second of three people, so the split band has an ordinary row
    // before it and one after it.
    const QString notes = longText(1500);
    addPerson();
    Person special;
    special.notes = notes;
    addPerson(special);
    addPerson();
    const PreparedReport& report = prepare();

    // One piece of the split text with the page it was found on, counted from zero.
    struct Part {
        int page;
        TextBox box;
    };
    std::vector<Part> parts;
    for (int page = 0; page < report.pageCount(); ++page) {
        for (const TextBox& box : textBoxes(report.page(page))) {
            // Position and width select the notes column; the length test leaves out the notes of
            // the ordinary rows, the 11 characters of "Sin novedad".
            if (box.box.x() == margin + 1700 && box.box.width() == 11000 && box.text.size() > 50)
                parts.push_back(Part{page, box});
        }
    }
    ASSERT_GE(parts.size(), 2U);
    QString joined;
    QStringList lines;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        SCOPED_TRACE(index);
        const TextBox& box = parts[index].box;
        const int spacing = lineHeightOf(report, box);
        ASSERT_FALSE(box.lines.empty());
        // Pieces lie on consecutive pages, one to a page: if the first is on page 0, the third
        // must be on page 2.
        EXPECT_EQ(parts[index].page, parts[0].page + static_cast<int>(index));
        for (const PlacedLine& line : box.lines) {
            // The whole height of a line has to fit above the footer, so no line is cut in two by
            // the page break.
            EXPECT_LE(line.origin.y() + spacing, footerTop);
            lines << box.lineText(line);
        }
        if (index > 0) {
            // A continued piece starts flush with the body: the 25 units of padding that precede a
            // text's first line are not repeated.
            EXPECT_EQ(box.lines.front().origin.y(), bodyTop);
        }
        if (index + 1 < parts.size()) {
            // One spacing covers the last line and the second an imagined next one. With a spacing
            // of 300 and 400 units left from the last line's top, 600 passes the footer, so no
            // further line would have fitted.
            EXPECT_GT(box.lines.back().origin.y() + 2 * spacing, footerTop) << "the page was not filled";
        }
        joined += box.text;
    }
    // The texts of the pieces are joined with nothing between them, so the space at a page break
    // must stay in one of them. Line texts drop it, which is why the next check joins with a
    // space.
    EXPECT_EQ(joined, notes);
    EXPECT_EQ(lines.join(u' '), notes);
    const auto& font = report.resources().fonts.at(static_cast<std::size_t>(parts[0].box.font));
    // The split must not change the wrapping. The expected count comes from wrapping the whole
    // text at once in 11000 units less 50 of padding on each side.
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(wrapText(notes, font, 11000 - 100, true).size()));

    // The third row follows the end of the split one.
    const std::vector<RowPlace> rows = rowPlaces(report);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2].page, parts.back().page);
    EXPECT_GT(rows[2].top, parts.back().box.lines.back().origin.y());
}

TEST_F(ReportLayoutTest, VariablesAreAnsweredByTheProgram)
{
    addPeople(1);
    const PageContent page = prepare().page(0);
    // Asks whether each name was requested at all, not how often or in what order.
    for (const char* name : {"gStTitu", "gStPeriodo", "gStUsuario", "gStDateFormat"})
        EXPECT_TRUE(asked.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(findText(page, QStringLiteral("Personal activo de la sede principal")));
    EXPECT_TRUE(findText(page, QStringLiteral("Formato de fecha: dd/MM/yyyy")));

    answers.remove(QStringLiteral("gStTitu"));
    EXPECT_EQ(test_support::failureOf([&] { engine.prepare(); }),
              QStringLiteral("La variable \"gStTitu\" del reporte no tiene valor"));
    // The earlier prepare() had succeeded, yet a failed one leaves no pages: the old result is not
    // kept as if it were current.
    EXPECT_EQ(engine.preparedReport().pageCount(), 0);
}

TEST_F(ReportLayoutTest, FieldsPrintThroughTheItemsFormats)
{
    Person special;
    special.salary = 1234567.89;
    special.hours = 1500.4;
    addPerson(special);
    const PageContent page = prepare().page(0);
    // Grouping uses dots and decimals a comma. The hours also lose their fraction, so 1500.4
    // prints as 1.500, while the name joins two fields in one item.
    for (const char* text : {"1", "Persona 1 Pérez", "$1.234.567,89", "1.500"})
        EXPECT_TRUE(findText(page, QString::fromUtf8(text))) << text;
    // Right-aligned numbers end at the box's right edge less the padding.
    const std::optional<TextBox> salary = findText(page, QStringLiteral("$1.234.567,89"));
    const FontStyle& font = engine.preparedReport().resources().fonts.at(static_cast<std::size_t>(salary->font));
    // A width of 0 without wrapping means no limit, so the single line returned has the text's
    // natural width.
    const int width = wrapText(salary->text, font, 0, false).front().width;
    // With the box's right edge at 10000 and a text 2000 wide, the line has to start at 7950.
    EXPECT_EQ(salary->lines.front().origin.x() + width, salary->box.x() + salary->box.width() - 50);
}

TEST(TextWrap, ALineThatMayNotWrapIsCutAtTheBoxsEdge)
{
    FontStyle font;
    font.pointSizeTenths = 60;
    const QString number = QStringLiteral("2026-000002");
    // The case widths are derived from this measured width, so they hold for whatever font the
    // machine supplies.
    const int natural = wrapText(number, font, 0, false).front().width;
    struct Case {
        const char* name;
        int width;
        bool wordWrap;
        qsizetype lines;
        // Whether the lines together still hold the complete text; false for the case that is cut.
        bool whole;
    };
    // Two thirds of the natural width is too little for one line but enough for two: a width of
    // 900 gives a limit of 600 and leaves 300 for the second line. The same limit without wrapping
    // keeps one line and loses the rest.
    for (const Case& c : {Case{"room enough", natural + 10, false, 1, true},
                          Case{"too narrow, no wrap: cut", natural * 2 / 3, false, 1, false},
                          Case{"no width given", 0, false, 1, true},
                          Case{"too narrow, wrapping: broken", natural * 2 / 3, true, 2, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<WrappedLine> lines = wrapText(number, font, c.width, c.wordWrap);
        ASSERT_EQ(static_cast<qsizetype>(lines.size()), c.lines);
        int characters = 0;
        for (const WrappedLine& line : lines) {
            characters += line.length;
            // A width of 0 stands for no limit, so there is nothing to compare the line with.
            if (c.width > 0) {
                EXPECT_LE(line.width, c.width);
            }
        }
        EXPECT_EQ(characters == number.size(), c.whole);
        // Even the cut line keeps some characters; an empty line would otherwise pass as correctly
        // cut.
        EXPECT_GT(characters, 0);
    }
}

TEST_F(ReportLayoutTest, PagesPrintTheirNumberAndTheMomentOfPreparing)
{
    addPeople(1);
    const PreparedReport& report = prepare();
    const PageContent page = report.page(0);
    // The expected text comes from the moment stored in the report, not from the clock, so a
    // second passing during the test changes nothing.
    EXPECT_TRUE(findText(page, QStringLiteral("Fecha: ") + platform::dateToStr(report.info().printedAt)));
    EXPECT_TRUE(findText(page, QStringLiteral("Hora: ") + platform::timeToStr(report.info().printedAt)));
    EXPECT_TRUE(findText(page, QStringLiteral("Página: 1")));
}

TEST_F(ReportLayoutTest, LogoIsKeptOnceAndAnEmptyBlobPrintsAnEmptyBox)
{
    addPeople(30);
    const auto picturesOf = [](const PageContent& page) {
        std::vector<PictureBox> pictures;
        for (const Primitive& primitive : page.primitives) {
            if (const auto* picture = std::get_if<PictureBox>(&primitive))
                pictures.push_back(*picture);
        }
        return pictures;
    };
    const PreparedReport& withoutLogo = prepare();
    ASSERT_GE(withoutLogo.pageCount(), 2);
    for (int page = 0; page < withoutLogo.pageCount(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        const std::vector<PictureBox> pictures = picturesOf(withoutLogo.page(page));
        ASSERT_EQ(pictures.size(), 1U);
        // Index -1 marks a box without a picture. The box itself is still placed at its designed
        // size.
        EXPECT_EQ(pictures[0].picture, -1);
        EXPECT_EQ(pictures[0].box, QRect(margin, margin, 1800, 1500));
    }

    setLogo(logoPicture());
    const PreparedReport& withLogo = prepare();
    // The pictures are held in the report's resources and pages refer to them by index, so one
    // logo on several pages is stored once and each page names index 0.
    ASSERT_EQ(withLogo.resources().pictures.size(), 1U);
    EXPECT_EQ(withLogo.resources().pictures[0].size(), QSize(120, 100));
    for (int page = 0; page < withLogo.pageCount(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        // at() throws on a page without pictures, which fails the test instead of reading past the
        // end.
        EXPECT_EQ(picturesOf(withLogo.page(page)).at(0).picture, 0);
    }
}

TEST_F(ReportLayoutTest, WithoutRowsOnePageKeepsItsHeadersAndFooter)
{
    const PreparedReport& report = prepare();
    ASSERT_EQ(report.pageCount(), 1);
    const PageContent page = report.page(0);
    for (const char* text : {"Página: 1", "Código", "Usuario: ADMIN"})
        EXPECT_TRUE(findText(page, QString::fromUtf8(text))) << text;
    // The caption and footer texts must not be mistaken for rows, so no box may match the code
    // column in the body.
    EXPECT_TRUE(rowPlaces(report).empty());
}

TEST_F(ReportLayoutTest, PreparingAgainStartsOverWithTheCurrentPageSetUp)
{
    addPeople(30);
    // The count is kept as a plain number because the engine is prepared again below.
    const int portraitPages = prepare().pageCount();
    // Pages left over from the first run would show here as a higher count.
    EXPECT_EQ(prepare().pageCount(), portraitPages);
    PageSetup landscape = engine.pageSetup();
    landscape.orientation = Orientation::Landscape;
    engine.setPageSetup(landscape);
    const PreparedReport& report = prepare();
    // Turning the page swaps its sides: the portrait height becomes the width. The lower page
    // holds fewer rows, hence more pages.
    EXPECT_EQ(report.info().page.pageWidth(), pageHeight);
    EXPECT_GT(report.pageCount(), portraitPages);
    const std::optional<TextBox> user = findText(report.page(0), QStringLiteral("Usuario: ADMIN"));
    ASSERT_TRUE(user);
    // The portrait width is now the page's height. The footer band starts a margin and its own
    // height above the bottom edge, and its text 100 units below that.
    EXPECT_EQ(user->box.y(), pageWidth - margin - footerHeight + 100);
}

TEST_F(ReportLayoutTest, DataSetReopenedOnEveryRowPrintsWhatItHoldsForThatRow)
{
    // As a program's scroll handler does for a look-up of the current row: the dataset is
    // opened again without declared fields, so its fields are new objects every time.
    platform::ClientDataSet boss;
    // Runs as people moves to a row: it reads that row's name and replaces the single record in
    // boss, so the layout has to read boss after the move.
    people.afterScroll = [&boss](platform::ClientDataSet& rows) {
        platform::DataPacket packet;
        packet.fields = {platform::FieldDescriptor{QStringLiteral("NOMBRE"), platform::FieldType::String, 40},
                         platform::FieldDescriptor{QStringLiteral("CARGO"), platform::FieldType::String, 40}};
        // Cells follow the order of the fields, one for each, so these two make one record.
        packet.cells = {Variant(QStringLiteral("Jefe de ") + rows.fieldByName(QStringLiteral("NOMBRE")).asString()),
                        Variant(QStringLiteral("Director"))};
        boss.setData(packet);
    };
    ReportTemplate withBoss = engine.reportTemplate();
    TextItem bossName;
    bossName.box = QRect(5800, 100, 3000, 500);
    // The part before the dot is the name under which setDataSet registers boss below, the part
    // after it the field.
    bossName.parts = parseItemText(QStringLiteral("[Jefe.NOMBRE]"));
    withBoss.detail->children[0].items.push_back(bossName);
    engine.setTemplate(withBoss);
    engine.setDataSet(QStringLiteral("Jefe"), &boss);
    addPeople(3);
    const PageContent page = prepare().page(0);
    const std::vector<TextBox> bosses = textsStartingWith(page, QStringLiteral("Jefe de "));
    ASSERT_EQ(bosses.size(), 3U);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        // Each row must show its own boss: a value kept from the row before would repeat "Jefe de
        // Persona 1" on the second row.
        EXPECT_EQ(bosses[static_cast<std::size_t>(row)].text, QStringLiteral("Jefe de Persona %1").arg(row + 1));
    }
}

TEST_F(ReportLayoutTest, MissingDataIsReportedByName)
{
    addPeople(1);
    // The lower-case name clears the set registered as "Personas", so names match regardless of
    // case, and the message uses the capitalised spelling.
    engine.setDataSet(QStringLiteral("personas"), nullptr);
    EXPECT_EQ(test_support::failureOf([&] { engine.prepare(); }),
              QStringLiteral("El conjunto de datos \"Personas\" del reporte no está asignado"));
    engine.setDataSet(QStringLiteral("Personas"), &people);
    people.close();
    EXPECT_EQ(test_support::failureOf([&] { engine.prepare(); }),
              QStringLiteral("El conjunto de datos \"Personas\" del reporte no está abierto"));
    ReportTemplate misspelt = engine.reportTemplate();
    // Relies on the second header item being a text whose first part is a field; std::get throws
    // if it is another kind of item.
    std::get<TextItem>(misspelt.pageHeader->items[1]).parts[0].field = QStringLiteral("NOMBRES");
    engine.setTemplate(misspelt);
    QString className;
    test_support::failureOf([&] { engine.prepare(); }, &className);
    EXPECT_EQ(className, QStringLiteral("EDatabaseError"));
}

TEST_F(ReportLayoutTest, PreparedPagesStayCompact)
{
    // Starting from the current packet keeps the field definitions. The rows are then added as
    // cells and loaded in one go.
    platform::DataPacket packet = people.data();
    for (int code = 1; code <= 3000; ++code) {
        // Seven cells a row, and their order must match the packet's fields, since a cell carries
        // no field name.
        packet.cells.insert(packet.cells.end(),
                            {Variant(qint32{code}), Variant(QStringLiteral("Persona %1").arg(code)),
                             Variant(QStringLiteral("Pérez")), Variant(QStringLiteral("Auxiliar administrativo")),
                             Variant::currencyFromDouble(1500000 + code), Variant(160.0), Variant(QStringLiteral("Sin novedad"))});
    }
    people.setData(packet);
    const PreparedReport& report = prepare();
    // Confirms that the rows were laid out, so the division below is an average over real rows.
    // The limit of 150 bytes a row comes to 450,000 for the report.
    ASSERT_EQ(rowPlaces(report).size(), 3000U);
    // Every row prints six texts, a background and a separator; kept packed, a row
    // takes a few dozen bytes (unpacked primitives would take well over a kilobyte).
    EXPECT_LT(report.memoryBytes() / 3000, 150U);
}

} // namespace
} // namespace report_tests
