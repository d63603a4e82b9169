/*
 * Measures each band as a block of primitives relative to its own top before deciding where it
 * goes, so page breaks work on known heights. LayoutRun drives the nested Composer: construction
 * begins the sink, starts the first page and moves to the first row. Each step then lays out rows
 * with their child bands and places them, and the step that passes the last row hands over the
 * last page and finishes the sink. The placing methods share the vertical position and body limits
 * of the page being filled, while fonts and pictures gather in one resource table for the whole
 * run.
 */
#include "platform/report/ReportLayout.h"

#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/report/TextEngine.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform::report {
namespace {

// A laid-out band: primitives at their page x and at y from the band's top.
struct BandBlock {
    // Decides where the next block starts, whatever the primitives reach: a band with empty space
    // at its foot keeps that space.
    int height = 0;
    std::vector<Primitive> primitives;
};

// A negative distance moves up, which split() uses to rebase the part below a cut.
void moveDown(Primitive& primitive, int distance)
{
    const QPoint offset(0, distance);
    std::visit(
        [&offset](auto& item) {
            using Kind = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Kind, LineSegment>) {
                item.from += offset;
                item.to += offset;
            } else {
                item.box.translate(offset);
                if constexpr (std::is_same_v<Kind, TextBox>) {
                    // Line origins are absolute like the box, not relative to it, so both must
                    // move or the text would leave its frame.
                    for (PlacedLine& line : item.lines)
                        line.origin += offset;
                }
            }
        },
        primitive);
}

// A date prints in the short date format, with the time only when it has one.
QString variantText(const Variant& value)
{
    return value.kind() == VariantKind::Date ? dateTimeToStr(value.toDate()) : value.toStringOrEmpty();
}

// A number through the item's format; nullopt for anything else, which prints its own text.
std::optional<QString> formattedNumber(const std::optional<ValueFormat>& format, const Variant& value)
{
    return format ? format->apply(value) : std::nullopt;
}

} // namespace

// Holds pointers into the template (the keys of the bound fields, the items of measured texts) and
// a reference to the sink, so both must outlive it and the template must not change during the
// run. Calls go in one order: start() once, then step() until it returns false, and not again
// after that.
class LayoutRun::Composer {
public:
    Composer(LayoutRequest request, PageSink& sink) : request_(std::move(request)), sink_(sink)
    {
        // Keys are lower-cased here and again at lookup, which makes the match ignore case. Of two
        // names that differ only in case, the later one replaces the earlier.
        for (const auto& [name, rows] : request_.dataSets)
            dataSets_.insert(name.toLower(), rows);
    }

    // Everything before the first row: the first page's headers and the master band.
    void start()
    {
        const ReportTemplate& report = *request_.reportTemplate;
        // The sink hears of the document before any page is started, because startPage() and the
        // bands after it can already complete pages through newPage().
        sink_.begin(DocumentInfo{report.name, request_.page, request_.printedAt});
        startPage();
        if (report.master)
            placeChain(*report.master);
        if (report.detail) {
            // rows_ stays null for a template without a detail band, and step() then goes straight
            // to finish().
            rows_ = &dataSet(report.detail->dataSet);
            if (!rows_->rowsOpen())
                throw Exception(QStringLiteral("El conjunto de datos \"%1\" del reporte no está abierto")
                                    .arg(report.detail->dataSet));
            rows_->firstRow();
        }
    }

    // The clock is read once a row: a row takes microseconds, so a step ends close to its
    // deadline whatever the rows hold.
    bool step(const QDeadlineTimer& deadline, int pages)
    {
        // The "no limit" value is passed through unchanged, since adding pagesDone_ to it would
        // overflow. Otherwise the limit counts from now: with 4 pages done and 2 asked for, the
        // step stops at 6.
        const int stopAt = pages == std::numeric_limits<int>::max() ? pages : pagesDone_ + pages;
        if (rows_) {
            while (!rows_->pastLastRow()) {
                placeChain(*request_.reportTemplate->detail);
                rows_->nextRow();
                // Tested after the row is placed and the source advanced, so a step makes progress
                // even with an expired deadline, and the next one resumes at an unplaced row. If
                // that row was the last, finish() runs here and its false ends the report in the
                // same step.
                if (pagesDone_ >= stopAt || deadline.hasExpired())
                    return !rows_->pastLastRow() || finish();
            }
        }
        return finish();
    }

    int pagesDone() const { return pagesDone_; }

private:
    // Hands over the page still being filled, which newPage() has not sent. A report without rows
    // therefore still yields a page with its headers. Must run once per report, as a second call
    // would add the same page again; the result is false so that step() can return it directly.
    bool finish()
    {
        sink_.addPage(page_, resources_);
        ++pagesDone_;
        sink_.finish();
        return false;
    }

    // --- values ------------------------------------------------------------------

    RowSource& dataSet(const QString& name) const
    {
        // value() gives null for an unknown name, so a name registered with a null source raises
        // the same error as a missing one.
        RowSource* found = dataSets_.value(name.toLower());
        if (!found)
            throw Exception(QStringLiteral("El conjunto de datos \"%1\" del reporte no está asignado").arg(name));
        return *found;
    }

    // Each text part or picture is bound to its column once; a source whose columns were
    // made again since (a dataset that a scroll handler reopens for every row, without
    // declared fields) is bound again.
    struct Cell {
        // Refers to the source itself, so a cell is read while the source stands on the row being
        // laid out.
        const RowSource& rows;
        RowSource::Column column;
    };

    // The key is the address of the text part or picture item in the template, which is unique and
    // stable as long as the template stays put. The cell is returned by value because an insertion
    // into fields_ for another item can move the entries, which would leave a reference to one
    // dangling.
    Cell field(const void* reference, const QString& dataSetName, const QString& fieldName)
    {
        BoundField& bound = fields_[reference];
        if (!bound.rows)
            bound.rows = &dataSet(dataSetName);
        // The version is compared on every read, so a column obtained before the source rebuilt
        // its columns is replaced before it is used. The source itself is looked up by name only
        // the first time.
        if (bound.column.isNull() || bound.version != bound.rows->columnsVersion()) {
            bound.column = bound.rows->column(fieldName);
            bound.version = bound.rows->columnsVersion();
        }
        return Cell{*bound.rows, bound.column};
    }

    // The answer is not kept: the handler is asked each time a band with the variable is laid out,
    // so it can change from row to row. A missing handler and a handler that answers nullopt both
    // end in the exception.
    Variant variable(const QString& name) const
    {
        std::optional<Variant> value;
        if (request_.variables)
            value = request_.variables(name);
        if (!value)
            throw Exception(QStringLiteral("La variable \"%1\" del reporte no tiene valor").arg(name));
        return *value;
    }

    // Reads the sources at their current row, so it must run before step() advances them. The
    // item's format is tried on each field and variable separately, never on the joined text.
    QString textOf(const TextItem& item)
    {
        QString text;
        for (const TextPart& part : item.parts) {
            switch (part.kind) {
            case TextPart::Kind::Literal:
                text += part.text;
                break;
            case TextPart::Kind::Field: {
                const Cell source = field(&part, part.dataSet, part.field);
                std::optional<QString> formatted;
                // The raw value is fetched only when there is a format to try; without one, or
                // when the format does not apply, the field's displayed text is used.
                if (item.format)
                    formatted = formattedNumber(item.format, source.rows.cellValue(source.column));
                text += formatted ? *formatted : source.rows.cellText(source.column);
                break;
            }
            case TextPart::Kind::Variable: {
                const Variant value = variable(part.text);
                text += formattedNumber(item.format, value).value_or(variantText(value));
                break;
            }
            case TextPart::Kind::PageNumber:
                // The page being filled, which startPage() has already counted before it lays out
                // the header and footer.
                text += QString::number(pageNumber_);
                break;
            case TextPart::Kind::PrintDate:
                text += dateToStr(request_.printedAt);
                break;
            case TextPart::Kind::PrintTime:
                text += timeToStr(request_.printedAt);
                break;
            }
        }
        return text;
    }

    // Fonts are only ever appended, so an index stored in a text box on an earlier page stays
    // valid as the table grows.
    int fontIndex(const FontStyle& font)
    {
        const auto found = std::find(resources_.fonts.begin(), resources_.fonts.end(), font);
        if (found != resources_.fonts.end())
            return static_cast<int>(found - resources_.fonts.begin());
        resources_.fonts.push_back(font);
        return static_cast<int>(resources_.fonts.size() - 1);
    }

    // The same blob on every page (a logo) is decoded and kept once.
    int pictureIndex(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return -1;
        // The address is compared first because it avoids comparing the contents of a large
        // picture. The kept byte array holds on to its buffer, so a matching address means the
        // same data.
        for (const auto& [known, index] : pictureBlobs_) {
            if (known.constData() == bytes.constData() || known == bytes)
                return index;
        }
        const QImage image = QImage::fromData(bytes);
        int index = -1;
        if (!image.isNull()) {
            resources_.pictures.push_back(image);
            index = static_cast<int>(resources_.pictures.size() - 1);
        }
        // A blob that cannot be decoded is remembered with -1, so the attempt is not repeated on
        // each page or row.
        pictureBlobs_.emplace_back(bytes, index);
        return index;
    }

    // --- bands -------------------------------------------------------------------

    struct MeasuredText {
        // Points into the band's items, which stay in place while layOut() works.
        const TextItem* item;
        QString text;
        std::vector<WrappedLine> lines;
        int height;
    };

    // Positions are page-wide in x but relative to the band in y; append() adds the vertical
    // offset later. The box keeps the whole text even when some lines are left out for want of
    // room.
    TextBox placeText(const MeasuredText& measured, int x, int height)
    {
        const TextItem& item = *measured.item;
        const int lineSpacing = lineHeight(item.font);
        std::size_t kept = measured.lines.size();
        // A line that ends inside the frame prints: the last one may take the bottom padding.
        const int room = height - textPaddingY;
        // At least one line is kept, however low the frame. With a height of 1000, a line spacing
        // of 400 and three lines, the room is 975 and the lines need 1200, so 975 / 400 keeps two.
        if (kept > 1 && static_cast<int>(kept) * lineSpacing > room)
            kept = static_cast<std::size_t>(std::max(1, room / lineSpacing));
        // Alignment works on the kept lines only. Two lines of 400 in a height of 1000 start at 25
        // for top, at (1000 - 800) / 2 = 100 for center and at 1000 - 25 - 800 = 175 for bottom.
        const int contentHeight = static_cast<int>(kept) * lineSpacing;
        int top = textPaddingY;
        if (item.verticalAlignment == VerticalAlignment::Center)
            top = (height - contentHeight) / 2;
        else if (item.verticalAlignment == VerticalAlignment::Bottom)
            top = height - textPaddingY - contentHeight;
        TextBox box;
        box.box = QRect(x + item.box.x(), item.box.y(), item.box.width(), height);
        box.font = fontIndex(item.font);
        box.alignment = item.alignment;
        box.text = measured.text;
        for (std::size_t index = 0; index < kept; ++index) {
            const WrappedLine& line = measured.lines[index];
            int left = box.box.x() + textPaddingX;
            if (item.alignment == HorizontalAlignment::Center)
                left = box.box.x() + (box.box.width() - line.width) / 2;
            else if (item.alignment == HorizontalAlignment::Right)
                left = box.box.right() + 1 - textPaddingX - line.width;
            const int lineTop = box.box.y() + top + static_cast<int>(index) * lineSpacing;
            box.lines.push_back(PlacedLine{QPoint(left, lineTop), line.start, line.length, line.glyphs});
        }
        return box;
    }

    // Works in two passes: the first measures texts to find how much the band grows, the second
    // places items in template order with that growth known. One pass would not do, since a
    // background that grows with the band usually comes before the text that makes it grow.
    BandBlock layOut(const Band& band)
    {
        const int x = request_.page.margins.left();
        // Texts first: their wrapped height decides how tall the band grows.
        std::vector<MeasuredText> texts;
        // The lowest point of the items as designed, against which the lowest point of the
        // measured texts is compared below.
        int designBottom = 0;
        int grownBottom = 0;
        for (const Item& item : band.items) {
            std::visit(
                [&](const auto& element) {
                    using Kind = std::decay_t<decltype(element)>;
                    if constexpr (std::is_same_v<Kind, LineItem>) {
                        designBottom = std::max({designBottom, element.from.y(), element.to.y()});
                    } else {
                        designBottom = std::max(designBottom, element.box.y() + element.box.height());
                    }
                    if constexpr (std::is_same_v<Kind, TextItem>) {
                        MeasuredText measured{&element, textOf(element), {}, element.box.height()};
                        measured.lines = wrapText(measured.text, element.font,
                                                  element.box.width() - 2 * textPaddingX, element.wordWrap);
                        if (band.stretches && element.growth == Growth::WithText) {
                            // Padding counts above and below: three lines of 400 need 1250, so a
                            // box of 500 grows to that. The maximum with the design height means a
                            // short text never shrinks its box.
                            const int needed = static_cast<int>(measured.lines.size()) * lineHeight(element.font)
                                + 2 * textPaddingY;
                            measured.height = std::max(measured.height, needed);
                        }
                        grownBottom = std::max(grownBottom, element.box.y() + measured.height);
                        texts.push_back(std::move(measured));
                    }
                },
                item);
        }
        BandBlock block;
        // Only what passes the lowest designed item adds height, so the gap under the items is
        // kept. In a band of 600 with a text at y 50 and height 500 that needs 900, the bottoms
        // are 550 and 950, and the band becomes 600 + 400 = 1000.
        block.height = band.height + (band.stretches ? std::max(0, grownBottom - designBottom) : 0);
        const int growth = block.height - band.height;
        const auto grown = [growth](Growth kind, int height) {
            return kind == Growth::WithBand ? height + growth : height;
        };
        // Advances once per text item, so both passes must visit the same items in the same order
        // for each text to meet its own measurement.
        auto nextText = texts.begin();
        for (const Item& item : band.items) {
            std::visit(
                [&](const auto& element) {
                    using Kind = std::decay_t<decltype(element)>;
                    if constexpr (std::is_same_v<Kind, TextItem>) {
                        block.primitives.push_back(placeText(*nextText, x, grown(element.growth, nextText->height)));
                        ++nextText;
                    } else if constexpr (std::is_same_v<Kind, PictureItem>) {
                        const Cell source = field(&element, element.dataSet, element.field);
                        const QByteArray bytes = source.rows.cellBytes(source.column);
                        block.primitives.push_back(PictureBox{element.box.translated(x, 0), pictureIndex(bytes)});
                    } else if constexpr (std::is_same_v<Kind, LineItem>) {
                        LineSegment line{element.from + QPoint(x, 0), element.to + QPoint(x, 0), element.width};
                        // A rule that runs down the band reaches as much lower as the band grew.
                        if (element.growth == Growth::WithBand && line.from.y() != line.to.y())
                            (line.from.y() > line.to.y() ? line.from : line.to).ry() += growth;
                        block.primitives.push_back(line);
                    } else {
                        QRect box = element.box.translated(x, 0);
                        box.setHeight(grown(element.growth, box.height()));
                        // A fill of 0 stands for "not filled", as an invalid color has no usable
                        // value of its own.
                        block.primitives.push_back(
                            RectangleBox{box, element.frameWidth, element.fill.isValid() ? element.fill.rgba() : 0});
                    }
                },
                item);
        }
        return block;
    }

    // --- splitting a band at a page boundary ----------------------------------------

    // The lowest point at or above `limit` that cuts through no text line and no picture;
    // 0 when the first of them already starts too low.
    int cutPoint(const BandBlock& block, int limit) const
    {
        int cut = limit;
        // Repeats until nothing moves, because raising the cut for one item can put it inside
        // another already checked. With a picture from 300 to 700 and a line from 600 to 1100, a
        // limit of 1000 passes the picture, drops to 600 for the line, then to 300 for the
        // picture. The cut only ever goes up the band, so the loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            const auto keepWhole = [&](int top, int bottom) {
                // Both comparisons are strict: an item that ends or starts exactly at the cut is
                // not cut through.
                if (top < cut && bottom > cut) {
                    cut = top;
                    moved = true;
                }
            };
            for (const Primitive& primitive : block.primitives) {
                if (const auto* text = std::get_if<TextBox>(&primitive)) {
                    const int spacing = lineHeight(resources_.fonts[static_cast<std::size_t>(text->font)]);
                    for (const PlacedLine& line : text->lines)
                        keepWhole(line.origin.y(), line.origin.y() + spacing);
                } else if (const auto* picture = std::get_if<PictureBox>(&primitive)) {
                    keepWhole(picture->box.top(), picture->box.top() + picture->box.height());
                }
            }
        }
        return std::max(cut, 0);
    }

    static void splitText(const TextBox& text, int cut, BandBlock& head, BandBlock& tail)
    {
        // Relies on the lines running from top to bottom, as placeText() adds them. A line that
        // starts above the cut stays above it, even when a forced cut passes through it.
        const auto firstBelow = std::find_if(text.lines.begin(), text.lines.end(),
                                             [cut](const PlacedLine& line) { return line.origin.y() >= cut; });
        const int bottom = text.box.y() + text.box.height();
        if (text.box.y() >= cut) {
            tail.primitives.push_back(text);
            return;
        }
        if (bottom <= cut && firstBelow == text.lines.end()) {
            head.primitives.push_back(text);
            return;
        }
        // The text is divided where the first lower line starts. When no line lies below the cut,
        // the upper part takes the whole text and the lower part is just the rest of the frame.
        const int textSplit = firstBelow == text.lines.end() ? static_cast<int>(text.text.size()) : firstBelow->start;
        TextBox upper = text;
        // setBottom() takes the last unit inside the box, hence the - 1. A box from 100 with
        // height 900 cut at 600 gives an upper part of 500 and a lower one of 400.
        upper.box.setBottom(std::min(bottom, cut) - 1);
        upper.text = text.text.left(textSplit);
        upper.lines.assign(text.lines.begin(), firstBelow);
        head.primitives.push_back(std::move(upper));
        if (bottom <= cut)
            return;
        TextBox lower = text;
        lower.box.setTop(cut);
        lower.text = text.text.mid(textSplit);
        lower.lines.assign(firstBelow, text.lines.end());
        // Line starts are offsets into the text, so they are counted again from the shortened one:
        // 120 becomes 40 when the split is at 80.
        for (PlacedLine& line : lower.lines)
            line.start -= textSplit;
        tail.primitives.push_back(std::move(lower));
    }

    static void splitLine(const LineSegment& line, int cut, BandBlock& head, BandBlock& tail)
    {
        // The ends are sorted by height because a template may draw a line in either direction;
        // the tests below depend on it.
        const QPoint upper = line.from.y() <= line.to.y() ? line.from : line.to;
        const QPoint lower = line.from.y() <= line.to.y() ? line.to : line.from;
        // A horizontal line goes whole to one side, and one lying exactly on the cut stays above.
        // Taking it out here also keeps the division below from dividing by zero.
        if (lower.y() <= cut || upper.y() == lower.y()) {
            (upper.y() < cut || lower.y() <= cut ? head : tail).primitives.push_back(line);
            return;
        }
        if (upper.y() >= cut) {
            tail.primitives.push_back(line);
            return;
        }
        // The crossing point is interpolated so that a slanted line keeps its slope over the two
        // pages. From (0, 200) to (1000, 1000) with the cut at 600, the share is 400 / 800 = 0.5
        // and the lines meet at (500, 600).
        const double share = static_cast<double>(cut - upper.y()) / (lower.y() - upper.y());
        const QPoint middle(upper.x() + static_cast<int>(std::lround(share * (lower.x() - upper.x()))), cut);
        head.primitives.push_back(LineSegment{upper, middle, line.width});
        tail.primitives.push_back(LineSegment{middle, lower, line.width});
    }

    static void splitRectangle(const RectangleBox& rectangle, int cut, BandBlock& head, BandBlock& tail)
    {
        const int bottom = rectangle.box.y() + rectangle.box.height();
        if (rectangle.box.y() >= cut) {
            tail.primitives.push_back(rectangle);
        } else if (bottom <= cut) {
            head.primitives.push_back(rectangle);
        } else {
            // Both parts copy the frame width and the fill, so a background goes on over the page
            // break.
            RectangleBox upper = rectangle;
            upper.box.setHeight(cut - rectangle.box.y());
            RectangleBox lower = rectangle;
            lower.box.setTop(cut);
            head.primitives.push_back(upper);
            tail.primitives.push_back(lower);
        }
    }

    // What lies above `cut` stays; the rest becomes a band of its own, its top at the cut.
    static std::pair<BandBlock, BandBlock> split(const BandBlock& block, int cut)
    {
        // Each part receives its primitives in their original order, which keeps later items on
        // top of earlier ones.
        BandBlock head;
        BandBlock tail;
        head.height = cut;
        tail.height = block.height - cut;
        for (const Primitive& primitive : block.primitives) {
            if (const auto* text = std::get_if<TextBox>(&primitive))
                splitText(*text, cut, head, tail);
            else if (const auto* picture = std::get_if<PictureBox>(&primitive))
                (picture->box.y() < cut ? head : tail).primitives.push_back(*picture);
            else if (const auto* line = std::get_if<LineSegment>(&primitive))
                splitLine(*line, cut, head, tail);
            else
                splitRectangle(std::get<RectangleBox>(primitive), cut, head, tail);
        }
        // The split functions leave the lower parts at their old height in the block. With a cut
        // at 1800, an item at 2000 must end up at 200 from the top of the new block.
        for (Primitive& primitive : tail.primitives)
            moveDown(primitive, -cut);
        return {std::move(head), std::move(tail)};
    }

    // --- pages -------------------------------------------------------------------

    void append(BandBlock block, int top)
    {
        for (Primitive& primitive : block.primitives) {
            moveDown(primitive, top);
            page_.primitives.push_back(std::move(primitive));
        }
    }

    // A band and its children, one block each.
    std::vector<BandBlock> layOutChain(const Band& band)
    {
        // Lays out the whole tree depth first, parent before children, without touching the page's
        // position, so the total height is known before anything is placed.
        std::vector<BandBlock> blocks{layOut(band)};
        for (const Band& child : band.children) {
            std::vector<BandBlock> childBlocks = layOutChain(child);
            std::move(childBlocks.begin(), childBlocks.end(), std::back_inserter(blocks));
        }
        return blocks;
    }

    static int heightOf(const std::vector<BandBlock>& blocks)
    {
        int height = 0;
        for (const BandBlock& block : blocks)
            height += block.height;
        return height;
    }

    // Each block where the one before ended; the result is where the last one ends.
    int appendAll(std::vector<BandBlock> blocks, int top)
    {
        for (BandBlock& block : blocks) {
            const int height = block.height;
            append(std::move(block), top);
            top += height;
        }
        return top;
    }

    // Header, footer and column header go through appendAll() and not place(): they must not start
    // a page themselves, since that would come back here. Their values, the footer's included, are
    // read now, with the sources at whatever row they stand on when the page starts.
    void startPage()
    {
        const ReportTemplate& report = *request_.reportTemplate;
        const PageSetup& setup = request_.page;
        ++pageNumber_;
        page_ = {};
        y_ = setup.margins.top();
        if (report.pageHeader)
            y_ = appendAll(layOutChain(*report.pageHeader), y_);
        bodyBottom_ = setup.pageHeight() - setup.margins.bottom();
        if (report.pageFooter) {
            std::vector<BandBlock> footer = layOutChain(*report.pageFooter);
            // On a page 27940 high with a bottom margin of 1000 and a footer of 800, the body ends
            // at 26140 and the footer starts there.
            bodyBottom_ -= heightOf(footer);
            appendAll(std::move(footer), bodyBottom_);
        }
        if (report.columnHeader)
            y_ = appendAll(layOutChain(*report.columnHeader), y_);
        // Set last, after the column header. A position equal to it is how place() and
        // placeChain() recognize a page without rows yet.
        bodyTop_ = y_;
    }

    // The full page is handed over before startPage() clears it. The resources are not cleared, as
    // indexes into them must hold across pages.
    void newPage()
    {
        sink_.addPage(page_, resources_);
        ++pagesDone_;
        startPage();
    }

    // Each turn either places the rest of the block, starts a fresh page, or cuts a piece off the
    // top. With a body of 20000 and 5000 left, a block of 25000 is not moved to a new page, which
    // could not hold it either: up to 5000 of it stays here and the rest goes on overleaf.
    void place(BandBlock block)
    {
        for (;;) {
            const int available = bodyBottom_ - y_;
            if (block.height <= available) {
                const int height = block.height;
                append(std::move(block), y_);
                y_ += height;
                return;
            }
            const bool freshPage = y_ == bodyTop_;
            if (!freshPage && block.height <= bodyBottom_ - bodyTop_) {
                newPage();
                continue;
            }
            int cut = cutPoint(block, available);
            // Nothing of the block fits in what is left, so it is tried again with the full body.
            // On a fresh page that would repeat forever, hence the test.
            if (cut == 0 && !freshPage) {
                newPage();
                continue;
            }
            // Not even the first line fits on an empty page: it is printed cut off
            // rather than never.
            if (cut == 0)
                cut = available;
            // Headers and footers leave no room for rows at all.
            if (cut <= 0) {
                // The block goes out whole, past the body, because cutting at zero or less would
                // never use it up.
                append(std::move(block), y_);
                y_ = bodyBottom_;
                return;
            }
            auto [head, tail] = split(block, cut);
            append(std::move(head), y_);
            block = std::move(tail);
            newPage();
        }
    }

    // A row and its child bands stay together on one page when they fit on one; a
    // chain taller than a page goes band by band, the tallest split.
    void placeChain(const Band& band)
    {
        std::vector<BandBlock> blocks = layOutChain(band);
        const int height = heightOf(blocks);
        // The middle condition avoids leaving an empty page behind, and the last one keeps a chain
        // that fits on no page from being moved for nothing.
        if (height > bodyBottom_ - y_ && y_ != bodyTop_ && height <= bodyBottom_ - bodyTop_)
            newPage();
        for (BandBlock& block : blocks)
            place(std::move(block));
    }

    const LayoutRequest request_;
    PageSink& sink_;
    // Keyed by lower-case name; the sources are not owned.
    QHash<QString, RowSource*> dataSets_;
    RowSource* rows_ = nullptr;
    // Pages handed to the sink, one behind pageNumber_ while a page is being filled.
    int pagesDone_ = 0;
    struct BoundField {
        const RowSource* rows = nullptr;
        RowSource::Column column;
        // The source's columnsVersion() when the column was obtained.
        quint64 version = 0;
    };
    QHash<const void*, BoundField> fields_;
    std::vector<std::pair<QByteArray, int>> pictureBlobs_;
    ReportResources resources_;
    PageContent page_;
    int pageNumber_ = 0;
    // Where the next block goes, measured from the top of the paper like the two body limits
    // below.
    int y_ = 0;
    int bodyTop_ = 0;
    int bodyBottom_ = 0;
};

LayoutRun::LayoutRun(LayoutRequest request, PageSink& sink)
    : composer_(std::make_unique<Composer>(std::move(request), sink))
{
    // An exception from here leaves no LayoutRun behind, so a run that exists has a template and
    // sources that passed start().
    composer_->start();
}

// Defined here because the header only declares Composer, and the unique_ptr needs the complete
// type to delete it.
LayoutRun::~LayoutRun() = default;

bool LayoutRun::step(const QDeadlineTimer& deadline, int pages)
{
    // Composer would send its last page a second time if stepped after the end; this makes extra
    // calls harmless.
    if (finished_)
        return false;
    finished_ = !composer_->step(deadline, pages);
    return !finished_;
}

int LayoutRun::pagesDone() const { return composer_->pagesDone(); }

void layOutReport(const LayoutRequest& request, PageSink& sink)
{
    LayoutRun run(request, sink);
    // With no deadline and no page limit, the first step already runs to the end and returns
    // false.
    while (run.step(QDeadlineTimer(QDeadlineTimer::Forever)))
        ;
}

} // namespace platform::report
