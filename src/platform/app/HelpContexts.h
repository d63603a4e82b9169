#pragma once
// The pages of the module's manual that F1 opens: each number is an anchor of the manual
// (<a name="N">), and a control carries the number of the page that explains it in its
// "HelpContext" property; a control without one takes that of its nearest parent.

#include <QWidget>

namespace platform {

enum class HelpContext {
    Start = 1,           // the report form as a whole
    Reports = 10,        // the four reports
    Period = 20,         // the range of dates
    Subtitle = 25,       // the report's subtitle
    Selection = 30,      // the selection button and the grid it fills
    ExcelExport = 40,    // "Generar Reportes"
    Preview = 50,        // Accept: preview, print, PDF
    Notes = 60,          // the notes button and the notes window
    Grid = 70,           // the selected rows
    QueryByExample = 100,
    Criteria = 110,
    FieldSearch = 120,
    Operators = 130,
    Ordering = 140,
    SavedQueries = 150,
    AdditionalFilters = 160,
    Alerts = 210,
    Attachments = 220,
    NoteMail = 230,
    NotePrinting = 240,
};

inline void setHelpContext(QWidget* control, HelpContext context)
{
    control->setProperty("HelpContext", static_cast<int>(context));
}

} // namespace platform
