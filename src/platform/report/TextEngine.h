#pragma once
// The one text engine of the reports: the layout measures and wraps with it, every
// painter draws with it, so that preview, PDF and printer show the same lines at the
// same places. Text is shaped by QTextLayout with design metrics against a fixed
// logical resolution that no output device changes; a line is wrapped once, by the
// layout, and drawn later exactly as it was kept. The wrapped lines and the glyphs of the
// texts met last are kept, so that a text printed on many rows or pages is shaped once.

#include "platform/report/ReportTemplate.h"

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
};

// The distance from one line's top to the next one's.
int lineHeight(const FontStyle& font);

// Lines of text that fit in width (a word longer than the width is broken anywhere);
// without wordWrap only line breaks start new lines. An empty text has no lines.
std::vector<WrappedLine> wrapText(const QString& text, const FontStyle& font, int width, bool wordWrap);

// Draws the line's characters with the line's top-left at origin. The painter draws in
// report units (hundredths of a millimetre).
void drawTextLine(QPainter& painter, const QString& characters, const FontStyle& font, QPoint origin);

} // namespace platform::report
