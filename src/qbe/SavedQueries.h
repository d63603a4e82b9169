#pragma once
// The saved queries of the query-by-example dialog: the criteria of its grid and its
// ordering list kept on the local disk under a name, one INI file per query, in a
// folder of their own for every form class that owns a query-by-example button:
// "c:\Varsel\Consultas\<form class>\<name>.kqb" with the sections "SQL" (column name =
// criterion) and "ORDER" (0, 1, 2, ... = ordering entry). Nothing here goes to the
// application server.

#include "qbe/QbeCriteria.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace qbe {

// What a saved query gives back to the dialog.
struct LoadedQuery {
    // One criterion per row asked for, in the same order; empty when the file has none.
    QStringList criteria;
    // The ordering entries in the order of the file's lines.
    QStringList ordering;
};

class SavedQueries {
public:
    explicit SavedQueries(QString ownerClass);

    // "c:\Varsel\Consultas\" + the owner's class name: a suite path, fixed.
    QString folderSuitePath() const;
    QString fileSuitePath(const QString& name) const;

    // The names of the saved queries (file names without ".kqb") in name order, without
    // regard to case; none when the folder does not exist. There is no limit on their
    // number.
    QStringList names() const;

    // "SQL" + number with at least three digits (SQL001, ..., SQL999, SQL1000): the
    // first such name from number on whose file does not exist yet, so that a new query
    // never writes into one kept earlier (the count of listed files repeats a number
    // once a query was deleted or renamed).
    QString newName(int number) const;

    // Creates the folder and any missing parent. Saving a new query starts here, so that
    // a query with nothing to write still gets its (empty) file.
    void createFolder() const;

    // Section "SQL": every row whose criterion is not blank, under its column name,
    // trimmed and on one line (each run of CR and LF becomes one blank). A date row still
    // showing its format placeholder is written too; loading corrects it. Keys of rows not
    // written stay in the file as they were.
    void saveCriteria(const QString& name, const std::vector<TArCampos>& rows) const;
    // Section "ORDER": entry i under the key i.
    void saveOrdering(const QString& name, const QStringList& ordering) const;

    // The criteria of the rows (by column name, without regard to case) and the ordering.
    // A date row whose value still holds the letters of a date format other than the
    // session's placeholder gets datePlaceholder instead (a date written with dateFormat
    // is a date, whatever month name it shows), and a value on several lines is put on
    // one; both corrections are written back into the file. A missing file loads as empty
    // criteria and no ordering.
    LoadedQuery load(const QString& name, const std::vector<TArCampos>& rows, const QString& datePlaceholder,
                     const QString& dateFormat) const;

    // False when there was no file to delete or the system refused; nothing is reported.
    bool remove(const QString& name) const;
    // The file of oldName gets the name newName trimmed; the same name does nothing.
    // Raises platform::EInOutError with the system's message when the file system refuses
    // (no such file, the target exists).
    void rename(const QString& oldName, const QString& newName) const;

private:
    // Every operation that takes a name refuses, with platform::EInOutError, a name that
    // is blank or would leave the folder or name another one: "..", "/", "\\", ":" and
    // the other characters a file name cannot hold on the suite's file system.
    QString filePath(const QString& name) const;

    QString ownerClass_;
};

} // namespace qbe
