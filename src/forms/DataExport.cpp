// Writing rows to a text or an XML file.

#include "forms/DataExport.h"

#include "platform/dataset/ClientDataSet.h"
#include "session/Session.h"
#include "platform/app/Dialogs.h"
#include "platform/errors/errors.h"
#include "platform/format/CodePage.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <QStringList>

#include <optional>
#include <vector>

namespace {

// The hourglass for the length of an export, whatever way it ends.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The dataset's display and current row as they were, whatever way the export ends.
class KeptPosition {
public:
    explicit KeptPosition(platform::ClientDataSet& dataSet) : dataSet_(dataSet), bookmark_(dataSet.bookmark())
    {
        dataSet_.disableControls();
    }
    ~KeptPosition()
    {
        try {
            if (dataSet_.bookmarkValid(bookmark_))
                dataSet_.gotoBookmark(bookmark_);
        } catch (const platform::Exception&) {
            // The row could not be read again; the export's own outcome is what the user
            // hears, and a destructor may not raise.
        }
        dataSet_.enableControls();
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

private:
    platform::ClientDataSet& dataSet_;
    platform::Bookmark bookmark_;
};

// A value as a spreadsheet reads it from tab-separated text: as it is, unless it holds a
// tab, a line break or a double quote, which would split or shift the columns; then in
// double quotes, with its own quotes doubled.
QString textCell(const QString& value)
{
    if (!value.contains(u'\t') && !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(u'"'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The rows as text, and where the first character the suite's code page cannot hold is.
struct ExportedText {
    QString text;
    int row = 0; // 1 for the first; 0 when every character fits
    QString field;
    QString character;
};

ExportedText textOf(platform::ClientDataSet& dataSet)
{
    ExportedText exported;
    const KeptPosition kept(dataSet);
    std::vector<platform::Field*> fields;
    for (platform::Field* field : dataSet.fields()) {
        if (DataExport::exportable(*field))
            fields.push_back(field);
    }
    int row = 0;
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        ++row;
        QStringList cells;
        for (const platform::Field* field : fields) {
            const QString value = field->displayText();
            if (const qsizetype at = platform::firstOutsideWindows1252(value); at >= 0 && exported.row == 0) {
                exported.row = row;
                exported.field = field->displayLabel();
                exported.character = value.mid(at, value.at(at).isHighSurrogate() ? 2 : 1);
            }
            cells.append(textCell(value));
        }
        exported.text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return exported;
}

// The suite's code page, which its readers expect; a value it cannot hold is not dropped
// without a word: the user is told where it is and may keep the file in UTF-8 instead,
// with the byte-order mark that tells a spreadsheet so. Nothing when the user declines.
std::optional<QByteArray> encoded(const ExportedText& exported)
{
    if (exported.row == 0)
        return platform::toWindows1252(exported.text);
    const QString question =
        QStringLiteral("La fila %1, campo %2, tiene el carácter «%3», que la página de códigos Windows-1252 no "
                       "admite.\r¿Guardar el archivo en UTF-8, que conserva todos los caracteres?")
            .arg(exported.row)
            .arg(exported.field, exported.character);
    if (platform::Dialogs::messageDlg(question, platform::DialogIcon::Question,
                                      platform::DialogButton::Yes | platform::DialogButton::No)
        != platform::ModalResult::Yes)
        return std::nullopt;
    return QByteArrayLiteral("\xEF\xBB\xBF") + exported.text.toUtf8();
}

// Replaces the file whole: until the commit the previous one stays as it was.
void writeWhole(const QString& fileName, const QByteArray& contents)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw platform::EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(fileName, file.errorString()));
}

} // namespace

bool DataExport::exportable(const platform::Field& field)
{
    if (field.isCalculated())
        return false;
    if (gBoAuditoria)
        return true;
    const QString name = field.fieldName().toUpper();
    return name != QStringLiteral("ACT_USUA") && name != QStringLiteral("ACT_HORA") && name != QStringLiteral("ACT_ESTA");
}

void DataExport::write(Kind kind, const QString& file) const
{
    if (rows_ == nullptr || !rows_->active())
        throw platform::EDatabaseError(QStringLiteral("No hay datos abiertos para exportar."));
    if (kind == Kind::Xml) {
        const BusyCursor busy;
        writeWhole(file, rows_->saveToXml(true));
        return;
    }
    const ExportedText exported = [&] {
        const BusyCursor busy;
        return textOf(*rows_);
    }();
    if (const std::optional<QByteArray> contents = encoded(exported)) {
        const BusyCursor busy;
        writeWhole(file, *contents);
    }
}

std::optional<QString> DataExport::askFile(Kind kind)
{
    platform::FileDialogRequest request;
    request.title = QStringLiteral("VarseL - Exportar ");
    request.filter = kind == Kind::Xml ? QStringLiteral("Archivos XML|*.xml") : QStringLiteral("Texto|*.txt");
    request.defaultExtension = kind == Kind::Xml ? QStringLiteral("xml") : QStringLiteral("txt");
    return platform::Dialogs::saveFileName(request);
}
