#pragma once
// The suite database on PostgreSQL: its schema and privileges (the scripts of Schema.h),
// and the rows of an SQLite suite database carried over, which is how the demo data gets
// there: the generator writes the same deterministic rows on both engines.

#include "schema/DemoData.h"

struct sqlite3;
typedef struct pg_conn PGconn;

namespace server::schema {

// Creates every table and index that is missing and grants the server's roles their
// privileges, in one transaction. The connection's user must own the database; the
// roles of roles.sql must exist. Throws platform::EDatabaseError with PostgreSQL's reason.
void applyPostgresSchema(PGconn* database);

// Replaces the rows of every table of the target with those of the same table in the
// source, in one transaction, and refreshes the planner's statistics. The target has the
// schema; tables and columns are matched by name.
void copyRows(sqlite3* source, PGconn* target);

// The demo data on a PostgreSQL database: the schema where it is missing, and exactly the
// rows the SQLite generator writes for the same options, in place of whatever was there.
DemoDataSummary generateDemoData(PGconn* database, const DemoDataOptions& options);

} // namespace server::schema
