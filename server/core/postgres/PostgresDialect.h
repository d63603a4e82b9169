#pragma once
// The suite's SQL dialect on PostgreSQL. The dialect's translator (dialect/SuiteDialect.h)
// does what every engine needs - string constants in double quotes, the *= outer join,
// date texts in the session's format, one statement per text - and writes SQLite's SQL;
// this pass carries that text, token by token, over to PostgreSQL's, so that a statement
// has the same effect on both engines:
//
// * :NAME parameters become $1, $2, ... in the order of dialect::Translation::parameters;
// * date(:P) and datetime(:P), which the translator wraps around a parameter compared
//   with a date column, become CAST($n AS date) and CAST($n AS timestamp);
// * LIKE without ESCAPE gets ESCAPE '': PostgreSQL would take a backslash in the pattern
//   for an escape character, SQLite takes it as itself;
// * == becomes =, and a literal is written so that no prefix (E, U&, B, X) changes it.
//
// UPPER, LOWER, LTRIM and RTRIM keep their names: PostgreSQL's know every letter when the
// database's character type is UTF-8 (PostgresBackend checks it). The pass also tells what
// the statement is, and refuses, in Spanish, what a client may not reach at all: the
// server's own tables (SV_*, for the clients' statements), PostgreSQL's catalogs
// (pg_*, information_schema), and any function outside an allow-list - set_config,
// pg_sleep, pg_read_file, dblink and the like would reach past the report tables or
// hold the server. The roles' privileges and read-only transactions refuse the rest.

#include "dialect/SuiteDialect.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace server::postgres {

enum class StatementKind {
    Query,  // reads, and neither writes nor locks
    Change, // INSERT, UPDATE or DELETE of one table
    Other,  // anything else: DDL, transactions, settings, a query that writes, ...
};

// Which tables a statement may name.
enum class Reach {
    ReportTables, // the clients' statements
    AllTables,    // the server's own
};

struct PostgresStatement {
    QString sql;
    QStringList parameters; // upper-cased names; $k stands for parameters[k - 1]
    StatementKind kind = StatementKind::Other;
    QString firstWord;      // upper-cased, for the refusals
    QString changedTable;   // the table a Change names, as written
    bool writes = false;    // names a word that writes or locks rows anywhere
};

PostgresStatement translateToPostgres(QStringView suiteSql, const dialect::DialectOptions& options, Reach reach);

// Raise platform::EDatabaseError with the reason unless the statement only reads, or
// changes one of the tables (names compared without regard to case).
void requireReading(const PostgresStatement& statement);
void requireChange(const PostgresStatement& statement, const QStringList& writableTables);

} // namespace server::postgres
