#pragma once
// The selection form as the report data module sees it: the module reads the chosen
// report and period through this, and never the form itself.

#include <QString>

// What the data module reads from the selection form: the report kind index
// (gInRGrInde), the period as last stored (gDtFecInic, gDtFecFina; date-times as days
// since 1899-12-30), its text (gStPerRepo) and the user code. The form implements it and
// hands itself to setReportSelection.
class ReportSelection {
public:
    virtual ~ReportSelection() = default;
    virtual int reportKindIndex() const = 0;
    virtual double periodStart() const = 0;
    virtual double periodEnd() const = 0;
    virtual QString periodText() const = 0;
    virtual QString CodUsua() const = 0;
};
