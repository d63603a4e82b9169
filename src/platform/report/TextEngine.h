#pragma once
// The one text engine of the reports: the layout measures and wraps with it, every
// painter draws with it, so that preview, PDF and printer show the same lines at the
// same places. Text is shaped by QTextLayout with design metrics against a fixed
// logical resolution that no output device changes; a line is wrapped once, by the
// layout, and drawn later exactly as it was kept: each wrapped line carries the glyphs
// the wrap shaped, so that no painter shapes it again. The wrapped lines of the texts met
// last are kept, so that a text printed on many rows or pages is shaped once.

#include "platform/report/PageContent.h"
#include "platform/report/ReportTemplate.h"

#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>

#include <vector>

class QPainter;

namespace platform::report {

struct WrappedLine {
    // The line's characters in the text it came from, trailing blanks left out.
    int start = 0;
    int length = 0;
    // The width the line's characters take.
    int width = 0;
    // The line's glyphs from its top-left, in layout dots.
    QList<QGlyphRun> glyphs;
};

// Text is laid out at this resolution, and glyph positions are in its dots. 720 dots per
// inch make every size in tenths of a point a whole number of dots (1 pt is 10 dots), so
// the font engine is asked for the exact size; design metrics keep the advances free of
// hinting and fractional. Much finer resolutions make FreeType's glyphs too large for
// Qt's glyph cache, and measuring several times slower.
constexpr int layoutDotsPerInch = 720;
constexpr double unitsPerLayoutDot = static_cast<double>(unitsPerInch) / layoutDotsPerInch;

// The distance from one line's top to the next one's.
int lineHeight(const FontStyle& font);

// Lines of text that fit in width (a word longer than the width is broken anywhere);
// without wordWrap only line breaks start new lines, and a line wider than a width above
// 0 is cut at the last character that fits (0: a line as wide as its text). An empty text
// has no lines.
std::vector<WrappedLine> wrapText(const QString& text, const FontStyle& font, int width, bool wordWrap);

// The glyphs the wrap kept with a placed line; a line that came without them (its page
// was stored without the glyphs of a line in several fonts) is shaped again.
QList<QGlyphRun> glyphsOf(const TextBox& box, const PlacedLine& line, const FontStyle& font);

// The font a line of this style is shaped with, as glyph runs name it.
QRawFont rawFontOf(const FontStyle& font);

// Draws the glyphs with the line's top-left at origin. The painter draws in report units
// (hundredths of a millimetre).
void drawGlyphs(QPainter& painter, const QList<QGlyphRun>& glyphs, QPoint origin);

} // namespace platform::report
