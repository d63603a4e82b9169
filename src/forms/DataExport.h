#pragma once
// The menu "Exportar Datos" of a process form: its rows to a file the user names in the
// save dialog "VarseL - Exportar ". Text: one line per row, the exportable fields' display
// texts in field order separated by tabs, each line ended by CR LF, in the suite's code
// page (Windows-1252) without a byte-order mark (an empty dataset gives an empty file); a
// value holding a tab, a line break or a double quote is quoted as a spreadsheet reads it;
// a value the code page cannot hold is named to the user by row and field, who may keep the
// file in UTF-8 instead or write nothing. XML: the dataset's data packet, every field and
// the change log. The file is replaced whole or not at all; the current row, the display
// and the cursor are restored either way.

#include <QString>

#include <optional>

namespace platform {
class ClientDataSet;
class Field;
}

class DataExport {
public:
    enum class Kind { Text = 1, Xml = 2 };

    // rows: the dataset to write; none, or a closed one, is refused when writing.
    explicit DataExport(platform::ClientDataSet* rows) : rows_(rows) {}

    void write(Kind kind, const QString& file) const;

    // Calculated and look-up fields never go into the text; the audit columns only for an
    // auditor; hidden fields as visible ones.
    static bool exportable(const platform::Field& field);
    // The save dialog of the kind; nothing when the user cancelled it.
    static std::optional<QString> askFile(Kind kind);

private:
    platform::ClientDataSet* rows_;
};
