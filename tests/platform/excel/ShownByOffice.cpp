/*
 * Has LibreOffice convert a workbook to text and returns its cells as displayed, by row, so that
 * format codes can be judged by their effect. An empty result means that the program is absent or
 * a step failed, as well as that nothing was shown.
 */
#include "platform/excel/ShownByOffice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace test_support {

// The search path wins over the fixed location; an empty string means neither has an executable.
QString officeProgram()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name)); !found.isEmpty())
            return found;
    }
    const QString installed = QStringLiteral("/usr/lib/libreoffice/program/soffice");
    return QFileInfo(installed).isExecutable() ? installed : QString();
}

std::vector<QStringList> shownByOffice(const QString& workbook)
{
    const QString program = officeProgram();
    QTemporaryDir work;
    if (program.isEmpty() || !work.isValid())
        return {};
    // Declared after the temporary directory, so it is destroyed first: a process still running is
    // killed before its profile and output are removed.
    QProcess office;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Colombian Spanish: the suite's separators and currency.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("es_CO.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("es_CO.UTF-8"));
    office.setProcessEnvironment(environment);
    // A profile of its own, so that it neither meets a running LibreOffice nor another test's.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("perfil"))).toString();
    // Tab-separated, UTF-8, cells as shown.
    office.start(program, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                           QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,false,true"),
                           QStringLiteral("--outdir"), work.path(), workbook});
    // Also false when the program could not start; the limit is three minutes.
    if (!office.waitForFinished(180000) || office.exitCode() != 0)
        return {};
    // The output takes the workbook's name with only the last suffix replaced: "a.b.xlsx" gives
    // "a.b.csv".
    QFile text(QDir(work.path()).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv")));
    if (!text.open(QIODevice::ReadOnly))
        return {};
    std::vector<QStringList> rows;
    // Empty lines are dropped, so an index into the result counts only the lines with content.
    for (const QString& line : QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList cells;
        for (QString cell : line.split(u'\t')) {
            // Removes the enclosing quotes and halves the doubled ones: "5"" x" becomes 5" x. The
            // size check keeps a lone quote mark from matching as both ends.
            if (cell.size() >= 2 && cell.startsWith(u'"') && cell.endsWith(u'"'))
                cell = cell.mid(1, cell.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            cells << cell;
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace test_support
