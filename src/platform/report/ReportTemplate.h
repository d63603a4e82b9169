#pragma once
// A banded report template as data: the page, the bands in printing order and the items
// each band prints. Templates are written as JSON files embedded in the module (see
// TemplateReader.h for the file format) and never change while a report is prepared.
//
// Every length is an integer count of hundredths of a millimetre, measured from the
// top-left corner of the item's band (items) or of the paper (margins).

#include "platform/report/ValueFormat.h"

#include <QColor>
#include <QHashFunctions>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace platform::report {

constexpr int unitsPerMillimetre = 100;
constexpr int unitsPerInch = 2540;

enum class Orientation { Portrait, Landscape };

struct PageSetup {
    // The sheet as it lies in the tray, whatever the orientation.
    int paperWidth = 21590;
    int paperHeight = 27940;
    Orientation orientation = Orientation::Portrait;
    QMargins margins{1000, 1000, 1000, 1000};

    // The page as it is read: landscape swaps the sides.
    int pageWidth() const { return orientation == Orientation::Landscape ? paperHeight : paperWidth; }
    int pageHeight() const { return orientation == Orientation::Landscape ? paperWidth : paperHeight; }
    // Whether anything fits between the margins.
    bool leavesRoom() const
    {
        return margins.left() + margins.right() < pageWidth() && margins.top() + margins.bottom() < pageHeight();
    }
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

struct FontStyle {
    QString family = QStringLiteral("Arial");
    // Tenths of a point, so that 6.5 pt stays exact.
    int pointSizeTenths = 100;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
    friend size_t qHash(const FontStyle& font, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, font.family, font.pointSizeTenths, font.bold, font.italic);
    }
};

// One piece of an item's text. The pieces are joined in order.
struct TextPart {
    enum class Kind {
        Literal,    // text: printed as it stands
        Field,      // dataSet.field: the displayed text of the field in the dataset's current row
        Variable,   // text: a name the program answers
        PageNumber, // the number of the page being printed, from 1
        PrintDate,  // the date the report was prepared, in the short date format
        PrintTime,  // the time the report was prepared, in the long time format
    };
    Kind kind = Kind::Literal;
    QString text;
    QString dataSet;
    QString field;
    friend bool operator==(const TextPart&, const TextPart&) = default;
};

enum class HorizontalAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Center, Bottom };

// How an item's height follows what it prints. Items grow only inside a band that stretches.
enum class Growth {
    None,     // the design height; wrapped lines beyond it are not printed
    WithText, // tall enough for every wrapped line of its text
    WithBand, // as much taller as its band became (a row's background, a vertical rule)
};

struct TextItem {
    QRect box;
    std::vector<TextPart> parts;
    FontStyle font;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;
    bool wordWrap = true;
    Growth growth = Growth::None;
    // Applied to every number the text shows; other values print their own text.
    std::optional<ValueFormat> format;
};

// A picture read from a blob field; an empty or unreadable blob prints an empty box.
struct PictureItem {
    QRect box;
    QString dataSet;
    QString field;
};

struct LineItem {
    QPoint from;
    QPoint to;
    int width = 26;
    Growth growth = Growth::None;
};

struct RectangleItem {
    QRect box;
    // 0: no frame.
    int frameWidth = 0;
    // Invalid: not filled.
    QColor fill;
    Growth growth = Growth::None;
};

using Item = std::variant<TextItem, PictureItem, LineItem, RectangleItem>;

struct Band {
    int height = 0;
    // Whether the band grows to fit items that grow with their text.
    bool stretches = false;
    // The dataset the band walks (detail) or belongs to (master); informative elsewhere.
    QString dataSet;
    // Painted in this order: later items lie on top of earlier ones.
    std::vector<Item> items;
    // Printed right after the band, in order, each as a band of its own.
    std::vector<Band> children;
};

// Bands print in this order: page header (top of every page), column header (under the
// page header on every page), master (once, before the rows), detail (once per row of
// its dataset, each followed by its child bands), page footer (bottom of every page).
struct ReportTemplate {
    QString name;
    PageSetup page;
    // The variables the program is expected to answer, as the template declares them.
    QStringList variables;
    std::optional<Band> pageHeader;
    std::optional<Band> columnHeader;
    std::optional<Band> master;
    std::optional<Band> detail;
    std::optional<Band> pageFooter;
};

} // namespace platform::report
