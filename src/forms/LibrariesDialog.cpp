// The suite's unit UDlgDependInfo (TDlgDependInfo): the linked-libraries dialog.
#include "forms/LibrariesDialog.h"

#include "controls/StripedGrid.h"
#include "data/SDataSource.h"
#include "forms/DialogGrid.h"
#include "platform/app/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QFileInfo>
#include <QShowEvent>

#include <optional>

namespace {

using platform::FieldType;
using platform::Variant;

// One grid row, already in display text. The folder is the path without the file name.
struct LibraryRow {
    QString name;
    QString folder;
    QString version;
    QString written;
};

// Loading a library the module already holds only counts one more holder, and releasing
// it counts that one off again: what the module holds stays loaded.
std::optional<LibraryRow> describe(const QString& windowsName)
{
    platform::SuiteLibrary library(windowsName);
    if (!library.load())
        return std::nullopt;
    // The canonical path resolves symbolic links, so folder and date belong to the real file,
    // while the name shown stays the one asked for. It is empty when the file does not exist, and
    // such a library gets no row.
    const QFileInfo file(QFileInfo(library.fileName()).canonicalFilePath());
    if (file.path().isEmpty() || !file.exists())
        return std::nullopt;
    // The symbol's address is valid only while the library is loaded; the local library object
    // lives until the returned row has been built.
    const auto version = reinterpret_cast<platform::FileVersionFunction>(library.symbol(platform::kFileVersionSymbol));
    return LibraryRow{windowsName, file.path(), platform::libraryFileVersion(version),
                      platform::dateTimeToStr(platform::fromQDateTime(file.lastModified()))};
}

} // namespace

QStringList TDlgDependInfo::suiteLibraries()
{
    // Empty entries are dropped, so "a,,b" gives two names. Blanks around a name are kept.
    return QString::fromLatin1(KPSLISTA_SUITE_LIBRARIES).split(u',', Qt::SkipEmptyParts);
}

TDlgDependInfo::TDlgDependInfo(QWidget* owner, QStringList libraries)
    : QDialog(owner, Qt::Tool), libraries_(std::move(libraries))
{
    setObjectName(QStringLiteral("DlgDependInfo"));
    setWindowTitle(QStringLiteral("Librerías Vinculadas"));
    setSizeGripEnabled(true);
    setMinimumSize(629, 194);
    resize(629, 194);

    cdsMain = new platform::ClientDataSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    cdsMain->addField(QStringLiteral("LIB_NOMB"), FieldType::String, 255).setDisplayLabel(QStringLiteral("Nombre"));
    cdsMain->addField(QStringLiteral("LIB_FILE"), FieldType::String, 1024).setDisplayLabel(QStringLiteral("Ruta"));
    cdsMain->addField(QStringLiteral("LIB_VERS"), FieldType::String, 80).setDisplayLabel(QStringLiteral("Versión"));
    cdsMain->addField(QStringLiteral("LIB_FECH"), FieldType::String, 30).setDisplayLabel(QStringLiteral("Fecha"));
    // Creates the data set empty, so the grid has its fields from the start; the rows are added
    // when the dialog is shown.
    cdsMain->createDataSet();
    dtsMain = new SDataSource(this);
    dtsMain->setObjectName(QStringLiteral("dtsMain"));
    dtsMain->setDataSet(cdsMain);

    DbgMain = addListGrid(*this, "DbgMain", dtsMain);
}

void TDlgDependInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program fills the list; one that comes from the window system,
    // such as a restore, keeps the rows and the position.
    if (event->spontaneous())
        return;
    centreOnOwner(*this);
    // What went wrong is reported; the dialog shows the rows it could list.
    platform::Application::instance().guarded([this] { listLibraries(); });
    setColumnWidths(*DbgMain, {140, 205, 78, 147});
}

void TDlgDependInfo::listLibraries()
{
    // Starting again from an empty data set keeps a second showing from listing each library
    // twice. Read-only has to be lifted first, because the previous run left it set.
    cdsMain->close();
    cdsMain->setReadOnly(false);
    cdsMain->createDataSet();
    for (const QString& name : libraries_) {
        const std::optional<LibraryRow> row = describe(name);
        // A library that cannot be loaded or located is left out without a message, and the walk
        // goes on with the next.
        if (!row)
            continue;
        cdsMain->append();
        cdsMain->fieldByName(QStringLiteral("LIB_NOMB")).setValue(Variant(row->name));
        cdsMain->fieldByName(QStringLiteral("LIB_FILE")).setValue(Variant(row->folder));
        cdsMain->fieldByName(QStringLiteral("LIB_VERS")).setValue(Variant(row->version));
        cdsMain->fieldByName(QStringLiteral("LIB_FECH")).setValue(Variant(row->written));
        // Each row is posted before the next library is examined, so an error further on leaves
        // the earlier rows in the list.
        cdsMain->post();
    }
    cdsMain->setReadOnly(true);
    // Appending leaves the cursor on the last row; this puts the selection back at the top.
    cdsMain->first();
}
