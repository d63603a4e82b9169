#include "batch/DatabaseSuiteRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DatabaseSuiteRoot::DatabaseSuiteRoot(const QString& databaseFile)
{
    const QDir root(folder_.path());
    // A link, not a copy: the database may be large, and it is the named file that serves.
    if (!folder_.isValid() || !root.mkpath(QStringLiteral("Datos"))
        || !QFile::link(QFileInfo(databaseFile).absoluteFilePath(), root.filePath(QStringLiteral("Datos/varsel.db")))) {
        errorText_ = QStringLiteral("No se pudo preparar la raíz de la suite para la base de datos %1.").arg(databaseFile);
        return;
    }
    qputenv("VARSEL_ROOT", QFile::encodeName(folder_.path()));
}
