/*
 * Packs each laid-out page into a compact string of bytes and back, and decides where those bytes
 * wait. The pack overloads write a page's primitives into a Packer; addPage compresses the result
 * and keeps it in memory until newer pages push it into a temporary file. page() goes the other
 * way, through storedBytes, decompression and unpackOne until the bytes run out. The bytes do not
 * describe their own layout, so each pack overload and its branch in unpackOne must handle the
 * same fields in the same order.
 */
#include "platform/report/PreparedReport.h"

#include "platform/errors/errors.h"
#include "platform/report/TextEngine.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::report {
namespace {

enum class Tag : char { Text, Picture, Line, Rectangle };

// Numbers are written as variable-length integers, signed ones zigzag-encoded: most
// coordinates and lengths take two or three bytes instead of four.
class Packer {
public:
    void tag(Tag value) { bytes_.append(static_cast<char>(value)); }
    // Seven bits a byte, lowest first, with the top bit set on each byte but the last: 300 becomes
    // 0xAC 0x02.
    void unsignedNumber(quint32 value)
    {
        while (value >= 0x80) {
            bytes_.append(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        bytes_.append(static_cast<char>(value));
    }
    // Moves the sign to the lowest bit, so that 0, -1, 1 and -3 become 0, 1, 2 and 5. Unfolded, a
    // negative number would take five bytes.
    void number(int value)
    {
        const auto bits = static_cast<quint32>(value);
        unsignedNumber((bits << 1) ^ (value < 0 ? 0xFFFFFFFFU : 0U));
    }
    void count(std::size_t value) { unsignedNumber(static_cast<quint32>(value)); }
    void point(QPoint value)
    {
        number(value.x());
        number(value.y());
    }
    void rect(const QRect& value)
    {
        number(value.x());
        number(value.y());
        number(value.width());
        number(value.height());
    }
    void text(const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        count(static_cast<std::size_t>(utf8.size()));
        bytes_.append(utf8);
    }
    // Four fixed bytes, lowest first: an opaque colour has 0xFF on top and would take five as a
    // variable-length number.
    void colour(QRgb value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.append(static_cast<char>((value >> shift) & 0xFF));
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Reads back what Packer wrote, call for call in the same order. It only refers to the byte array,
// which must outlive it.
class Unpacker {
public:
    explicit Unpacker(const QByteArray& bytes) : bytes_(bytes) {}

    bool atEnd() const { return position_ >= bytes_.size(); }
    Tag tag() { return static_cast<Tag>(bytes_.at(position_++)); }
    quint32 unsignedNumber()
    {
        quint32 value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<quint8>(bytes_.at(position_++));
            value |= static_cast<quint32>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
    }
    int number()
    {
        const quint32 bits = unsignedNumber();
        // The lowest bit becomes a mask of all zeros or all ones: 5 gives 2 ^ 0xFFFFFFFF, which is
        // -3.
        return static_cast<int>((bits >> 1) ^ (0U - (bits & 1U)));
    }
    int count() { return static_cast<int>(unsignedNumber()); }
    QPoint point()
    {
        // x is read into a variable first because C++ does not fix the order in which arguments
        // are evaluated.
        const int x = number();
        return QPoint(x, number());
    }
    QRect rect()
    {
        const int x = number();
        const int y = number();
        const int width = number();
        return QRect(x, y, width, number());
    }
    QString text()
    {
        const int size = count();
        const QString value = QString::fromUtf8(bytes_.constData() + position_, size);
        position_ += size;
        return value;
    }
    QRgb colour()
    {
        QRgb value = 0;
        // Through quint8 first: where char is signed, a byte from 0x80 up would spread its sign
        // over the higher bits.
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<QRgb>(static_cast<quint8>(bytes_.at(position_++))) << shift;
        return value;
    }

private:
    const QByteArray& bytes_;
    qsizetype position_ = 0;
};

// Glyph positions are kept in 64ths of a layout dot, the font engine's own precision.
constexpr double glyphSteps = 64;

// Rounds to the nearest step: 2.5 dots are 160 steps. Packing and unpacking both add whole steps,
// so no rounding error builds up along a line.
int glyphStep(double dots) { return static_cast<int>(std::lround(dots * glyphSteps)); }

// The advance of each glyph of a font in steps, asked of the font once.
class GlyphAdvances {
public:
    explicit GlyphAdvances(QRawFont font) : font_(std::move(font)) {}

    int of(quint32 glyph)
    {
        if (glyph >= steps_.size())
            steps_.resize(glyph + 1, unknown);
        int& steps = steps_[glyph];
        if (steps == unknown) {
            const QList<QPointF> advance = font_.advancesForGlyphIndexes({glyph}, QRawFont::UseDesignMetrics);
            steps = glyphStep(advance.value(0).x());
        }
        return steps;
    }

private:
    static constexpr int unknown = -1;
    QRawFont font_;
    std::vector<int> steps_;
};

// One table for each font met, kept until the program ends. Adding a font can move the others, so
// a returned reference holds only until a call with a new font.
GlyphAdvances& advancesOf(const QRawFont& font)
{
    static std::vector<std::pair<QRawFont, GlyphAdvances>> fonts;
    const auto found = std::find_if(fonts.begin(), fonts.end(), [&font](const auto& known) { return known.first == font; });
    if (found != fonts.end())
        return found->second;
    return fonts.emplace_back(font, GlyphAdvances(font)).second;
}

// How a line's glyphs are kept: most lines are their characters' glyphs in the font's
// own map, each where the advance of the glyph before puts it (nothing but kerning
// moves one), and keep only that.
enum GlyphsKept : quint32 {
    ownIndexes = 1,   // otherwise the characters' glyphs
    ownPlaces = 2,    // otherwise each at the pen of the one before
};

// A line's glyphs when they are all in the text's own font; a line in several fonts is
// kept without them (0 glyphs) and shaped again when drawn.
void packGlyphs(Packer& packer, const PlacedLine& line, const QString& characters, const QRawFont& font)
{
    if (line.glyphs.size() != 1 || line.glyphs.front().rawFont() != font) {
        packer.count(0);
        return;
    }
    const QGlyphRun& run = line.glyphs.front();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    packer.count(static_cast<std::size_t>(indexes.size()));
    if (indexes.isEmpty())
        return;
    GlyphAdvances& advances = advancesOf(font);
    std::vector<int> offsets(static_cast<std::size_t>(indexes.size()));
    // Each offset is the distance from where the glyph before left the pen. With advances of 640
    // steps, glyphs at 0, 640 and 1270 give offsets 0, 0 and -10. The pen then goes on from 1270,
    // so one kerned pair does not shift the offsets after it.
    int pen = 0;
    for (qsizetype index = 0; index < indexes.size(); ++index) {
        const int step = glyphStep(positions[index].x());
        offsets[static_cast<std::size_t>(index)] = step - pen;
        pen = step + advances.of(indexes[index]);
    }
    // The same call that unpackGlyphs makes: the indexes are left out only when it will get the
    // very same list back.
    const bool ownIndexesKept = font.glyphIndexesForString(characters) != indexes;
    const bool ownPlacesKept = std::any_of(offsets.begin(), offsets.end(), [](int offset) { return offset != 0; });
    packer.count((ownIndexesKept ? ownIndexes : 0U) | (ownPlacesKept ? ownPlaces : 0U));
    packer.number(glyphStep(positions.front().y()));
    if (ownIndexesKept) {
        for (const quint32 glyph : indexes)
            packer.count(glyph);
    }
    if (ownPlacesKept) {
        for (const int offset : offsets)
            packer.number(offset);
    }
}

// Walks the pen as packGlyphs did, with advances from the same table; other advances would shift
// the places that were left out. An empty list means the line was kept without glyphs.
QList<QGlyphRun> unpackGlyphs(Unpacker& unpacker, const QString& characters, const QRawFont& font)
{
    const int count = unpacker.count();
    if (count == 0)
        return {};
    const quint32 kept = unpacker.unsignedNumber();
    const double y = unpacker.number() / glyphSteps;
    QList<quint32> indexes;
    if (kept & ownIndexes) {
        indexes.reserve(count);
        for (int index = 0; index < count; ++index)
            indexes.push_back(static_cast<quint32>(unpacker.count()));
    } else {
        indexes = font.glyphIndexesForString(characters);
    }
    GlyphAdvances& advances = advancesOf(font);
    QList<QPointF> positions;
    positions.reserve(count);
    int pen = 0;
    for (const quint32 glyph : std::as_const(indexes)) {
        // An offset is read only if offsets were written. Pen 1280 and offset -10 give 1270 steps,
        // or 19.84375 dots.
        const int step = pen + ((kept & ownPlaces) ? unpacker.number() : 0);
        positions.push_back(QPointF(step / glyphSteps, y));
        pen = step + advances.of(glyph);
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return {run};
}

void pack(Packer& packer, const TextBox& text, const ReportResources& resources)
{
    const QRawFont font = rawFontOf(resources.fonts.at(static_cast<std::size_t>(text.font)));
    packer.tag(Tag::Text);
    packer.rect(text.box);
    packer.count(static_cast<std::size_t>(text.font));
    packer.count(static_cast<std::size_t>(text.alignment));
    packer.text(text.text);
    packer.count(text.lines.size());
    for (const PlacedLine& line : text.lines) {
        // Relative to the box, which keeps the numbers small; unpackOne adds the corner back.
        packer.point(line.origin - text.box.topLeft());
        packer.count(static_cast<std::size_t>(line.start));
        packer.count(static_cast<std::size_t>(line.length));
        packGlyphs(packer, line, text.lineText(line), font);
    }
}

void pack(Packer& packer, const PictureBox& picture, const ReportResources&)
{
    packer.tag(Tag::Picture);
    packer.rect(picture.box);
    packer.number(picture.picture);
}

void pack(Packer& packer, const LineSegment& line, const ReportResources&)
{
    packer.tag(Tag::Line);
    packer.point(line.from);
    packer.point(line.to);
    packer.number(line.width);
}

void pack(Packer& packer, const RectangleBox& rectangle, const ReportResources&)
{
    packer.tag(Tag::Rectangle);
    packer.rect(rectangle.box);
    packer.number(rectangle.frameWidth);
    packer.colour(rectangle.fill);
}

Primitive unpackOne(Unpacker& unpacker, const ReportResources& resources)
{
    switch (unpacker.tag()) {
    case Tag::Text: {
        TextBox text;
        text.box = unpacker.rect();
        text.font = unpacker.count();
        text.alignment = static_cast<HorizontalAlignment>(unpacker.count());
        text.text = unpacker.text();
        const QRawFont font = rawFontOf(resources.fonts.at(static_cast<std::size_t>(text.font)));
        const int lines = unpacker.count();
        text.lines.reserve(static_cast<std::size_t>(lines));
        for (int index = 0; index < lines; ++index) {
            PlacedLine line;
            line.origin = text.box.topLeft() + unpacker.point();
            line.start = unpacker.count();
            line.length = unpacker.count();
            // The line already has its start and length here, as it had when packed, so that
            // lineText gives the same characters for the glyph lookup.
            line.glyphs = unpackGlyphs(unpacker, text.lineText(line), font);
            text.lines.push_back(std::move(line));
        }
        return text;
    }
    case Tag::Picture: {
        PictureBox picture;
        picture.box = unpacker.rect();
        picture.picture = unpacker.number();
        return picture;
    }
    case Tag::Line: {
        LineSegment line;
        line.from = unpacker.point();
        line.to = unpacker.point();
        line.width = unpacker.number();
        return line;
    }
    case Tag::Rectangle:
        break;
    }
    RectangleBox rectangle;
    rectangle.box = unpacker.rect();
    rectangle.frameWidth = unpacker.number();
    rectangle.fill = unpacker.colour();
    return rectangle;
}

} // namespace

PreparedReport::PreparedReport() = default;

// Defined here, where QFile is a complete type: the header only declares it, and unique_ptr needs
// the whole type to delete the file.
PreparedReport::~PreparedReport() = default;

// Unpacks afresh at each call and keeps nothing. A page without primitives gives empty content; an
// index out of range, negative ones included, throws std::out_of_range from pages_.at.
PageContent PreparedReport::page(int index) const
{
    const QByteArray packed = qUncompress(storedBytes(static_cast<std::size_t>(index)));
    Unpacker unpacker(packed);
    PageContent content;
    while (!unpacker.atEnd())
        content.primitives.push_back(unpackOne(unpacker, resources_));
    return content;
}

std::size_t PreparedReport::memoryBytes() const
{
    std::size_t bytes = pages_.capacity() * sizeof(StoredPage);
    for (std::size_t index = firstInMemory_; index < pages_.size(); ++index)
        bytes += static_cast<std::size_t>(pages_[index].bytes.capacity());
    for (const QImage& picture : resources_.pictures)
        bytes += static_cast<std::size_t>(picture.sizeInBytes());
    return bytes;
}

void PreparedReport::begin(const DocumentInfo& info)
{
    info_ = info;
    resources_ = {};
    pages_.clear();
    pages_.shrink_to_fit();
    firstInMemory_ = 0;
    file_.reset();
    fileFailed_ = false;
}

void PreparedReport::addPage(const PageContent& page, const ReportResources& resources)
{
    // Resources only grow during a report: what is new is at the end.
    const auto appendNew = [](auto& kept, const auto& given) {
        // Copies only the tail: with 2 fonts kept and 3 given, just the third. The given list must
        // begin with those already kept and never be shorter.
        kept.insert(kept.end(), given.begin() + static_cast<std::ptrdiff_t>(kept.size()), given.end());
    };
    // Has to come before packing, which looks fonts up in resources_ by index.
    appendNew(resources_.fonts, resources.fonts);
    appendNew(resources_.pictures, resources.pictures);
    Packer packer;
    for (const Primitive& primitive : page.primitives)
        std::visit([&](const auto& item) { pack(packer, item, resources_); }, primitive);
    // zlib's fastest level: packed pages are so repetitive that it keeps most of what the
    // default level gains, in a fraction of the time.
    QByteArray compressed = qCompress(packer.bytes(), 1);
    compressed.squeeze();
    pages_.push_back(StoredPage{std::move(compressed), 0, 0});
    // Each page added moves at most one out: the 257th sends the first to the file.
    if (pages_.size() - firstInMemory_ > pagesInMemory && !fileFailed_)
        moveOldestToFile();
}

// Pages move strictly in order, so firstInMemory_ alone tells where each one is. A page gives up
// its bytes only after its write has succeeded.
void PreparedReport::moveOldestToFile()
{
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("kpslista-paginas-XXXXXX")));
        // Only the owner may read it (QTemporaryFile makes it so). Its name is removed at
        // once: the open file stays readable here, and nothing is left behind however
        // the program ends.
        if (!file->open()) {
            // A report without the file keeps its pages in memory, as it would fit there.
            fileFailed_ = true;
            return;
        }
        file->setAutoRemove(false);
        QFile::remove(file->fileName());
        file_ = std::move(file);
    }
    StoredPage& oldest = pages_[firstInMemory_];
    // New pages go at the end of the file. The seek is needed before each write because reading a
    // page back moves the position.
    oldest.offset = file_->size();
    oldest.size = oldest.bytes.size();
    if (!file_->seek(oldest.offset) || file_->write(oldest.bytes) != oldest.size) {
        // The page keeps its bytes and firstInMemory_ stays, so it is still read from memory.
        // Pages moved earlier are still read from the file, and no more are moved until begin
        // clears the flag.
        fileFailed_ = true;
        return;
    }
    oldest.bytes = QByteArray();
    ++firstInMemory_;
}

QByteArray PreparedReport::storedBytes(std::size_t index) const
{
    const StoredPage& stored = pages_.at(index);
    if (index >= firstInMemory_)
        return stored.bytes;
    // file_ is set here: firstInMemory_ rises only after a write to it, and begin resets both.
    QByteArray bytes;
    if (file_->seek(stored.offset))
        bytes = file_->read(stored.size);
    // A failed seek leaves the array empty and a short read leaves it too small, so this one
    // comparison catches both before the bytes reach decompression.
    if (bytes.size() != stored.size)
        throw EInOutError(QStringLiteral("No se pudo leer la página %1 del reporte del archivo temporal").arg(index + 1));
    return bytes;
}

} // namespace platform::report
