/*
 * Turns a prepared page into QPainter calls, each kind of primitive through its own paint
 * overload. renderPage makes a white image, has useReportUnits scale the painter, then lets
 * paintPage draw. Another device needs the same order: scale first, since paintPage passes
 * coordinates and pen widths in report units.
 */
#include "platform/report/PagePainter.h"

#include "platform/report/TextEngine.h"

#include <QPainter>

namespace platform::report {
namespace {

// The outline of a picture box whose blob is empty: visible on screen, faint on paper.
constexpr QRgb emptyPictureColour = 0xFFC0C0C0;
constexpr int emptyPictureFrameWidth = 10;

void paint(QPainter& painter, const TextBox& text, const ReportResources& resources)
{
    painter.setPen(Qt::black);
    const FontStyle& font = resources.fonts.at(static_cast<std::size_t>(text.font));
    for (const PlacedLine& line : text.lines)
        drawGlyphs(painter, glyphsOf(text, line, font), line.origin);
}

void paint(QPainter& painter, const PictureBox& picture, const ReportResources& resources)
{
    if (picture.picture < 0) {
        painter.setPen(QPen(QColor::fromRgba(emptyPictureColour), emptyPictureFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.box);
        return;
    }
    // A number outside the list makes at() throw instead of reading past its end.
    const QImage& image = resources.pictures.at(static_cast<std::size_t>(picture.picture));
    // The picture keeps its proportions and sits in the middle of its box.
    QSizeF size = QSizeF(image.size()).scaled(QSizeF(picture.box.size()), Qt::KeepAspectRatio);
    // A 400 x 200 picture in a 1000 x 1000 box becomes 1000 x 500, leaving 250 units above and
    // below.
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(picture.box).center());
    painter.drawImage(target, image);
}

void paint(QPainter& painter, const LineSegment& line, const ReportResources&)
{
    painter.setPen(QPen(Qt::black, line.width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(line.from, line.to);
}

void paint(QPainter& painter, const RectangleBox& rectangle, const ReportResources&)
{
    const QRectF box(rectangle.box);
    // Filled before the frame is drawn, or the fill would cover the frame's inner half.
    if (qAlpha(rectangle.fill) != 0)
        painter.fillRect(box, QColor::fromRgba(rectangle.fill));
    if (rectangle.frameWidth > 0) {
        painter.setPen(QPen(Qt::black, rectangle.frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
}

} // namespace

void useReportUnits(QPainter& painter, double dotsPerInch)
{
    const double scale = dotsPerInch / unitsPerInch;
    // Multiplies the scale the painter already has, so call it once per painter.
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources)
{
    // List order is stacking order: later primitives cover earlier ones.
    for (const Primitive& primitive : page.primitives)
        std::visit([&](const auto& item) { paint(painter, item, resources); }, primitive);
}

QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch)
{
    // At 96 dots per inch, 21000 units (210 mm) give 793.7, rounded to 794; at least 1, as a
    // zero-sized QImage is null.
    const auto dots = [dotsPerInch](int units) { return std::max(1, qRound(units * dotsPerInch / unitsPerInch)); };
    QImage image(dots(setup.pageWidth()), dots(setup.pageHeight()), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    useReportUnits(painter, dotsPerInch);
    paintPage(painter, page, resources);
    return image;
}

} // namespace platform::report
