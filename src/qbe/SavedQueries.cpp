/*
 * Keeps each saved query as one INI file in the folder of its owner's class, and lists, loads,
 * saves, renames and deletes those files. The methods that touch a query's file get its path from
 * filePath, which checks the name before it resolves the path, so a refused name raises before any
 * file is opened. The object's only state is the class name; each save or load opens the file
 * anew. The save methods do not call createFolder, so a caller storing a new query runs it first.
 */
#include "qbe/SavedQueries.h"

#include "platform/errors/errors.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/SuitePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qbe {

namespace {

const QString criteriaSection = QStringLiteral("SQL");
const QString orderingSection = QStringLiteral("ORDER");
const QString extension = QStringLiteral(".kqb");

// A criterion typed on several lines is kept on one: each run of line breaks is one blank.
QString onOneLine(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    return QString(text).replace(lineBreaks, QStringLiteral(" "));
}

bool holdsLineBreaks(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// Turns a refused write into an exception, so a caller's loop stops at the first key that fails.
void write(platform::IniFile& file, const QString& section, const QString& key, const QString& value)
{
    if (!file.writeString(section, key, value))
        throw platform::EInOutError(QStringLiteral("No se pudo escribir la consulta en ") + file.filePath());
}

void checkName(const QString& name)
{
    static const QRegularExpression notInAName(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    if (name.trimmed().isEmpty())
        throw platform::EInOutError(QStringLiteral("El nombre de la consulta no puede quedar en blanco"));
    // Two dots in a row are refused wherever they stand, so "a..b" fails too, while the single dot
    // of "v1.2" passes.
    if (name.contains(notInAName) || name.contains(QStringLiteral("..")))
        throw platform::EInOutError(QStringLiteral("El nombre de la consulta \"") + name
                                    + QStringLiteral("\" no es válido: no puede llevar \"..\" ni los caracteres "
                                                     "\\ / : * ? \" < > |"));
}

} // namespace

SavedQueries::SavedQueries(QString ownerClass)
    : ownerClass_(std::move(ownerClass))
{
}

QString SavedQueries::folderSuitePath() const
{
    return QStringLiteral("c:\\Varsel\\Consultas\\") + ownerClass_;
}

// Joins the name as given, without checking it; that is left to filePath.
QString SavedQueries::fileSuitePath(const QString& name) const
{
    return folderSuitePath() + u'\\' + name + extension;
}

QString SavedQueries::filePath(const QString& name) const
{
    checkName(name);
    return platform::resolveSuitePath(fileSuitePath(name));
}

QStringList SavedQueries::names() const
{
    // The suite's listing counted its files with 8 bits and so lost every file past the
    // 255th; here every file is listed.
    const QDir folder(platform::resolveSuitePath(folderSuitePath()));
    if (!folder.exists())
        return {};
    QStringList names;
    for (const QString& fileName :
         folder.entryList({QStringLiteral("*") + extension}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        names << fileName.chopped(extension.size());
    return names;
}

QString SavedQueries::newName(int number) const
{
    // The name is only tested, not reserved: no file is made here. Starting at 3 with SQL003 and
    // SQL004 on disk, the result is SQL005.
    for (;; ++number) {
        const QString name = QStringLiteral("SQL") + QString::number(number).rightJustified(3, u'0');
        if (!QFileInfo::exists(filePath(name)))
            return name;
    }
}

void SavedQueries::createFolder() const
{
    if (!platform::makeSuiteFolder(folderSuitePath()))
        throw platform::EInOutError(QStringLiteral("No se pudo crear la carpeta ")
                                    + platform::resolveSuitePath(folderSuitePath()));
}

void SavedQueries::saveCriteria(const QString& name, const std::vector<TArCampos>& rows) const
{
    platform::IniFile file(filePath(name));
    for (const TArCampos& row : rows) {
        // Trimming comes first, so line breaks at the ends vanish and only inner ones turn into a
        // blank.
        const QString criterion = onOneLine(row.lStValoCampo.trimmed());
        if (!criterion.isEmpty())
            write(file, criteriaSection, row.lStNombCampo, criterion);
    }
    // A query with nothing to keep is still a query of the list.
    QFile touched(file.filePath());
    // The existence test must come first: opening with WriteOnly truncates, and would empty a file
    // that already holds criteria.
    if (!touched.exists() && !touched.open(QIODevice::WriteOnly))
        throw platform::EInOutError(touched.errorString());
}

void SavedQueries::saveOrdering(const QString& name, const QStringList& ordering) const
{
    platform::IniFile file(filePath(name));
    for (qsizetype position = 0; position < ordering.size(); ++position)
        write(file, orderingSection, QString::number(position), ordering.at(position));
}

LoadedQuery SavedQueries::load(const QString& name, const std::vector<TArCampos>& rows,
                               const QString& datePlaceholder, const QString& dateFormat) const
{
    platform::IniFile file(filePath(name));
    LoadedQuery query;
    for (const TArCampos& row : rows) {
        const QString& column = row.lStNombCampo;
        QString value = file.readString(criteriaSection, column, QString());
        // Saved under another date format, the placeholder would keep its old letters.
        if (row.lStTipoCampo == u"D" && holdsDateFormatLetters(value, dateFormat)
            && value.trimmed() != datePlaceholder.trimmed()) {
            // The placeholder is stored as well as returned, so the next load under the same
            // format finds it equal and writes nothing.
            value = datePlaceholder.trimmed();
            write(file, criteriaSection, column, value);
        }
        if (holdsLineBreaks(value)) {
            value = onOneLine(value);
            write(file, criteriaSection, column, value);
        }
        // Appended even when empty, so that criteria[i] stays the criterion of rows[i].
        query.criteria << value;
    }
    query.ordering = file.sectionValues(orderingSection);
    return query;
}

bool SavedQueries::remove(const QString& name) const
{
    return QFile::remove(filePath(name));
}

void SavedQueries::rename(const QString& oldName, const QString& newName) const
{
    const QString target = newName.trimmed();
    // The comparison is case-sensitive, so a change from "ventas" to "Ventas" goes on to the
    // rename below.
    if (target == oldName)
        return;
    const QString source = filePath(oldName);
    // Names differ only in case on the suite's file system: another file spelled so is
    // in the way, the query's own file merely changes its spelling.
    const QString existing = filePath(target);
    const bool sameFile = QFileInfo(existing) == QFileInfo(source);
    // For the query's own file the path is built from the source's folder and the new spelling, so
    // the rename asks for exactly "Ventas.kqb". Otherwise the resolved path is used, and
    // QFile::rename fails rather than overwrite a file already there.
    const QString destination =
        sameFile ? QFileInfo(source).absolutePath() + u'/' + target + extension : existing;
    QFile file(source);
    if (!file.rename(destination))
        throw platform::EInOutError(file.errorString());
}

} // namespace qbe
