/*
 * Turns the primitives of a prepared page into QPainter calls, for an image or for a printer. Both
 * routes scale the painter to report units first and then go through paintPage, which picks a
 * paint overload by the type held in each primitive. Text and pictures are looked up by number in
 * the shared ReportResources, so a page can only be painted with the resources it was laid out
 * against.
 */
#include "platform/report/PagePainter.h"

#include "platform/errors/errors.h"
#include "platform/report/TextEngine.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace platform::report {
namespace {

// The outline of a picture box whose blob is empty: visible on screen, faint on paper.
constexpr QRgb emptyPictureColour = 0xFFC0C0C0;
constexpr int emptyPictureFrameWidth = 10;

void useReportUnits(QPainter& painter, double dotsPerInch)
{
    // Coordinates stay in hundredths of a millimetre and only the painter knows the device: at 96
    // dots per inch one unit is 96 / 2540, about 0.038 dots. The scale multiplies the one already
    // set, so it must be applied once per fresh or restored painter.
    const double scale = dotsPerInch / unitsPerInch;
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void paint(QPainter& painter, const TextBox& text, const ReportResources& resources)
{
    painter.setPen(Qt::black);
    const FontStyle& font = resources.fonts.at(static_cast<std::size_t>(text.font));
    for (const PlacedLine& line : text.lines)
        drawGlyphs(painter, glyphsOf(text, line, font), line.origin);
}

void paint(QPainter& painter, const PictureBox& picture, const ReportResources& resources)
{
    // A negative number must be caught here, before it is cast to an unsigned index.
    if (picture.picture < 0) {
        painter.setPen(QPen(QColor::fromRgba(emptyPictureColour), emptyPictureFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.box);
        return;
    }
    const QImage& image = resources.pictures.at(static_cast<std::size_t>(picture.picture));
    // The picture keeps its proportions and sits in the middle of its box.
    QSizeF size = QSizeF(image.size()).scaled(QSizeF(picture.box.size()), Qt::KeepAspectRatio);
    // A 400 × 200 image in a 3000 × 3000 box becomes 3000 × 1500, with 750 units free above and
    // below.
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(picture.box).center());
    painter.drawImage(target, image);
}

void paint(QPainter& painter, const LineSegment& line, const ReportResources&)
{
    // The flat cap ends the line exactly at its two points; a square cap would lengthen it by half
    // its width at each end.
    painter.setPen(QPen(Qt::black, line.width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(line.from, line.to);
}

void paint(QPainter& painter, const RectangleBox& rectangle, const ReportResources&)
{
    const QRectF box(rectangle.box);
    // The fill goes first so that the frame, centred on the box's edge, is not half covered by it.
    if (qAlpha(rectangle.fill) != 0)
        painter.fillRect(box, QColor::fromRgba(rectangle.fill));
    // Qt draws a pen of width 0 as a one-dot line, so a missing frame has to be skipped, not drawn
    // with width 0.
    if (rectangle.frameWidth > 0) {
        painter.setPen(QPen(Qt::black, rectangle.frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
}

} // namespace

void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources)
{
    // List order is stacking order: a later primitive covers an earlier one.
    for (const Primitive& primitive : page.primitives)
        std::visit([&](const auto& item) { paint(painter, item, resources); }, primitive);
}

QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch)
{
    // A page 21590 units wide at 96 dots per inch gives 816 dots; the minimum of 1 keeps a tiny
    // scale from producing a null image.
    const auto dots = [dotsPerInch](int units) { return std::max(1, qRound(units * dotsPerInch / unitsPerInch)); };
    QImage image(dots(setup.pageWidth()), dots(setup.pageHeight()), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the paper has to be filled before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    useReportUnits(painter, dotsPerInch);
    paintPage(painter, page, resources);
    return image;
}

void usePageSetup(QPagedPaintDevice& device, const PageSetup& setup)
{
    const QPageSize paper(QSizeF(setup.paperWidth / 100.0, setup.paperHeight / 100.0), QPageSize::Millimeter,
                          QString(), QPageSize::FuzzyMatch);
    const auto orientation =
        setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPageLayout layout(paper, orientation, QMarginsF(), QPageLayout::Millimeter);
    // The printer's unprintable edges do not move the page: the layout placed the margins.
    layout.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(layout);
}

bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress)
{
    // Paper and title are set before the painter begins, since beginning starts the print job.
    usePageSetup(printer, report.info().page);
    printer.setDocName(report.info().title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("No se pudo imprimir en \"%1\"").arg(printer.printerName()));
    const int total = last - first + 1;
    for (int index = first; index <= last; ++index) {
        // Beginning the painter already opened the first sheet, so a new one is asked for only
        // between pages.
        if (index > first)
            printer.newPage();
        // Without this pair the scale of each page would multiply that of the page before.
        painter.save();
        useReportUnits(painter, printer.resolution());
        paintPage(painter, report.page(index), report.resources());
        painter.restore();
        // For pages 2 to 4 progress hears 1, 2, 3 of 3; a false after the last page still aborts
        // the job.
        if (progress && !progress(index - first + 1, total)) {
            printer.abort();
            return false;
        }
    }
    painter.end();
    return true;
}

} // namespace platform::report
