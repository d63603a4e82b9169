#include "platform/report/TextEngine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <utility>

namespace platform::report {
namespace {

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

// The results of the last few thousand texts, so that what a report prints on every row
// or every page (a position's title, a caption, a state) is shaped once. Two generations:
// when the newer is full it becomes the older and the oldest entries go, so that a long
// run of texts printed once (codes, names) cannot push out those printed over and over.
template <typename Key, typename Value>
class RecentResults {
public:
    template <typename Make>
    Value get(const Key& key, Make make)
    {
        if (const auto found = newer_.constFind(key); found != newer_.cend())
            return *found;
        const auto older = older_.constFind(key);
        Value value = older != older_.cend() ? *older : make();
        if (newer_.size() >= generationSize) {
            older_ = std::move(newer_);
            newer_.clear();
        }
        newer_.insert(key, value);
        return value;
    }

private:
    static constexpr qsizetype generationSize = 4096;
    QHash<Key, Value> newer_;
    QHash<Key, Value> older_;
};

struct WrapKey {
    QString text;
    FontStyle font;
    int width = 0;
    bool wordWrap = false;
    friend bool operator==(const WrapKey&, const WrapKey&) = default;
    friend size_t qHash(const WrapKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.width, key.wordWrap);
    }
};

std::vector<WrappedLine> shapeAndWrap(const QString& text, const FontStyle& font, int width, bool wordWrap)
{
    std::vector<WrappedLine> lines;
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
        line.setPosition(QPointF(0, 0));
        int end = line.textStart() + line.textLength();
        while (end > line.textStart() && (shaped.at(end - 1).isSpace() || shaped.at(end - 1) == QChar::LineSeparator))
            --end;
        // A line that may not wrap is cut at the box's edge rather than running into the
        // next column.
        const double room = dotsOfUnits(width);
        while (!wordWrap && width > 0 && end > line.textStart() && line.cursorToX(end) - line.cursorToX(line.textStart()) > room)
            --end;
        // The line's own position is the layout's origin: its glyphs are placed from its top-left.
        const double lineWidth = end > line.textStart() ? line.cursorToX(end) - line.cursorToX(line.textStart()) : 0.0;
        lines.push_back(WrappedLine{line.textStart(), end - line.textStart(), unitsOfDots(lineWidth),
                                    end > line.textStart() ? line.glyphRuns(line.textStart(), end - line.textStart())
                                                           : QList<QGlyphRun>()});
    }
    layout.endLayout();
    return lines;
}

// The glyphs of one line with its top-left at the origin, in layout dots.
QList<QGlyphRun> shapeLine(const QString& characters, const FontStyle& font)
{
    QTextLayout layout(characters, resolved(font).font, &layoutDevice());
    layout.setTextOption(layoutOption(QTextOption::NoWrap));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return {};
    line.setLineWidth(std::numeric_limits<int>::max() / 4.0);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return layout.glyphRuns();
}

} // namespace

QList<QGlyphRun> glyphsOf(const TextBox& box, const PlacedLine& line, const FontStyle& font)
{
    if (!line.glyphs.isEmpty() || line.length == 0)
        return line.glyphs;
    return shapeLine(box.lineText(line), font);
}

QRawFont rawFontOf(const FontStyle& font)
{
    static QHash<FontStyle, QRawFont> fonts;
    auto found = fonts.find(font);
    if (found == fonts.end())
        found = fonts.insert(font, QRawFont::fromFont(resolved(font).font));
    return *found;
}

int lineHeight(const FontStyle& font)
{
    return unitsOfDots(resolved(font).lineHeightDots);
}

std::vector<WrappedLine> wrapText(const QString& text, const FontStyle& font, int width, bool wordWrap)
{
    if (text.isEmpty())
        return {};
    static RecentResults<WrapKey, std::vector<WrappedLine>> wrapped;
    return wrapped.get(WrapKey{text, font, width, wordWrap}, [&] { return shapeAndWrap(text, font, width, wordWrap); });
}

void drawGlyphs(QPainter& painter, const QList<QGlyphRun>& glyphs, QPoint origin)
{
    if (glyphs.isEmpty())
        return;
    // Only the transformation changes: saving and restoring the whole state for each line
    // would make a PDF repeat the pen, the brush and the clip around every line.
    const QTransform units = painter.transform();
    painter.setTransform(QTransform(unitsPerLayoutDot, 0, 0, unitsPerLayoutDot, origin.x(), origin.y()) * units);
    for (const QGlyphRun& run : glyphs)
        painter.drawGlyphRun(QPointF(0, 0), run);
    painter.setTransform(units);
}

} // namespace platform::report
