#pragma once
// The statements the notes form sends to the server and the key values they compare
// with. Keys are matched with LIKE so that the server's collation of fixed-width columns
// plays no part; the values are escaped, so that an "_" or a "%" in a user code or a key
// matches only itself.

#include <QString>

namespace notes {

// The value upper-cased as the server's UPPER does it (platform/format/LetterCase.h), with
// the LIKE wildcards and the escape character escaped.
QString likeKey(const QString& value);

// The columns of GN_NOTAS in the order the form reads them.
QString noteColumns();

enum class FieldKey { Absent, Present };

// The user's notes and every generic note for the keys.
QString notesListSql(FieldKey fieldKey);
// The count of the same notes.
QString existenceSql(FieldKey fieldKey);
// One note of the user by its number.
QString singleNoteSql();
// One note by its number, with the same private/generic rule as the list.
QString noteByNumberSql();
QString linksSql();
QString attachmentsSql();
QString employeeNameSql();
QString usersSql();

} // namespace notes
