#pragma once
// The suite database's schema, kept as readable SQL scripts embedded in the server: one
// for SQLite, and for PostgreSQL one for the tables and one for the privileges of the
// server's roles (applied by PostgresSchema.h).

#include <QString>

struct sqlite3;

namespace server::schema {

// The SQLite DDL script (every statement may be run again on a database that has it).
QString sqliteSchemaScript();
QString postgresSchemaScript();
QString postgresGrantsScript();

// Creates every table and index on the database, in one transaction: either all of the
// schema is there afterwards or nothing changed. Throws platform::EDatabaseError with
// SQLite's reason when the database refuses a statement.
void applySchema(sqlite3* database);

// What the database lacks of the schema: the first table or column of the script it does
// not have, in Spanish ("falta la tabla SV_USUAR"); empty when it has them all. Only reads.
// Throws platform::EDatabaseError when the file is not an SQLite database.
QString missingSchemaPart(sqlite3* database);

} // namespace server::schema
