#pragma once
// The font files behind the glyph runs of the text engine, for a PDF written with cairo.
// Qt's glyph indexes are those of the font file fontconfig gave it: the file is looked up
// through fontconfig and taken only when its `head` table is the one of the font Qt
// shaped with, so that every glyph index names the same glyph in the embedded subset.

#include <QHash>
#include <QRawFont>

#include <cairo.h>

namespace platform::report {

class PdfFonts {
public:
    PdfFonts() = default;
    ~PdfFonts();
    PdfFonts(const PdfFonts&) = delete;
    PdfFonts& operator=(const PdfFonts&) = delete;

    struct Face {
        cairo_font_face_t* face = nullptr;
        // What a glyph moves the pen by at a font size of 1, unhinted.
        QHash<quint32, double> advances;
        cairo_scaled_font_t* unitFont = nullptr;
        double advance(quint32 glyph);
    };

    // Raises EInOutError when no font file is the font.
    Face& faceOf(const QRawFont& font);

private:
    QHash<QString, Face*> faces_;
};

} // namespace platform::report
