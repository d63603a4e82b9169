#pragma once
// Reads a report template from its JSON file. Lengths are millimetres (decimals allowed);
// every key is optional unless marked, and an unknown key is an error, so that a typing
// mistake in a template cannot go unnoticed.
//
//   {
//     "name": "Listado",                          shown in the preview, PDF title
//     "page": { "paper": [215.9, 355.6],          the sheet, shorter side first
//               "orientation": "landscape",       or "portrait"
//               "margins": [10, 10, 10, 10] },    left, top, right, bottom; or one number
//     "font": { "family": "Arial", "size": 10 },  the default of every text item
//     "variables": ["gStTitu"],                   the names the program answers
//     "pageHeader": BAND, "columnHeader": BAND, "master": BAND,
//     "detail": BAND, "pageFooter": BAND
//   }
//
//   BAND: { "height": 8 (required), "stretches": true, "dataSet": "LisPlanta",
//           "items": [ITEM...], "children": [BAND...] }
//
//   ITEM, one of:
//     { "text": "Usuario: [gStUsuario]", "box": [left, top, width, height],
//       "font": { "size": 6, "bold": true, "italic": false, "family": "Arial" },
//       "align": "left" | "center" | "right", "verticalAlign": "top" | "center" | "bottom",
//       "wordWrap": true, "growth": "none" | "text" | "band", "format": "%2.0n" }
//     { "picture": "GnEmpre.BMP_REPO", "box": [...] }
//     { "line": [x1, y1, x2, y2], "width": 0.26, "growth": ... }
//     { "rectangle": [left, top, width, height], "frame": true or a width, "fill": "silver",
//       "growth": ... }
//
// Item texts join literal text and bracketed values: [DataSet.FIELD] is a field,
// [Page] the page number, [Date] and [Time] the moment of printing, any other [name] a
// variable the program answers; "[[" prints "[". A line break ("\n") starts a new line.
// Colours are names or "#rrggbb".

#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform::report {

// Raise platform::Exception with the place of the fault in the message.
ReportTemplate templateFromJson(const QByteArray& json);
// Also reads templates embedded as Qt resources (":/...").
ReportTemplate templateFromFile(const QString& fileName);

std::vector<TextPart> parseItemText(const QString& text);

} // namespace platform::report
