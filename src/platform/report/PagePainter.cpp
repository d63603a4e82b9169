#include "platform/report/PagePainter.h"

#include "platform/errors/errors.h"
#include "platform/report/TextEngine.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace platform::report {
namespace {

// The outline of a picture box whose blob is empty: visible on screen, faint on paper.
constexpr QRgb emptyPictureColour = 0xFFC0C0C0;
constexpr int emptyPictureFrameWidth = 10;
// PDF coordinates are written at this resolution; it only decides their precision.
constexpr int pdfDotsPerInch = 1200;

void useReportUnits(QPainter& painter, double dotsPerInch)
{
    const double scale = dotsPerInch / unitsPerInch;
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void paint(QPainter& painter, const TextBox& text, const ReportResources& resources)
{
    painter.setPen(Qt::black);
    const FontStyle& font = resources.fonts.at(static_cast<std::size_t>(text.font));
    for (const PlacedLine& line : text.lines)
        drawTextLine(painter, text.lineText(line), font, line.origin);
}

void paint(QPainter& painter, const PictureBox& picture, const ReportResources& resources)
{
    if (picture.picture < 0) {
        painter.setPen(QPen(QColor::fromRgba(emptyPictureColour), emptyPictureFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.box);
        return;
    }
    const QImage& image = resources.pictures.at(static_cast<std::size_t>(picture.picture));
    // The picture keeps its proportions and sits in the middle of its box.
    QSizeF size = QSizeF(image.size()).scaled(QSizeF(picture.box.size()), Qt::KeepAspectRatio);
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
    if (qAlpha(rectangle.fill) != 0)
        painter.fillRect(box, QColor::fromRgba(rectangle.fill));
    if (rectangle.frameWidth > 0) {
        painter.setPen(QPen(Qt::black, rectangle.frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
}

} // namespace

void paintPage(QPainter& painter, const PageContent& page, const ReportResources& resources)
{
    for (const Primitive& primitive : page.primitives)
        std::visit([&](const auto& item) { paint(painter, item, resources); }, primitive);
}

QImage renderPage(const PageContent& page, const ReportResources& resources, const PageSetup& setup,
                  double dotsPerInch)
{
    const auto dots = [dotsPerInch](int units) { return std::max(1, qRound(units * dotsPerInch / unitsPerInch)); };
    QImage image(dots(setup.pageWidth()), dots(setup.pageHeight()), QImage::Format_RGB32);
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

PdfFile::PdfFile(QString fileName) : fileName_(std::move(fileName)) {}

PdfFile::~PdfFile()
{
    if (!painter_)
        return;
    painter_->end();
    painter_.reset();
    writer_.reset();
    QFile::remove(fileName_);
}

void PdfFile::begin(const DocumentInfo& info)
{
    writer_ = std::make_unique<QPdfWriter>(fileName_);
    writer_->setResolution(pdfDotsPerInch);
    writer_->setTitle(info.title);
    writer_->setCreator(QStringLiteral("VarseL"));
    usePageSetup(*writer_, info.page);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        painter_.reset();
        writer_.reset();
        throw EInOutError(QStringLiteral("No se pudo crear el archivo \"%1\"").arg(fileName_));
    }
    firstPage_ = true;
}

void PdfFile::addPage(const PageContent& page, const ReportResources& resources)
{
    if (!firstPage_)
        writer_->newPage();
    firstPage_ = false;
    painter_->save();
    useReportUnits(*painter_, pdfDotsPerInch);
    paintPage(*painter_, page, resources);
    painter_->restore();
}

void PdfFile::finish()
{
    painter_->end();
    painter_.reset();
    writer_.reset();
}

bool writePdf(const PreparedReport& report, const QString& fileName, const Progress& progress)
{
    PdfFile file(fileName);
    file.begin(report.info());
    for (int index = 0; index < report.pageCount(); ++index) {
        file.addPage(report.page(index), report.resources());
        if (progress && !progress(index + 1, report.pageCount()))
            return false;
    }
    file.finish();
    return true;
}

bool printPages(const PreparedReport& report, QPrinter& printer, int first, int last, const Progress& progress)
{
    usePageSetup(printer, report.info().page);
    printer.setDocName(report.info().title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("No se pudo imprimir en \"%1\"").arg(printer.printerName()));
    const int total = last - first + 1;
    for (int index = first; index <= last; ++index) {
        if (index > first)
            printer.newPage();
        painter.save();
        useReportUnits(painter, printer.resolution());
        paintPage(painter, report.page(index), report.resources());
        painter.restore();
        if (progress && !progress(index - first + 1, total)) {
            printer.abort();
            return false;
        }
    }
    painter.end();
    return true;
}

} // namespace platform::report
