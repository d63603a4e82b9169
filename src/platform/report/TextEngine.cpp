#include "platform/report/TextEngine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace platform::report {
namespace {

// 720 dots per inch make every size in tenths of a point a whole number of dots (1 pt is
// 10 dots), so the font engine is asked for the exact size; design metrics keep the
// advances free of hinting and fractional. Much finer resolutions make FreeType's
// glyphs too large for Qt's glyph cache, and measuring several times slower.
constexpr int layoutDotsPerInch = 720;

int unitsOfDots(double dots)
{
    return static_cast<int>(std::lround(dots * unitsPerInch / layoutDotsPerInch));
}

double dotsOfUnits(int units)
{
    return static_cast<double>(units) * layoutDotsPerInch / unitsPerInch;
}

// A device that only answers metrics: fonts are resolved against its resolution.
class LayoutDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return layoutDotsPerInch;
        case PdmWidth:
        case PdmHeight:
            return std::numeric_limits<int>::max() / 2;
        case PdmWidthMM:
        case PdmHeightMM:
            return std::numeric_limits<int>::max() / 2 / layoutDotsPerInch * 254 / 10;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }
};

LayoutDevice& layoutDevice()
{
    static LayoutDevice device;
    return device;
}

struct ResolvedFont {
    QFont font;
    double lineHeightDots = 0;
};

const ResolvedFont& resolved(const FontStyle& style)
{
    static QHash<FontStyle, ResolvedFont> fonts;
    auto found = fonts.find(style);
    if (found == fonts.end()) {
        QFont font(style.family);
        font.setPointSizeF(style.pointSizeTenths / 10.0);
        font.setBold(style.bold);
        font.setItalic(style.italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        ResolvedFont entry;
        entry.font = QFont(font, &layoutDevice());
        entry.lineHeightDots = QFontMetricsF(entry.font, &layoutDevice()).height();
        found = fonts.insert(style, entry);
    }
    return *found;
}

QTextOption layoutOption(QTextOption::WrapMode wrapMode)
{
    QTextOption option;
    option.setWrapMode(wrapMode);
    option.setUseDesignMetrics(true);
    return option;
}

} // namespace

int lineHeight(const FontStyle& font)
{
    return unitsOfDots(resolved(font).lineHeightDots);
}

std::vector<WrappedLine> wrapText(const QString& text, const FontStyle& font, int width, bool wordWrap)
{
    std::vector<WrappedLine> lines;
    if (text.isEmpty())
        return lines;
    // QTextLayout breaks lines at the Unicode line separator, not at "\n".
    QString shaped = text;
    shaped.replace(QStringLiteral("\r\n"), QStringLiteral(" \u2028"));
    shaped.replace(u'\n', QChar::LineSeparator);
    shaped.replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(shaped, resolved(font).font, &layoutDevice());
    layout.setTextOption(layoutOption(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap));
    layout.beginLayout();
    const double widthDots = wordWrap ? dotsOfUnits(std::max(width, 1)) : std::numeric_limits<int>::max() / 4.0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthDots);
        int end = line.textStart() + line.textLength();
        while (end > line.textStart() && (shaped.at(end - 1).isSpace() || shaped.at(end - 1) == QChar::LineSeparator))
            --end;
        lines.push_back(WrappedLine{line.textStart(), end - line.textStart(), unitsOfDots(line.naturalTextWidth())});
    }
    layout.endLayout();
    return lines;
}

void drawTextLine(QPainter& painter, const QString& characters, const FontStyle& font, QPoint origin)
{
    QTextLayout layout(characters, resolved(font).font, &layoutDevice());
    layout.setTextOption(layoutOption(QTextOption::NoWrap));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return;
    line.setLineWidth(std::numeric_limits<int>::max() / 4.0);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    painter.save();
    painter.translate(origin);
    painter.scale(static_cast<double>(unitsPerInch) / layoutDotsPerInch,
                  static_cast<double>(unitsPerInch) / layoutDotsPerInch);
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

} // namespace platform::report
