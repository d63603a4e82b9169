#pragma once
// A prepared page: what the layout placed, as positioned primitives in report units
// (hundredths of a millimetre from the paper's top-left corner). Painters, the Excel
// export and the search read pages in this form and nothing else.

#include "platform/report/ReportTemplate.h"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace platform::report {

struct PlacedLine {
    // The top-left of the line's first character.
    QPoint origin;
    // The line's characters in its box's text.
    int start = 0;
    int length = 0;
    // Its glyphs from the origin, in layout dots, as the wrap shaped them.
    QList<QGlyphRun> glyphs;
};

// What one text item printed: its frame, its whole text and the lines kept of it. A box
// whose item does not grow keeps its whole text, with only the lines that fit placed.
struct TextBox {
    QRect box;
    int font = 0; // in ReportResources::fonts
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    QString text;
    std::vector<PlacedLine> lines;

    QString lineText(const PlacedLine& line) const { return text.mid(line.start, line.length); }
};

struct PictureBox {
    QRect box;
    int picture = -1; // in ReportResources::pictures; -1: an empty box
};

struct LineSegment {
    QPoint from;
    QPoint to;
    int width = 0;
};

struct RectangleBox {
    QRect box;
    int frameWidth = 0;     // 0: no frame
    QRgb fill = 0;          // fully transparent: not filled
};

using Primitive = std::variant<TextBox, PictureBox, LineSegment, RectangleBox>;

struct PageContent {
    std::vector<Primitive> primitives;
};

// What pages refer to by number: each font and each distinct picture is kept once for
// the whole report.
struct ReportResources {
    std::vector<FontStyle> fonts;
    std::vector<QImage> pictures;
};

struct DocumentInfo {
    QString title;
    PageSetup page;
    // When the report was prepared: what [Date] and [Time] print.
    double printedAt = 0;
};

// Told after each page with the pages done and the pages in all; false stops the work.
using Progress = std::function<bool(int done, int total)>;

// Where the layout puts each page as soon as it is complete: kept for the preview, or
// written straight to a file.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void begin(const DocumentInfo& info) = 0;
    // resources hold at least what this page refers to; they only grow during a report.
    virtual void addPage(const PageContent& page, const ReportResources& resources) = 0;
    virtual void finish() = 0;
};

} // namespace platform::report
