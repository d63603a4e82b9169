// The reader of report templates on any JSON text, and the reader of item texts on any
// text. Invariants: both refuse only with platform::Exception; an accepted template has a
// page with room inside its margins, no negative margin, height or box, and item texts
// that read back as the same parts once written again.

#include "FuzzSupport.h"

#include "platform/errors/errors.h"
#include "platform/report/TemplateReader.h"

#include <optional>
#include <variant>

namespace {

using namespace platform::report;

// An item text that parseItemText reads as parts.
QString writtenText(const std::vector<TextPart>& parts)
{
    QString text;
    for (const TextPart& part : parts) {
        switch (part.kind) {
        case TextPart::Kind::Literal: text += QString(part.text).replace(u'[', QStringLiteral("[[")); break;
        case TextPart::Kind::Field: text += u'[' + part.dataSet + u'.' + part.field + u']'; break;
        case TextPart::Kind::Variable: text += u'[' + part.text + u']'; break;
        case TextPart::Kind::PageNumber: text += QStringLiteral("[Page]"); break;
        case TextPart::Kind::PrintDate: text += QStringLiteral("[Date]"); break;
        case TextPart::Kind::PrintTime: text += QStringLiteral("[Time]"); break;
        }
    }
    return text;
}

void checkParts(const std::vector<TextPart>& parts)
{
    const QString text = writtenText(parts);
    fuzz::check(parseItemText(text) == parts, "an item text reads as other parts once written again", text);
}

void checkBox(const QRect& box)
{
    fuzz::check(box.width() >= 0 && box.height() >= 0, "a box of negative size was accepted");
}

void checkBand(const Band& band)
{
    fuzz::check(band.height >= 0, "a band of negative height was accepted");
    for (const Item& item : band.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            checkBox(text->box);
            checkParts(text->parts);
            fuzz::check(text->font.pointSizeTenths > 0, "a font without size was accepted");
        } else if (const auto* picture = std::get_if<PictureItem>(&item)) {
            checkBox(picture->box);
        } else if (const auto* rectangle = std::get_if<RectangleItem>(&item)) {
            checkBox(rectangle->box);
        }
    }
    for (const Band& child : band.children)
        checkBand(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        checkParts(parseItemText(fuzz::text(data, size)));
    } catch (const platform::Exception&) {
    }

    ReportTemplate read;
    try {
        read = templateFromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const platform::Exception&) {
        return 0;
    }
    const QMargins& margins = read.page.margins;
    fuzz::check(read.page.paperWidth > 0 && read.page.paperHeight > 0, "a page without sides was accepted");
    fuzz::check(read.page.leavesRoom(), "margins that leave no room were accepted");
    fuzz::check(margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0,
                "a negative margin was accepted");
    for (const std::optional<Band>* band : {&read.pageHeader, &read.columnHeader, &read.master, &read.detail, &read.pageFooter}) {
        if (band->has_value())
            checkBand(**band);
    }
    return 0;
}
