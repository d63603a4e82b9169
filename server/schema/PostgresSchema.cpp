/*
 * Puts the suite's schema into PostgreSQL and fills its tables with the rows of an SQLite
 * database. The demo path first builds its rows in an in-memory SQLite database, then applies the
 * schema and copies the rows over, table by table, through COPY. Schema and rows go in two
 * separate transactions, each undone by its guard object when an exception leaves before the
 * commit. The session settings are made before each transaction begins, so a rollback leaves them
 * in force.
 */
#include "schema/PostgresSchema.h"

#include "schema/Schema.h"

#include "platform/errors/errors.h"

#include <QRegularExpression>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

namespace server::schema {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Reads the connection's latest error text, so it has to be called before any other libpq call on
// that connection replaces it. Both texts go in through a single arg call: a "%1" inside the
// server's message stays as it is.
[[noreturn]] void fail(PGconn* database, const QString& what)
{
    throw platform::EDatabaseError(QStringLiteral("No se pudo %1 en PostgreSQL: %2")
                                       .arg(what, QString::fromUtf8(PQerrorMessage(database)).trimmed()));
}

void run(PGconn* database, const QByteArray& sql, const QString& what)
{
    const Result result(PQexec(database, sql.constData()));
    // PQexec accepts several statements at once, stops at the first that fails and returns only
    // the last result, so this one status answers for a whole script. A null result counts as a
    // fatal error.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(database, what);
}

// Texts travel as UTF-8 and literals mean what they say; "already exists" notices of a
// second run are not worth printing.
void prepareSession(PGconn* database)
{
    if (PQsetClientEncoding(database, "UTF8") != 0)
        fail(database, QStringLiteral("usar la codificación UTF8"));
    run(database, "SET standard_conforming_strings = on; SET client_min_messages = warning",
        QStringLiteral("preparar la sesión"));
}

// Undoes everything unless the work got to its commit.
class Transaction {
public:
    explicit Transaction(PGconn* database) : database_(database)
    {
        run(database_, "BEGIN", QStringLiteral("iniciar la transacción"));
    }
    ~Transaction()
    {
        // This may run while an exception is on its way out, so the outcome of the rollback is
        // dropped rather than thrown.
        if (!committed_)
            PQclear(PQexec(database_, "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        run(database_, "COMMIT", QStringLiteral("confirmar la transacción"));
        // Set only once COMMIT has succeeded: if run throws, the destructor still sends the
        // rollback.
        committed_ = true;
    }

private:
    PGconn* database_;
    bool committed_ = false;
};

struct SqliteStatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

SqliteStatement prepareSqlite(sqlite3* source, const QString& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(source, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        throw platform::EDatabaseError(QStringLiteral("No se pudo leer la base de datos SQLite: %1")
                                           .arg(QString::fromUtf8(sqlite3_errmsg(source))));
    return SqliteStatement(raw);
}

// Table and column names go into the statements unquoted, so that PostgreSQL folds them
// as it folded the schema's; they come from our own schema, and are checked all the same.
const QString& plainName(const QString& name)
{
    // "SV_USUAR" passes, and PostgreSQL folds it to sv_usuar; "2A" and "A B" are refused.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("Nombre no válido en la base de datos SQLite: %1").arg(name));
    // This is the caller's own string: a temporary must be used within the same expression, as the
    // append calls do.
    return name;
}

QStringList tablesOf(sqlite3* source)
{
    // Rowid order is the order of creation. The rows are loaded in that order too, which matters
    // wherever one table refers to another.
    const SqliteStatement statement = prepareSqlite(
        source, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    QStringList tables;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        tables.append(plainName(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)))));
    return tables;
}

// One value in COPY's text format: \N for NULL, backslash escapes for the characters
// that separate values and rows, bytea in its hex form.
void appendCopyValue(QByteArray& line, sqlite3_stmt* row, int column)
{
    // The storage class of each value decides, not the declared type of its column, since SQLite
    // may hold different classes in one column.
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        line.append("\\N");
        return;
    case SQLITE_INTEGER:
        line.append(QByteArray::number(sqlite3_column_int64(row, column)));
        return;
    case SQLITE_FLOAT:
        // Seventeen significant digits bring back exactly the same double: 0.1 travels as
        // 0.10000000000000001.
        line.append(QByteArray::number(sqlite3_column_double(row, column), 'g', 17));
        return;
    case SQLITE_BLOB: {
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(row, column)), sqlite3_column_bytes(row, column));
        // Two backslashes go out because COPY removes one and bytea input needs the other. The
        // bytes 01 FF are sent as \\x01ff, and an empty blob as \\x, which is not NULL.
        line.append("\\\\x").append(bytes.toHex());
        return;
    }
    default:
        break;
    }
    // The text is fetched before its length, so that the length counts the bytes of the UTF-8
    // form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    const int length = sqlite3_column_bytes(row, column);
    // An empty text adds nothing, which COPY reads as an empty string. A text that is literally \N
    // goes out as \\N and so is not mistaken for NULL.
    for (int k = 0; k < length; ++k) {
        switch (text[k]) {
        case '\\': line.append("\\\\"); break;
        case '\n': line.append("\\n"); break;
        case '\r': line.append("\\r"); break;
        case '\t': line.append("\\t"); break;
        default: line.append(text[k]);
        }
    }
}

void copyTable(sqlite3* source, PGconn* target, const QString& table)
{
    const SqliteStatement rows = prepareSqlite(source, QStringLiteral("SELECT * FROM \"%1\"").arg(table));
    QStringList columns;
    for (int column = 0; column < sqlite3_column_count(rows.get()); ++column)
        columns.append(plainName(QString::fromUtf8(sqlite3_column_name(rows.get(), column))));

    const QString what = QStringLiteral("copiar la tabla %1").arg(table);
    {
        // The column list follows the order of the SELECT, so the target may keep its columns in
        // another order.
        const QByteArray copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u',')).toUtf8();
        const Result started(PQexec(target, copy.constData()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN)
            fail(target, what);
    }
    // Rows go in chunks of about a megabyte: few calls, bounded memory at any scale.
    constexpr qsizetype chunkBytes = 1 << 20;
    QByteArray chunk;
    chunk.reserve(chunkBytes + 4096);
    // The size is checked after each full row, so a chunk exceeds the limit by less than one row.
    const auto send = [&] {
        if (!chunk.isEmpty() && PQputCopyData(target, chunk.constData(), static_cast<int>(chunk.size())) != 1)
            fail(target, what);
        chunk.clear();
    };
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int column = 0; column < columns.size(); ++column) {
            if (column > 0)
                chunk.append('\t');
            appendCopyValue(chunk, rows.get(), column);
        }
        chunk.append('\n');
        if (chunk.size() >= chunkBytes)
            send();
    }
    send();
    // A read that broke off hands SQLite's reason to PQputCopyEnd. The server then fails the COPY,
    // the result check below throws, and the transaction undoes the rows already sent.
    const char* sourceError = stepped == SQLITE_DONE ? nullptr : sqlite3_errmsg(source);
    if (PQputCopyEnd(target, sourceError) != 1)
        fail(target, what);
    const Result finished(PQgetResult(target));
    if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK)
        fail(target, what);
    // libpq takes no new command until PQgetResult has returned null.
    while (PGresult* more = PQgetResult(target))
        PQclear(more);
}

struct SqliteCloser {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};

} // namespace

void applyPostgresSchema(PGconn* database)
{
    prepareSession(database);
    Transaction transaction(database);
    // The tables come first, because privileges can only be granted on what exists.
    run(database, postgresSchemaScript().toUtf8(), QStringLiteral("crear el esquema"));
    run(database, postgresGrantsScript().toUtf8(), QStringLiteral("conceder los privilegios"));
    transaction.commit();
}

void copyRows(sqlite3* source, PGconn* target)
{
    prepareSession(target);
    const QStringList tables = tablesOf(source);
    {
        Transaction transaction(target);
        // One statement names all the tables, since PostgreSQL refuses to truncate a table that
        // another one outside the list refers to. The old rows come back if a later copy fails.
        run(target, QStringLiteral("TRUNCATE %1").arg(tables.join(QStringLiteral(", "))).toUtf8(),
            QStringLiteral("vaciar las tablas"));
        for (const QString& table : tables)
            copyTable(source, target, table);
        transaction.commit();
    }
    // Statistics for the planner: the reports join seven tables.
    run(target, QStringLiteral("ANALYZE %1").arg(tables.join(QStringLiteral(", "))).toUtf8(),
        QStringLiteral("actualizar las estadísticas"));
}

DemoDataSummary generateDemoData(PGconn* database, const DemoDataOptions& options)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(":memory:", &raw);
    // Ownership is taken before the check, because sqlite3_open may return a handle even when it
    // fails.
    const std::unique_ptr<sqlite3, SqliteCloser> memory(raw);
    if (opened != SQLITE_OK)
        throw platform::EOutOfMemory(QStringLiteral("No se pudo crear la base de datos de trabajo en memoria."));
    // The SQLite overload runs first: bad options or a missing credential throw before PostgreSQL
    // is touched.
    DemoDataSummary summary = generateDemoData(memory.get(), options);
    applyPostgresSchema(database);
    copyRows(memory.get(), database);
    return summary;
}

} // namespace server::schema
