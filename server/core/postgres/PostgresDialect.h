#pragma once
// The suite's SQL dialect on PostgreSQL. The dialect's translator (dialect/SuiteDialect.h)
// writes the statement for PostgreSQL - string constants, the *= outer join, date texts in
// the session's format, $n parameters, casts of date parameters, LIKE without escape
// characters - so that it has the same effect on both engines; this unit guards what a
// client's statement may do once translated.
//
// UPPER, LOWER, LTRIM and RTRIM keep their names: PostgreSQL's know every letter when the
// database's character type is UTF-8 (PostgresBackend checks it). This unit tells what the
// statement is, and refuses, in Spanish, what a client may not reach at all: the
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
