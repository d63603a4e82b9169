/*
 * Turns a font that Qt shaped with into a cairo font face for the PDF. PdfFonts::faceOf is the
 * entry: it looks in its cache first, and for a new font lets matchingFile search fontconfig's
 * candidates, opens them with FreeType and wraps the match for cairo. Face::advance then measures
 * glyphs from that same face as they are asked for. Cached faces live until the PdfFonts is
 * destroyed, while the FreeType library behind them stays for the whole process.
 */
#include "platform/report/PdfFonts.h"

#include "platform/errors/errors.h"

#include <QByteArray>
#include <QFont>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <memory>
#include <optional>

namespace platform::report {
namespace {

// A glyph's advance is asked at this size and divided back: large enough that cairo's
// rounding of extents is far below a hair.
constexpr double advanceProbeSize = 1000;

// Created at the first call and not released, because cairo may hold a face longer than PdfFonts
// does and FT_Done_Face needs its library alive.
FT_Library freeType()
{
    static FT_Library library = [] {
        FT_Library created = nullptr;
        FT_Init_FreeType(&created);
        return created;
    }();
    return library;
}

QByteArray sfntTable(FT_Face face, FT_ULong tag)
{
    // Asked with no buffer and length 0, FreeType only reports the table's size; the second call
    // fills the buffer. A face without the table gives an empty array.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0)
        return {};
    QByteArray table(static_cast<qsizetype>(length), '\0');
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return {};
    return table;
}

void releaseFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// The FreeType face of the file fontconfig offers for the font whose `head` table is the
// font's own; nullopt when none is.
std::optional<FT_Face> matchingFile(const QRawFont& font)
{
    const QByteArray head = font.fontTable("head");
    if (head.isEmpty())
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.familyName().toUtf8().constData()));
    // Qt counts weights on the OpenType scale and fontconfig on its own: 400 becomes 80.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight()));
    FcPatternAddInteger(pattern, FC_SLANT, font.style() == QFont::StyleNormal ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps the list untrimmed; trimming would drop fonts whose characters earlier ones
    // already cover, and the wanted file could be among them.
    FcFontSet* candidates = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::optional<FT_Face> found;
    for (int index = 0; candidates && index < candidates->nfont && !found; ++index) {
        FcChar8* file = nullptr;
        int faceIndex = 0;
        if (FcPatternGetString(candidates->fonts[index], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // Tells the faces of a collection file apart; without the property the index stays 0.
        FcPatternGetInteger(candidates->fonts[index], FC_INDEX, 0, &faceIndex);
        FT_Face face = nullptr;
        if (FT_New_Face(freeType(), reinterpret_cast<const char*>(file), faceIndex, &face) != 0)
            continue;
        // `head` holds a checksum adjustment computed over the whole font, so it tells apart
        // versions of a font that share family, weight and style.
        if (sfntTable(face, TTAG_head) == head)
            found = face;
        else
            FT_Done_Face(face);
    }
    // The file names read in the loop belong to this set, so it goes only after the loop.
    if (candidates)
        FcFontSetDestroy(candidates);
    return found;
}

} // namespace

// Measured once per glyph. An extent of 556 at the probe size is kept as 0.556, which PdfPainter
// multiplies by its font size: 11.12 at size 20.
double PdfFonts::Face::advance(quint32 glyph)
{
    auto found = advances.constFind(glyph);
    if (found != advances.cend())
        return *found;
    cairo_glyph_t probe{glyph, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(unitFont, &probe, 1, &extents);
    return *advances.insert(glyph, extents.x_advance / advanceProbeSize);
}

PdfFonts::~PdfFonts()
{
    for (Face* face : std::as_const(faces_)) {
        cairo_scaled_font_destroy(face->unitFont);
        cairo_font_face_destroy(face->face);
        delete face;
    }
}

PdfFonts::Face& PdfFonts::faceOf(const QRawFont& font)
{
    // The size is left out because one file serves all sizes; PdfPainter tracks the size itself.
    const QString key = QStringLiteral("%1|%2|%3").arg(font.familyName()).arg(font.weight()).arg(font.style());
    if (Face* known = faces_.value(key))
        return *known;
    const std::optional<FT_Face> file = matchingFile(font);
    if (!file)
        throw EInOutError(QStringLiteral("No se encontró el archivo de la fuente \"%1\"").arg(font.familyName()));
    auto face = std::make_unique<Face>();
    face->face = cairo_ft_font_face_create_for_ft_face(*file, 0);
    // The cairo face owns the FreeType face from here on.
    static cairo_user_data_key_t ownerKey;
    cairo_font_face_set_user_data(face->face, &ownerKey, *file, releaseFace);
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, advanceProbeSize, advanceProbeSize);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // The same hinting settings as PdfFile::begin gives the page, so that advances measured here
    // agree with the pen in the file.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    face->unitFont = cairo_scaled_font_create(face->face, &size, &identity, options);
    cairo_font_options_destroy(options);
    // The hash holds pointers, so a Face stays at its address when the hash grows; PdfPainter
    // keeps that address between runs and compares it.
    return **faces_.insert(key, face.release());
}

} // namespace platform::report
