#pragma once
// Translation of the suite's SQL dialect into the SQL of the engine that runs it, SQLite or
// PostgreSQL, in one pass over the tokens: the rewrites below are the same for both, and
// only the spelling of the result differs (dialect/EngineText.h). The module composes its
// SQL from fixed texts and from what users type, so the translator works on tokens, never
// on the raw text, and refuses what it cannot translate faithfully instead of guessing:
//
// * "..." is a string constant of the dialect and becomes a '...' literal.
// * A.X *= B.Y, the old-style outer join (every row of A's table is kept), becomes a
//   LEFT JOIN of B's table in the FROM clause. Supported: a SELECT whose FROM clause is a
//   plain list of tables and whose WHERE clause is a chain of AND conditions, each *=
//   between two qualified columns; conditions that name only the inner table belong to
//   the join (the dialect applies them before null-extending), all others stay in WHERE.
//   Anything else that contains *= is refused.
// * A text in the session's short date format compared with a DATE or DATETIME column
//   (=, <>, !=, <, >, <=, >=, [NOT] BETWEEN .. AND .., [NOT] IN (...), either side) means
//   that calendar day: it becomes the ISO date and, against a DATETIME column, a range over
//   the whole day, so that 12/03/2024 10:30 equals '12/03/2024'. An impossible date in
//   that position (31/02/2024) is refused.
// * A parameter compared with a date column in those shapes is wrapped in date() or
//   datetime() (a cast on PostgreSQL), so that an ISO date bound to it compares as the
//   column stores its values.
// * Parameter names are upper-cased: :cod_empr and :COD_EMPR are one parameter.
// * Exactly one statement per text; blanks, comments and one trailing semicolon may follow.
//
// Errors are platform::EDatabaseError with a Spanish message.

#include "dialect/EngineText.h"
#include "dialect/SqlTokenizer.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace server::dialect {

enum class ColumnKind {
    Unknown,  // the table has no such column, or the table is not known
    Date,     // stored as 'YYYY-MM-DD'
    DateTime, // stored as 'YYYY-MM-DD HH:MM:SS'
    Other,
};

// Answers the declared kind of table.column (names compared without regard to case).
// The translator resolves aliases from the statement's FROM clauses itself and, for an
// unqualified column, asks about every table the statement names.
using ColumnKindLookup = std::function<ColumnKind(const QString& table, const QString& column)>;

struct DialectOptions {
    // The session's short date format, in the toolkit's letters (dd/mm/yyyy,
    // yyyy/mm/dd, d-m-yy, ...). Only the order of day, month and year and the separator
    // matter; a two-digit year falls within 50 years of the current one.
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The session's date separator; a null QChar means the first separator the format
    // writes. A "/" in the format stands for this separator, as in the toolkit.
    QChar dateSeparator;
    ColumnKindLookup columnKind; // may be empty: then no column is a date column
};

struct Translation {
    QString sql;
    // Upper-cased names of the named parameters, each once, in order of first
    // appearance; a name used several times stands for one value.
    QStringList parameters;
    // The statement as written, for the engine's guards to read without parsing it again.
    std::vector<Token> tokens;
};

Translation translate(QStringView suiteSql, Engine engine, const DialectOptions& options);

} // namespace server::dialect
