#pragma once
// The suite's unit ScExcelExport (TscExcelExport).
// The data module's Excel exporter (scExcelExport1): it writes the listed fields of every
// row of a dataset to a workbook of one sheet and shows the workbook in the desktop's
// spreadsheet program; where the desktop has none, or its program fails, it saves the
// workbook in a file the user names. A shown workbook is kept first in the user's
// documents (platform::shell::keptFilesFolder), under the report's name and the time, and
// the status bar says where: nothing the user asked for is lost when the spreadsheet
// program fails after it took the file.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {
class ClientDataSet;
class Field;
}

// What the Excel installed for the current user can hold. The newest of the per-user
// Office version keys decides; without any, the newest Excel is assumed.
struct ExcelLimits {
    int version = 99;
    int maximumRows = 0;
    int maximumColumns = 0;
};
ExcelLimits installedExcelLimits();

class TscExcelExport : public QObject {
    Q_OBJECT
public:
    explicit TscExcelExport(QObject* AOwner = nullptr);
    ~TscExcelExport() override;

    platform::ClientDataSet* Dataset() const;
    void SetDataset(platform::ClientDataSet* dataset);
    // The names of the fields to export, in column order.
    QStringList& FieldNames() { return FFieldNames; }
    const QStringList& FieldNames() const { return FFieldNames; }
    // The workbook's document properties.
    QString Title;
    QString Company;

    // The sheet takes the name "VarseL - " + the dataset's object name. Refusals (no
    // dataset, no fields, no rows, a binary field) are raised as they are; any later
    // error is raised as "Se produjo un error durante la exportación: " + its message.
    // The dataset's controls are enabled again and the busy window closed in every case.
    void ExportDataset();

private:
    std::vector<platform::Field*> exportedFields() const;
    void writeWorkbook(const std::vector<platform::Field*>& fields, const QString& fileName) const;
    QString sheetName() const;

    QPointer<platform::ClientDataSet> FDataset;
    QStringList FFieldNames;
};
