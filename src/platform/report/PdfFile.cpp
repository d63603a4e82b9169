#include "platform/report/PdfFile.h"

#include "platform/errors/errors.h"
#include "platform/paths/WriteFailure.h"
#include "platform/report/PdfFonts.h"
#include "platform/report/TextEngine.h"

#include <QFile>

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::report {
namespace {

constexpr double pointsPerUnit = 72.0 / unitsPerInch;
// A glyph that lies this close to where the one before it moves the pen is put exactly
// there, so that the file names no position of its own for it (a hundredth of a
// micrometre, far below anything a page shows).
constexpr double glyphHair = 0.001;
constexpr double emptyPictureGrey = 0xC0 / 255.0;
constexpr int emptyPictureFrameWidth = 10;

// A picture as cairo reads it; the same surface on every page is stored once in the file.
struct PdfPicture {
    QImage pixels;
    cairo_surface_t* surface = nullptr;
};

cairo_surface_t* surfaceOf(PdfPicture& picture, const QImage& image)
{
    if (picture.surface)
        return picture.surface;
    const bool alpha = image.hasAlphaChannel();
    picture.pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const cairo_format_t format = alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    picture.surface = cairo_image_surface_create(format, picture.pixels.width(), picture.pixels.height());
    cairo_surface_flush(picture.surface);
    unsigned char* data = cairo_image_surface_get_data(picture.surface);
    const int stride = cairo_image_surface_get_stride(picture.surface);
    const auto rowBytes = static_cast<std::size_t>(picture.pixels.width()) * 4;
    for (int row = 0; row < picture.pixels.height(); ++row)
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride, picture.pixels.constScanLine(row), rowBytes);
    cairo_surface_mark_dirty(picture.surface);
    return picture.surface;
}

// One page's painting as cairo calls, recorded where the page is read and played into
// the file on the writer's thread.
using PageDrawing = std::vector<std::function<void(cairo_t*)>>;

// Paints one page. The glyphs of consecutive lines in one font go to cairo in one call,
// which writes them as one text object; anything else painted ends the run first, so
// that what the page shows is painted in the page's order.
class PdfPainter {
public:
    PdfPainter(PageDrawing& drawing, PdfFonts& fonts, std::vector<PdfPicture>& pictures,
               const ReportResources& resources)
        : drawing_(drawing), fonts_(fonts), pictures_(pictures), resources_(resources)
    {
    }
    ~PdfPainter() { flush(); }
    PdfPainter(const PdfPainter&) = delete;
    PdfPainter& operator=(const PdfPainter&) = delete;

    void paint(const TextBox& text)
    {
        const FontStyle& font = resources_.fonts.at(static_cast<std::size_t>(text.font));
        for (const PlacedLine& line : text.lines) {
            const QList<QGlyphRun> runs = glyphsOf(text, line, font);
            if (runs.size() == 1) {
                add(runs.front(), line.origin, text.lineText(line));
                continue;
            }
            // A line in several fonts: the file's reader takes its characters from each
            // font's own map.
            for (const QGlyphRun& run : runs) {
                add(run, line.origin, QString());
                flush();
            }
        }
    }

    void paint(const PictureBox& picture)
    {
        flush();
        if (picture.picture < 0) {
            drawing_.push_back([box = picture.box](cairo_t* cairo) {
                cairo_set_source_rgb(cairo, emptyPictureGrey, emptyPictureGrey, emptyPictureGrey);
                cairo_set_line_width(cairo, emptyPictureFrameWidth);
                cairo_set_line_cap(cairo, CAIRO_LINE_CAP_SQUARE);
                cairo_set_line_join(cairo, CAIRO_LINE_JOIN_BEVEL);
                rectangle(cairo, box);
                cairo_stroke(cairo);
            });
            return;
        }
        const auto index = static_cast<std::size_t>(picture.picture);
        const QImage& image = resources_.pictures.at(index);
        if (pictures_.size() <= index)
            pictures_.resize(index + 1);
        cairo_surface_t* surface = surfaceOf(pictures_[index], image);
        // The picture keeps its proportions and sits in the middle of its box.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(picture.box.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(picture.box).center());
        const double scaleX = target.width() / image.width();
        const double scaleY = target.height() / image.height();
        drawing_.push_back([surface, target, scaleX, scaleY](cairo_t* cairo) {
            cairo_save(cairo);
            cairo_translate(cairo, target.x(), target.y());
            cairo_scale(cairo, scaleX, scaleY);
            cairo_set_source_surface(cairo, surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
            cairo_paint(cairo);
            cairo_restore(cairo);
        });
    }

    void paint(const LineSegment& line)
    {
        flush();
        drawing_.push_back([line](cairo_t* cairo) {
            cairo_set_source_rgb(cairo, 0, 0, 0);
            cairo_set_line_width(cairo, line.width);
            cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(cairo, line.from.x(), line.from.y());
            cairo_line_to(cairo, line.to.x(), line.to.y());
            cairo_stroke(cairo);
        });
    }

    void paint(const RectangleBox& box)
    {
        flush();
        drawing_.push_back([box](cairo_t* cairo) {
            if (qAlpha(box.fill) != 0) {
                cairo_set_source_rgba(cairo, qRed(box.fill) / 255.0, qGreen(box.fill) / 255.0,
                                      qBlue(box.fill) / 255.0, qAlpha(box.fill) / 255.0);
                rectangle(cairo, box.box);
                cairo_fill(cairo);
            }
            if (box.frameWidth > 0) {
                cairo_set_source_rgb(cairo, 0, 0, 0);
                cairo_set_line_width(cairo, box.frameWidth);
                cairo_set_line_cap(cairo, CAIRO_LINE_CAP_SQUARE);
                cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
                rectangle(cairo, box.box);
                cairo_stroke(cairo);
            }
        });
    }

private:
    static void rectangle(cairo_t* cairo, const QRect& box)
    {
        cairo_rectangle(cairo, box.x(), box.y(), box.width(), box.height());
    }

    // Adds the run's glyphs to the pending ones. With its characters, when it has a glyph
    // for each, every glyph is told its character; without, the reader takes them from
    // the font's own map.
    void add(const QGlyphRun& run, QPoint origin, const QString& characters)
    {
        const QList<quint32> indexes = run.glyphIndexes();
        if (indexes.isEmpty())
            return;
        PdfFonts::Face& face = fonts_.faceOf(run.rawFont());
        const double size = run.rawFont().pixelSize() * unitsPerLayoutDot;
        if (&face != face_ || size != size_) {
            flush();
            face_ = &face;
            size_ = size;
        }
        const bool oneToOne = indexes.size() == characters.size()
            && std::none_of(characters.begin(), characters.end(), [](QChar c) { return c.isSurrogate(); });
        if (!oneToOne && !utf8_.isEmpty())
            flush();
        const QList<QPointF> positions = run.positions();
        const std::size_t first = glyphs_.size();
        for (qsizetype index = 0; index < indexes.size(); ++index) {
            cairo_glyph_t glyph{indexes[index], origin.x() + positions[index].x() * unitsPerLayoutDot,
                                origin.y() + positions[index].y() * unitsPerLayoutDot};
            if (glyphs_.size() > first) {
                const cairo_glyph_t& before = glyphs_.back();
                const double pen = before.x + face.advance(static_cast<quint32>(before.index)) * size;
                if (std::abs(glyph.x - pen) < glyphHair && glyph.y == before.y)
                    glyph.x = pen;
            }
            glyphs_.push_back(glyph);
        }
        if (!oneToOne) {
            flush();
            return;
        }
        for (const QChar character : characters) {
            const int bytes = character.unicode() < 0x80 ? 1 : character.unicode() < 0x800 ? 2 : 3;
            clusters_.push_back(cairo_text_cluster_t{bytes, 1});
        }
        utf8_ += characters.toUtf8();
    }

    void flush()
    {
        if (glyphs_.empty())
            return;
        drawing_.push_back([face = face_->face, size = size_, glyphs = std::move(glyphs_),
                            clusters = std::move(clusters_), utf8 = std::move(utf8_)](cairo_t* cairo) {
            cairo_set_source_rgb(cairo, 0, 0, 0);
            cairo_set_font_face(cairo, face);
            cairo_set_font_size(cairo, size);
            const int count = static_cast<int>(glyphs.size());
            if (utf8.isEmpty()) {
                cairo_show_glyphs(cairo, glyphs.data(), count);
            } else {
                cairo_show_text_glyphs(cairo, utf8.constData(), static_cast<int>(utf8.size()), glyphs.data(), count,
                                       clusters.data(), static_cast<int>(clusters.size()),
                                       cairo_text_cluster_flags_t{});
            }
        });
        glyphs_.clear();
        clusters_.clear();
        utf8_.clear();
    }

    PageDrawing& drawing_;
    PdfFonts& fonts_;
    std::vector<PdfPicture>& pictures_;
    const ReportResources& resources_;
    // The glyphs not yet shown, all in one face and size, and their characters.
    PdfFonts::Face* face_ = nullptr;
    double size_ = 0;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
    QByteArray utf8_;
};

// Plays the recorded pages into the file on a thread of its own, so that cairo's writing
// of one page (replaying it as PDF operators and deflating them) goes on while the next
// one is read or laid out. A few pages wait at most; when it is let go, it writes what
// waits and ends.
class PageWriterThread {
public:
    explicit PageWriterThread(cairo_t* cairo) : thread_([this, cairo] { run(cairo); }) {}
    ~PageWriterThread()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        pageWaiting_.notify_one();
        thread_.join();
    }
    PageWriterThread(const PageWriterThread&) = delete;
    PageWriterThread& operator=(const PageWriterThread&) = delete;

    // Hand-over: the page's calls, recorded on the caller's thread, go to the writer's
    // under the mutex, which orders all the caller wrote before them. What they reach was
    // made on the caller's thread before the page was queued and is never changed after:
    // the picture surfaces, and the font faces, whose FreeType face cairo only touches
    // under its own lock of that face (the caller still measures glyphs through it). The
    // caller touches the cairo context only after the thread has been joined.
    void add(PageDrawing page)
    {
        {
            std::unique_lock lock(mutex_);
            roomLeft_.wait(lock, [this] { return waiting_.size() < mostWaiting; });
            waiting_.push_back(std::move(page));
        }
        pageWaiting_.notify_one();
    }

private:
    static constexpr std::size_t mostWaiting = 4;

    void run(cairo_t* cairo)
    {
        for (;;) {
            PageDrawing page;
            {
                std::unique_lock lock(mutex_);
                pageWaiting_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
                if (waiting_.empty())
                    return;
                page = std::move(waiting_.front());
                waiting_.pop_front();
            }
            roomLeft_.notify_one();
            for (const auto& call : page)
                call(cairo);
            cairo_show_page(cairo);
        }
    }

    std::mutex mutex_;
    std::condition_variable pageWaiting_;
    std::condition_variable roomLeft_;
    std::deque<PageDrawing> waiting_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace

struct PdfFile::Writer {
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    PdfFonts fonts;
    std::vector<PdfPicture> pictures;
    // Ended before anything it paints with is destroyed.
    std::unique_ptr<PageWriterThread> pages;

    ~Writer()
    {
        pages.reset();
        if (cairo)
            cairo_destroy(cairo);
        if (surface)
            cairo_surface_destroy(surface);
        for (const PdfPicture& picture : pictures) {
            if (picture.surface)
                cairo_surface_destroy(picture.surface);
        }
    }
};

PdfFile::PdfFile(QString fileName) : fileName_(std::move(fileName)) {}

PdfFile::~PdfFile()
{
    if (!writer_)
        return;
    writer_.reset();
    QFile::remove(fileName_);
}

void PdfFile::begin(const DocumentInfo& info)
{
    auto writer = std::make_unique<Writer>();
    writer->surface = cairo_pdf_surface_create(QFile::encodeName(fileName_).constData(),
                                               info.page.pageWidth() * pointsPerUnit,
                                               info.page.pageHeight() * pointsPerUnit);
    if (cairo_surface_status(writer->surface) != CAIRO_STATUS_SUCCESS)
        throw EInOutError(QStringLiteral("No se pudo crear el archivo \"%1\"").arg(fileName_));
    cairo_pdf_surface_set_metadata(writer->surface, CAIRO_PDF_METADATA_TITLE, info.title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(writer->surface, CAIRO_PDF_METADATA_CREATOR, "VarseL");
    writer->cairo = cairo_create(writer->surface);
    // Report units from here on: hundredths of a millimetre from the paper's top-left corner.
    cairo_scale(writer->cairo, pointsPerUnit, pointsPerUnit);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(writer->cairo, options);
    cairo_font_options_destroy(options);
    writer->pages = std::make_unique<PageWriterThread>(writer->cairo);
    writer_ = std::move(writer);
}

void PdfFile::addPage(const PageContent& page, const ReportResources& resources)
{
    PageDrawing drawing;
    {
        PdfPainter painter(drawing, writer_->fonts, writer_->pictures, resources);
        for (const Primitive& primitive : page.primitives)
            std::visit([&painter](const auto& item) { painter.paint(item); }, primitive);
    }
    writer_->pages->add(std::move(drawing));
}

void PdfFile::finish()
{
    writer_->pages.reset();
    cairo_destroy(writer_->cairo);
    writer_->cairo = nullptr;
    cairo_surface_finish(writer_->surface);
    const cairo_status_t status = cairo_surface_status(writer_->surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw EInOutError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2.\nDetalle: %3")
                              .arg(fileName_, platform::whyNotWritten(fileName_),
                                   QString::fromUtf8(cairo_status_to_string(status))));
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

} // namespace platform::report
