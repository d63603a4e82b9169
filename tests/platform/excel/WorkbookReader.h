#pragma once
// Reads back what a person opening a written workbook would see in its first sheet: the
// cells with their types, values and number formats. A workbook is a zip of XML files,
// each read with `unzip -p`.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace test_support {

struct WorkbookCell {
    enum class Type { Blank, Number, Text, Boolean };
    QString reference; // "B7"
    int row = 0;       // 1-based, as Excel shows it
    Type type = Type::Blank;
    QString text;      // the text of a text cell
    double number = 0; // the value of a number or Boolean cell
    QString formatCode; // Excel's notation; empty for General
    bool bold = false;
};

class WorkbookReader {
public:
    explicit WorkbookReader(QString fileName);

    // One XML part of the zip, empty when there is no such part.
    QByteArray part(const QString& name) const;
    QStringList sheetNames() const;

    // The cells of the first sheet in file order, without holding them all.
    void forEachCell(const std::function<void(const WorkbookCell&)>& visit) const;
    // The same, by reference; for small workbooks.
    std::map<QString, WorkbookCell> cells() const;
    // The texts of one row (1-based), in column order.
    QStringList rowTexts(int row) const;

private:
    struct Style {
        QString formatCode;
        bool bold = false;
    };
    std::vector<Style> readStyles() const;
    QStringList readSharedStrings() const;

    QString fileName_;
};

} // namespace test_support
