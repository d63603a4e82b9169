/*
 * Runs SQL on one SQLite file through two connections: a read-only one opened at construction and
 * a writing one opened by the first write. Suite SQL is translated, prepared under an authorizer
 * that judges it by the connection's current mode, bound by parameter name and stepped under a
 * deadline; result cells become typed values in a DataPacket. Writes go through WriteTransaction,
 * which holds the writer's lock until it is destroyed and rolls back unless commit() was reached.
 * Restrictions and temporary views pass through configure(), which also replays them on a writer
 * opened later. The reader's lock may be taken while the writer's is held, not the reverse.
 */
#include "sqlite/SqliteDatabase.h"

#include "sqlite/SqliteFunctions.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"
#include "session/CallScope.h"
#include "session/DatabaseFailure.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

using platform::DataPacket;
using platform::EDatabaseError;
using platform::FieldDescriptor;
using platform::FieldType;
using platform::Param;
using platform::Variant;
using platform::VariantKind;

namespace {

[[noreturn]] void refuse(const QString& message) { throw EDatabaseError(message); }

QString upperName(const char* name) { return QString::fromUtf8(name).toUpper(); }

// Functions a statement of the client may call. Everything else (randomblob, zeroblob,
// load_extension, sqlite_*, ...) is refused while the statement is prepared; so are glob,
// instr and replace, whose work over a long text grows with the square of its length
// inside one call that no time limit can stop.
const QSet<QString>& allowedFunctions()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        // Names are kept in lower case because authorize() lowers the name before looking it up.
        // The entry "like" serves the LIKE operator too, which SQLite carries out as a call to
        // that function; without it a plain LIKE condition would be refused.
        for (const char* n : {"abs", "avg", "char", "coalesce", "count", "cume_dist", "date", "datetime",
                              "dense_rank", "first_value", "format", "group_concat", "ifnull", "iif",
                              "julianday", "lag", "last_value", "lead", "length", "like", "likelihood",
                              "likely", "lower", "ltrim", "max", "min", "nth_value", "ntile", "nullif",
                              "percent_rank", "printf", "rank", "round", "row_number", "rtrim",
                              "sign", "strftime", "substr", "substring", "sum", "time", "total", "trim",
                              "typeof", "unicode", "unixepoch", "unlikely", "upper"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names;
}

} // namespace

// One SQLite handle with the rules for the statement running on it. The handle is opened without
// SQLite's own mutex, so whoever uses it must hold the mutex here, and the mode, user, denial and
// deadline fields are covered by the same lock. SQLite keeps this object's address for its
// callbacks, so it must stay where it was created for as long as the handle is open.
struct SqliteDatabase::Connection {
    // Trusted lets the authorizer pass everything and is meant for the server's own SQL, set just
    // around a call and then put back. Read allows no change to a table; Write allows changes only
    // to the tables named in writable.
    enum class Mode { Trusted, Read, Write };

    sqlite3* db = nullptr;
    std::mutex mutex;
    Mode mode = Mode::Trusted;
    QSet<QString> writable;   // upper-case table names of the current execute
    QSet<QString> unreadable; // upper-case
    QSet<QString> userOnly;   // upper-case "TABLE.COLUMN": never read by a client's statement itself
    QSet<QString> rowsOfUser; // upper-case: tables read only through the view that keeps their rows
    QByteArray user;          // whose own row the views of those columns show, for the statement running
    QByteArray ownValueSql;   // the column's value in the user's own row
    std::optional<QByteArray> ownValue; // read once per statement, when its view first asks
    // Tells "not looked up yet" from "looked up and found nothing", which an empty ownValue alone
    // could not. query() clears both before a statement runs.
    bool ownValueRead = false;
    bool readOnly = false;
    QString denial;           // why the authorizer refused, for the error message
    bool deadlineActive = false;
    bool timedOut = false;
    bool cancelled = false;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point nextCancelCheck;

    ~Connection()
    {
        if (db != nullptr)
            sqlite3_close_v2(db);
    }

    // Keeps the first reason only, so that the message names the object that stopped the
    // statement. prepareOne() clears it beforehand, and fail() turns it into the error the caller
    // sees.
    void deny(const QString& message)
    {
        if (denial.isEmpty())
            denial = message;
    }

    // SQLite calls this while it compiles a statement, once per table column, function or action
    // it meets. A SQLITE_DENY makes the compilation fail, so a refused statement is stopped before
    // it touches data. The meaning of a1 and a2 depends on the action: table and column for a
    // read, and the function's name in a2 for a call. The last argument is the view the access
    // comes from, or null when the statement's own text makes it.
    static int authorize(void* self, int action, const char* a1, const char* a2, const char* schema,
                         const char* view)
    {
        auto* c = static_cast<Connection*>(self);
        if (c->mode == Mode::Trusted)
            return SQLITE_OK;
        const QString refused = QStringLiteral("Sentencia rechazada: ");
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        // A statement that uses a table without taking a column from it, such as SELECT count(*),
        // is still asked about here, with an empty column name. The test on the table name
        // therefore covers it as well.
        case SQLITE_READ: {
            const QString table = upperName(a1);
            if (table.startsWith(u"SQLITE_") || table.startsWith(u"PRAGMA_") || c->unreadable.contains(table)) {
                c->deny(refused + QStringLiteral("no se permite leer la tabla %1.").arg(QString::fromUtf8(a1)));
                return SQLITE_DENY;
            }
            // The table's own column, not the view's of the same name: a view or a CTE of the
            // statement could name itself after the table, so none may read it.
            if (c->userOnly.contains(table + u'.' + upperName(a2)) && qstrcmp(schema, "temp") != 0) {
                c->deny(refused + QStringLiteral("la columna %1 de la tabla %2 solo la lee su propio usuario.")
                                      .arg(QString::fromUtf8(a2), QString::fromUtf8(a1)));
                return SQLITE_DENY;
            }
            // Only a view reads these tables, and the only views are the server's own: a
            // client's statement may create none.
            if (view == nullptr && c->rowsOfUser.contains(table) && qstrcmp(schema, "temp") != 0) {
                c->deny(refused + QStringLiteral("la tabla %1 solo se lee por su nombre, con las filas de su usuario.")
                                      .arg(QString::fromUtf8(a1)));
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        }
        case SQLITE_FUNCTION:
            if (a2 != nullptr && allowedFunctions().contains(QString::fromUtf8(a2).toLower()))
                return SQLITE_OK;
            // They only ever tell the user's own: the business of the views that keep a
            // column to its user.
            if (a2 != nullptr && (qstrcmp(a2, "varsel_usuario") == 0 || qstrcmp(a2, "varsel_valor_propio") == 0))
                return SQLITE_OK;
            c->deny(refused + QStringLiteral("la función %1 no está permitida.").arg(QString::fromUtf8(a2)));
            return SQLITE_DENY;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE: {
            const QString table = upperName(a1);
            // Being in writable is not enough: on the writer a query runs in Read mode, and there
            // the same table is refused.
            if (c->mode == Mode::Write && c->writable.contains(table))
                return SQLITE_OK;
            // Creating or altering an object asks first for a write to SQLite's own schema table.
            // Answering by that prefix gives the user the message about structure instead of one
            // about a table they never named.
            if (table.startsWith(u"SQLITE_"))
                c->deny(refused + QStringLiteral("no se permite cambiar la estructura de la base de datos."));
            else if (c->mode == Mode::Read)
                c->deny(refused + QStringLiteral("una consulta de lectura no puede modificar datos (tabla %1).")
                                      .arg(QString::fromUtf8(a1)));
            else
                c->deny(refused + QStringLiteral("no se permite modificar la tabla %1.").arg(QString::fromUtf8(a1)));
            return SQLITE_DENY;
        }
        case SQLITE_PRAGMA:
            c->deny(refused + QStringLiteral("no se permite PRAGMA."));
            return SQLITE_DENY;
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            c->deny(refused + QStringLiteral("no se permite adjuntar ni separar bases de datos."));
            return SQLITE_DENY;
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            c->deny(refused + QStringLiteral("no se permite controlar transacciones."));
            return SQLITE_DENY;
        default:
            // CREATE, DROP, ALTER, REINDEX, ANALYZE, virtual tables and whatever a later
            // SQLite adds: none of it is for the client.
            c->deny(refused + QStringLiteral("no se permite cambiar la estructura de la base de datos."));
            return SQLITE_DENY;
        }
    }

    // Past the statement's deadline, or its call cancelled; asked by SQLite's progress
    // handler and by the suite's long-running functions. The call is asked a hundred
    // times a second at most: the handler runs far more often.
    bool stopped()
    {
        // With no deadline running the clock is not read, and the flags answer as they stand.
        if (!deadlineActive)
            return timedOut || cancelled;
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            timedOut = true;
        if (now >= nextCancelCheck) {
            nextCancelCheck = now + std::chrono::milliseconds(10);
            // Once set, the flag stays set until the next Deadline, so a cancelled call is not
            // asked about again and every later poll of the same statement gives the same answer.
            cancelled = cancelled || CallScope::cancelled();
        }
        return timedOut || cancelled;
    }

    // A non-zero answer makes SQLite abandon the running statement with SQLITE_INTERRUPT, which
    // fail() then explains as a cancellation or a timeout.
    static int progress(void* self) { return static_cast<Connection*>(self)->stopped() ? 1 : 0; }

    // The limits of the call about to run: the longest text or blob any value may reach
    // (bound, read or computed), the longest LIKE pattern, and how long a write waits for
    // another one to let go of the database.
    void apply(const QueryLimits& limits)
    {
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.maxValueBytes);
        sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limits.maxPatternLength);
        sqlite3_busy_timeout(db, limits.maxWriteMilliseconds);
    }

    void check(int rc, const char* what)
    {
        if (rc != SQLITE_OK)
            refuse(QStringLiteral("No se pudo preparar la base de datos (%1): %2")
                       .arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(db))));
    }

    void trustedExec(const char* sql)
    {
        const Mode previous = mode;
        mode = Mode::Trusted;
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        mode = previous;
        if (rc != SQLITE_OK) {
            // SQLite allocates the message, so it is copied into a QString and freed before the
            // exception leaves the function.
            const QString text = QString::fromUtf8(message != nullptr ? message : sqlite3_errstr(rc));
            sqlite3_free(message);
            raiseDatabaseFailure(failureSentence(rc), QString::fromLatin1(sql) + QStringLiteral(": ") + text,
                                 QString::number(sqlite3_extended_errcode(db)));
        }
    }

    // Answers false when the mode cannot be read; switchToWal() then tries the switch itself and
    // reports whatever that attempt meets.
    bool inWalMode()
    {
        sqlite3_stmt* raw = nullptr;
        const Mode previous = mode;
        mode = Mode::Trusted;
        bool wal = false;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &raw, nullptr) == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW)
            wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "wal") == 0;
        sqlite3_finalize(raw);
        mode = previous;
        return wal;
    }

    // Writes go through the WAL, so that they never hold the readers up. Asked first: a
    // file in WAL mode already is not locked again for it. A file another program is
    // writing is waited for as any write waits.
    void switchToWal(const QueryLimits& limits)
    {
        if (inWalMode())
            return;
        apply(limits);
        const Mode previous = mode;
        mode = Mode::Trusted;
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        mode = previous;
        // Extended result codes are on, so a code carries detail above its low byte, and the
        // primary code has to be masked out. SQLITE_BUSY_SNAPSHOT, for example, is 517 = 2 * 256 +
        // 5, and 517 & 0xff gives 5, SQLITE_BUSY. The same mask is used wherever this file
        // compares with a primary code.
        if ((rc & 0xff) == SQLITE_BUSY)
            refuseBusyWrite(limits.maxWriteMilliseconds);
        if (rc != SQLITE_OK)
            fail(rc, limits.maxWriteMilliseconds);
    }

    // A statement of the server's own that sets the connection up (its temporary views),
    // which a reading connection is let run too.
    void setUp(const QByteArray& sql)
    {
        // query_only also blocks changes to the temporary schema, so it has to be lifted for a
        // moment to create a view there. The database file itself stays closed to writing because
        // of the flags it was opened with.
        if (readOnly)
            trustedExec("PRAGMA query_only = OFF");
        trustedExec(sql.constData());
        if (readOnly)
            trustedExec("PRAGMA query_only = ON");
    }

    // Opens the handle and limits it step by step, leaving the connection in Read mode. The
    // authorizer goes in near the end, after the server's own setup. A connection that fails
    // halfway keeps its handle in db, and whoever owns the connection closes it.
    void open(const QString& path, bool reading)
    {
        readOnly = reading;
        const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX
            | SQLITE_OPEN_EXRESCODE;
        // SQLite usually hands back a handle even when opening fails, and the detailed message is
        // read from it. The handle is null only if there was no memory for it, and then the
        // general text of the code is used.
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK)
            raiseDatabaseFailure(QStringLiteral("No se pudo abrir la base de datos %1.").arg(path),
                                 QString::fromUtf8(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_extended_result_codes(db, 1);
        check(sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr), "DEFENSIVE");
        check(sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr), "TRUSTED_SCHEMA");
        check(sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr), "LOAD_EXTENSION");
        // With no attached databases permitted, an ATTACH fails even in Trusted mode, where the
        // authorizer would let it through.
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        apply(QueryLimits());
        if (readOnly) {
            trustedExec("PRAGMA query_only = ON");
        } else {
            trustedExec("PRAGMA synchronous = FULL");
        }
        // The callback captures this connection, so the suite's functions stop for the same
        // deadline and cancellation as the statement that calls them.
        sqlite_functions::registerSuiteFunctions(db, [this] { return stopped(); });
        check(sqlite3_create_function_v2(db, "varsel_usuario", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, this,
                                         &Connection::currentUser, nullptr, nullptr, nullptr),
              "varsel_usuario");
        // Deterministic only as a computed column requires: it stays the same for a statement.
        check(sqlite3_create_function_v2(db, "varsel_valor_propio", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, this,
                                         &Connection::userOwnValue, nullptr, nullptr, nullptr),
              "varsel_valor_propio");
        // SQLite asks about every 1000 steps of its virtual machine, which bounds how long a
        // statement can run past its deadline as long as no single step is itself long.
        sqlite3_progress_handler(db, 1000, &Connection::progress, this);
        check(sqlite3_set_authorizer(db, &Connection::authorize, this), "authorizer");
        mode = Mode::Read;
    }

    static void currentUser(sqlite3_context* context, int, sqlite3_value**)
    {
        const QByteArray& user = static_cast<Connection*>(sqlite3_user_data(context))->user;
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the user field is replaced when
        // the next query starts.
        sqlite3_result_text(context, user.constData(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
    }

    // The kept column of the user's own row, looked up by the server itself (trusted) the
    // first time a statement asks.
    static void userOwnValue(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* c = static_cast<Connection*>(sqlite3_user_data(context));
        if (!c->ownValueRead && !c->ownValueSql.isEmpty()) {
            // Marked before the lookup, so a lookup that fails or finds no row is not repeated for
            // later rows; the function goes on answering NULL for that statement.
            c->ownValueRead = true;
            const Mode previous = c->mode;
            // The lookup reads the kept column straight from the main table, which authorize()
            // refuses to any other statement. The mode of the statement that is running comes back
            // right after it, since SQLite may call the authorizer again for that one.
            c->mode = Mode::Trusted;
            sqlite3_stmt* lookup = nullptr;
            if (sqlite3_prepare_v2(c->db, c->ownValueSql.constData(), -1, &lookup, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(lookup, 1, c->user.constData(), static_cast<int>(c->user.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(lookup) == SQLITE_ROW && sqlite3_column_type(lookup, 0) != SQLITE_NULL)
                    c->ownValue = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(lookup, 0)),
                                             sqlite3_column_bytes(lookup, 0));
            }
            sqlite3_finalize(lookup);
            c->mode = previous;
        }
        if (c->ownValue)
            sqlite3_result_text(context, c->ownValue->constData(), static_cast<int>(c->ownValue->size()), SQLITE_TRANSIENT);
        else
            sqlite3_result_null(context);
    }

    // Turns a failed step or compilation into the message for the user, and the order of the tests
    // matters. A cancelled statement and one out of time both end in SQLITE_INTERRUPT, so the
    // flags are looked at before the code, and cancellation comes first. A refusal by the
    // authorizer is told in its own words, and only what remains is reported as a failure of the
    // database.
    [[noreturn]] void fail(int rc, int maxMilliseconds)
    {
        if ((rc & 0xff) == SQLITE_TOOBIG)
            refuse(QStringLiteral("Un texto o un dato binario de la sentencia supera el tamaño máximo permitido (%1 bytes).")
                       .arg(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)));
        if (cancelled)
            refuseCancelled();
        if (timedOut || (rc & 0xff) == SQLITE_INTERRUPT)
            refuse(QStringLiteral("La sentencia superó el tiempo máximo de ejecución permitido (%1 ms).").arg(maxMilliseconds));
        if (!denial.isEmpty())
            refuse(denial);
        raiseDatabaseFailure(failureSentence(rc), QString::fromUtf8(sqlite3_errmsg(db)),
                             QString::number(sqlite3_extended_errcode(db)));
    }

    // What a failure of this result code means to the user.
    static QString failureSentence(int rc)
    {
        switch (rc) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE: return QStringLiteral("Ya existe un registro con la misma clave.");
        case SQLITE_CONSTRAINT_NOTNULL: return QStringLiteral("Falta un valor obligatorio.");
        default: break;
        }
        switch (rc & 0xff) {
        case SQLITE_CONSTRAINT: return QStringLiteral("Un valor no cumple las reglas de la tabla.");
        case SQLITE_MISMATCH: return QStringLiteral("Un valor no es válido para su columna (tipo, tamaño o formato).");
        case SQLITE_FULL: return QStringLiteral("No queda espacio en el disco de la base de datos.");
        case SQLITE_IOERR: return QStringLiteral("Falló la lectura o la escritura del archivo de la base de datos.");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return QStringLiteral("El archivo de la base de datos está dañado.");
        case SQLITE_READONLY: return QStringLiteral("La base de datos no admite cambios: su archivo o su disco son de solo lectura.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return QStringLiteral("Otro programa tiene ocupada la base de datos; vuelva a intentarlo.");
        case SQLITE_CANTOPEN: return QStringLiteral("No se pudo abrir el archivo de la base de datos.");
        case SQLITE_ERROR: return QStringLiteral("La sentencia SQL no es válida.");
        default: return QStringLiteral("Error de la base de datos.");
        }
    }
};

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Runs the deadline for the statement's lifetime on the connection.
class Deadline {
public:
    // Also clears what the previous statement left in the flags. Resetting nextCancelCheck makes
    // the first poll ask the call at once instead of waiting out an interval. A limit of zero or
    // less means no time limit.
    Deadline(SqliteDatabase::Connection& c, int milliseconds) : c_(c)
    {
        c_.timedOut = false;
        c_.cancelled = false;
        c_.nextCancelCheck = {};
        c_.deadlineActive = milliseconds > 0;
        c_.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }
    ~Deadline() { c_.deadlineActive = false; }

private:
    SqliteDatabase::Connection& c_;
};

void checkLength(const QString& sql, const QueryLimits& limits)
{
    // A maximum of zero or less turns the check off. The suite methods rely on it: they measure
    // the client's text themselves and pass the translation on with the maximum set to 0.
    if (limits.maxStatementLength > 0 && sql.size() > limits.maxStatementLength)
        refuse(QStringLiteral("La sentencia SQL es demasiado larga (%1 caracteres; el máximo es %2).")
                   .arg(sql.size())
                   .arg(limits.maxStatementLength));
}

// Compiles exactly one statement and throws for anything else. The caller must have set the mode
// and applied the limits already, since the authorizer judges the text here. Virtual tables are
// excluded by the prepare flag.
Statement prepareOne(SqliteDatabase::Connection& c, const QString& sql, int maxMilliseconds)
{
    const QByteArray utf8 = sql.toUtf8();
    c.denial.clear();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(c.db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_NO_VTAB,
                                      &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
        c.fail(rc, maxMilliseconds);
    if (!stmt)
        refuse(QStringLiteral("La sentencia SQL está vacía."));
    // What follows the statement may only be blanks, comments and semicolons.
    const char* end = utf8.constData() + utf8.size();
    // SQLite compiles only up to the first semicolon and points tail at the rest, so the rest is
    // compiled as well to see whether it holds anything. For "SELECT 1; -- fin" the second call
    // yields no statement and moves to the end, and the loop stops. For "SELECT 1; SELECT 2" it
    // yields a statement and the text is refused. A tail that does not advance is refused too, as
    // the loop would not end.
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* nextRaw = nullptr;
        const char* nextTail = nullptr;
        const int nextRc = sqlite3_prepare_v3(c.db, tail, static_cast<int>(end - tail), SQLITE_PREPARE_NO_VTAB,
                                              &nextRaw, &nextTail);
        Statement next(nextRaw);
        if (nextRc != SQLITE_OK || next || nextTail == tail)
            refuse(QStringLiteral("Solo se admite una sentencia SQL por consulta; sobra el texto después del punto y coma."));
        tail = nextTail;
    }
    c.denial.clear();
    return stmt;
}

QString isoDate(double value)
{
    int y = 0, m = 0, d = 0;
    platform::decodeDate(value, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0'));
}

// The milliseconds are decoded but not written: the text has whole seconds.
QString isoDateTime(double value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    platform::decodeTime(value, h, n, s, ms);
    return isoDate(value) + QStringLiteral(" %1:%2:%3").arg(h, 2, 10, QChar(u'0')).arg(n, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
}

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

// Goes through the parameters the statement has, not the list received: a value the statement does
// not use is ignored, a missing one is an error, and of two with the same name the first one
// counts. Names are compared without regard to case.
void bindParams(sqlite3_stmt* stmt, const std::vector<Param>& params, const QueryLimits& limits)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int index = 1; index <= count; ++index) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, index);
        if (rawName == nullptr)
            refuse(QStringLiteral("La sentencia SQL usa parámetros sin nombre; use :NOMBRE."));
        // SQLite returns the name with its prefix, so ":CODIGO" is looked up as "CODIGO". A name
        // used several times in the statement has a single index and is bound once.
        const QString name = QString::fromUtf8(rawName + 1);
        const auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == params.end())
            refuse(QStringLiteral("Falta el valor del parámetro %1.").arg(name));
        const Variant& v = it->value;
        switch (v.kind()) {
        case VariantKind::Empty:
        case VariantKind::Null:
            sqlite3_bind_null(stmt, index);
            break;
        case VariantKind::Bool:
            sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case VariantKind::SmallInt:
        case VariantKind::Integer:
        case VariantKind::Int64:
            sqlite3_bind_int64(stmt, index, v.toInt64());
            break;
        case VariantKind::Double:
        case VariantKind::Currency:
            sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case VariantKind::Date: {
            const double days = v.toDate();
            // Dates are stored and compared as text, so the form matters: '2024-01-05' sorts
            // before '2024-01-05 00:00:00' and is not equal to it. A parameter typed DateTime
            // carries its time even at midnight, one typed Date drops it, and for the other types
            // the time is written only when it is not zero.
            const bool withTime = it->type == platform::ParamType::DateTime
                || (it->type != platform::ParamType::Date && platform::timeOf(days) != 0.0);
            bindText(stmt, index, withTime ? isoDateTime(days) : isoDate(days));
            break;
        }
        case VariantKind::String:
            // Counted as UTF-16, two bytes per unit, the same measure queryOn() uses for the texts
            // it returns.
            requireValueSize(name, v.toString().size() * 2, limits);
            bindText(stmt, index, v.toString());
            break;
        case VariantKind::Bytes: {
            const QByteArray bytes = v.toBytes();
            requireValueSize(name, bytes.size(), limits);
            sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case VariantKind::Array:
            refuse(QStringLiteral("El parámetro %1 es una matriz; se esperaba un valor simple.").arg(name));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Result columns.

enum class Declared { None, String, SmallInt, Integer, LargeInt, Float, Date, DateTime, Time, Memo, Blob, Boolean };

struct DeclaredType {
    Declared kind = Declared::None;
    int size = 0;
};

// Reads the type as written in CREATE TABLE; SQLite does not enforce it but reports it for a
// column taken directly from a table. An expression has none, and that or an unknown name gives
// None, whose type settleUntyped() works out from the values.
DeclaredType declaredType(const char* decl)
{
    if (decl == nullptr || *decl == 0)
        return {};
    const QString t = QString::fromUtf8(decl).toUpper().simplified();
    // The length between the parentheses, or 255 if it is absent, zero or not a single number.
    // "varchar( 30 )" becomes "VARCHAR( 30 )" and gives 30, while "VARCHAR" and "VARCHAR(10,2)"
    // give 255.
    auto sizeOf = [&]() {
        const qsizetype open = t.indexOf(u'(');
        const qsizetype close = t.indexOf(u')', open + 1);
        bool ok = false;
        const int n = open >= 0 && close > open ? t.mid(open + 1, close - open - 1).trimmed().toInt(&ok) : 0;
        return ok && n > 0 ? n : 255;
    };
    if (t.contains(u"CHAR"))
        return {Declared::String, sizeOf()};
    // The longer names must be tested before their prefixes: DATETIME also starts with DATE, and
    // TIMESTAMP with TIME.
    if (t.startsWith(u"DATETIME") || t.startsWith(u"TIMESTAMP"))
        return {Declared::DateTime, 0};
    if (t.startsWith(u"DATE"))
        return {Declared::Date, 0};
    if (t.startsWith(u"TIME"))
        return {Declared::Time, 0};
    if (t.startsWith(u"SMALLINT") || t.startsWith(u"TINYINT"))
        return {Declared::SmallInt, 0};
    if (t.startsWith(u"BIGINT"))
        return {Declared::LargeInt, 0};
    if (t.startsWith(u"INT"))
        return {Declared::Integer, 0};
    if (t.startsWith(u"FLOAT") || t.startsWith(u"DOUBLE") || t.startsWith(u"REAL") || t.startsWith(u"NUMERIC")
        || t.startsWith(u"DECIMAL"))
        return {Declared::Float, 0};
    if (t.startsWith(u"TEXT") || t.startsWith(u"CLOB") || t.startsWith(u"MEMO"))
        return {Declared::Memo, 0};
    if (t.startsWith(u"BLOB"))
        return {Declared::Blob, 0};
    if (t.startsWith(u"BOOL"))
        return {Declared::Boolean, 0};
    return {};
}

FieldType fieldTypeOf(Declared d)
{
    switch (d) {
    case Declared::String: return FieldType::String;
    case Declared::SmallInt: return FieldType::SmallInt;
    case Declared::Integer: return FieldType::Integer;
    case Declared::LargeInt: return FieldType::LargeInt;
    case Declared::Float: return FieldType::Float;
    case Declared::Date: return FieldType::Date;
    case Declared::DateTime: return FieldType::DateTime;
    case Declared::Time: return FieldType::Time;
    case Declared::Memo: return FieldType::Memo;
    case Declared::Blob: return FieldType::Blob;
    case Declared::Boolean: return FieldType::Boolean;
    case Declared::None: break;
    }
    // For None this is only provisional: settleUntyped() sets the final type once the rows are in.
    return FieldType::String;
}

// The is_transparent mark, with std::equal_to<>, lets the map be searched with a string_view over
// SQLite's buffer, without building a std::string for each cell.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Past this many distinct values a column is taken for one of mostly new values.
constexpr std::size_t kRememberedTexts = 256;

// What is known about one result column while its rows are read. cellOf() updates it cell by cell,
// and queryOn() uses it after the last row to fix the field's description.
struct ColumnPlan {
    DeclaredType declared;
    QString name;
    // Seen values, for columns without a declared type and for "required".
    bool sawNull = false, sawInteger = false, sawReal = false, sawText = false, sawBlob = false;
    // Starts true and turns false at the first integer outside 32 bits; it means something only
    // together with sawInteger.
    bool allFitInteger = true;
    qsizetype longest = 0;
    // The texts this column has given, by their bytes, so that a value repeated on many
    // rows (a code, the name of a position in a join) is one shared string rather than one
    // made per cell. A column that keeps giving new values stops being remembered.
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> texts;
    qint64 textHits = 0;
    bool remembersTexts = true;
};

// Answers -1 for anything that is not a digit, so that it cannot be confused with a real 0. The
// caller must have checked that count characters are there.
int digitsAt(const char* p, int count)
{
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return -1;
        value = value * 10 + (p[k] - '0');
    }
    return value;
}

// 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM[:SS[.fff]]' (or with 'T'), or 'HH:MM[:SS]' for times.
bool parseIsoDateTime(const char* p, int n, bool timeOnly, double& result)
{
    double date = 0.0;
    int pos = 0;
    if (!timeOnly) {
        if (n < 10 || p[4] != '-' || p[7] != '-')
            return false;
        const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
        if (y < 0 || m < 0 || d < 0 || !platform::tryEncodeDate(y, m, d, date))
            return false;
        pos = 10;
        if (pos == n) {
            result = date;
            return true;
        }
        if (p[pos] != ' ' && p[pos] != 'T')
            return false;
        ++pos;
    }
    if (n - pos < 5 || p[pos + 2] != ':')
        return false;
    const int h = digitsAt(p + pos, 2), mi = digitsAt(p + pos + 3, 2);
    int s = 0, ms = 0;
    pos += 5;
    if (pos < n) {
        if (p[pos] != ':' || n - pos < 3)
            return false;
        s = digitsAt(p + pos + 1, 2);
        pos += 3;
        if (pos < n) {
            if (p[pos] != '.')
                return false;
            ++pos;
            int scale = 100;
            // The scale goes 100, 10, 1 and then 0, so digits past the third are read but add
            // nothing: ".1239" gives 123 ms.
            for (; pos < n && p[pos] >= '0' && p[pos] <= '9'; ++pos, scale /= 10)
                ms += (p[pos] - '0') * scale;
            if (pos != n)
                return false;
        }
    }
    double time = 0.0;
    if (h < 0 || mi < 0 || s < 0 || !platform::tryEncodeTime(h, mi, s, ms, time))
        return false;
    result = timeOnly ? time : platform::combineDateTime(date, time);
    return true;
}

// Ends the whole query, since one cell that does not fit its declared type is treated as an error
// and not turned into a null. The cell must not be NULL, because its text goes into the message.
[[noreturn]] void badValue(const ColumnPlan& col, sqlite3_stmt* stmt, int i, const char* expected)
{
    refuse(QStringLiteral("Valor no válido en la columna %1 (se esperaba %2): %3")
               .arg(col.name, QString::fromUtf8(expected),
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)))));
}

Variant textVariant(sqlite3_stmt* stmt, int i, ColumnPlan& col)
{
    // The text has to be asked for before its length: sqlite3_column_text may convert the value, a
    // number for instance, and sqlite3_column_bytes then measures the converted form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    const int n = sqlite3_column_bytes(stmt, i);
    const std::string_view bytes(p, static_cast<std::size_t>(n));
    if (col.remembersTexts) {
        if (const auto known = col.texts.find(bytes); known != col.texts.end()) {
            ++col.textHits;
            return Variant(known->second);
        }
    }
    const QString text = QString::fromUtf8(p, n);
    // A remembered text returns earlier, but it was counted here the first time it appeared, so
    // the maximum is still right.
    col.longest = std::max(col.longest, text.size());
    if (col.remembersTexts) {
        if (col.texts.size() < kRememberedTexts) {
            // With 256 texts stored, the next new one decides. If fewer than 256 cells had been
            // found in the map, it is emptied and no longer consulted; otherwise it stays as it
            // is, and values outside it are built cell by cell.
            col.texts.emplace(bytes, text);
        } else if (col.textHits < static_cast<qint64>(col.texts.size())) {
            col.remembersTexts = false;
            col.texts = {};
        }
    }
    return Variant(text);
}

// Accepts an integer stored in any of SQLite's forms: 3.0 gives 3 and the text " 42 " gives 42,
// while 3.5 and "42.0" as text are refused.
qint64 integerValue(sqlite3_stmt* stmt, int i, int type, ColumnPlan& col)
{
    if (type == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, i);
    if (type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(stmt, i);
        // The bound lies a little under 2^63, about 9.223e18, past which the conversion to qint64
        // would be undefined. An infinity passes the floor test but fails this one.
        if (std::floor(d) == d && std::abs(d) < 9.2e18)
            return static_cast<qint64>(d);
        badValue(col, stmt, i, "un número entero");
    }
    bool ok = false;
    const qint64 v = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))).trimmed().toLongLong(&ok);
    if (!ok)
        badValue(col, stmt, i, "un número entero");
    return v;
}

// Converts one cell to its column's declared type, or keeps SQLite's own type if none was declared
// and notes it in the plan. The storage type is asked once, before any conversion, because SQLite
// does not define its answer afterwards.
Variant cellOf(sqlite3_stmt* stmt, int i, ColumnPlan& col)
{
    const int type = sqlite3_column_type(stmt, i);
    if (type == SQLITE_NULL) {
        col.sawNull = true;
        return Variant::null();
    }
    switch (col.declared.kind) {
    case Declared::String:
    case Declared::Memo:
        return textVariant(stmt, i, col);
    case Declared::SmallInt: {
        const qint64 v = integerValue(stmt, i, type, col);
        // SQLite stores up to 64 bits whatever the declaration says, so a 40000 in a SMALLINT
        // column is possible. It is refused here, where the cast would otherwise turn it into
        // -25536.
        if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
            badValue(col, stmt, i, "un entero de 16 bits");
        return Variant(static_cast<qint16>(v));
    }
    case Declared::Integer: {
        const qint64 v = integerValue(stmt, i, type, col);
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            badValue(col, stmt, i, "un entero de 32 bits");
        return Variant(static_cast<qint32>(v));
    }
    case Declared::LargeInt:
        return Variant(integerValue(stmt, i, type, col));
    case Declared::Float: {
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return Variant(sqlite3_column_double(stmt, i));
        bool ok = false;
        const double d = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))).trimmed().toDouble(&ok);
        if (!ok)
            badValue(col, stmt, i, "un número");
        return Variant(d);
    }
    case Declared::Boolean:
        // Text other than these four words falls through to the integer reading: "1" is true, "0"
        // is false, and anything that is not a number is refused.
        if (type == SQLITE_TEXT) {
            const QByteArray t = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))).trimmed().toLower();
            if (t == "true" || t == "t")
                return Variant(true);
            if (t == "false" || t == "f")
                return Variant(false);
        }
        return Variant(integerValue(stmt, i, type, col) != 0);
    case Declared::Date:
    case Declared::DateTime:
    case Declared::Time: {
        double value = 0.0;
        // Only text is taken as a date; a number in such a column is refused, because its meaning
        // as a date would be ambiguous.
        if (type != SQLITE_TEXT
            || !parseIsoDateTime(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i),
                                 col.declared.kind == Declared::Time, value))
            badValue(col, stmt, i, "una fecha ISO");
        return Variant::fromDate(value);
    }
    case Declared::Blob: {
        const void* p = sqlite3_column_blob(stmt, i);
        return Variant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, i)));
    }
    case Declared::None:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, i);
        col.sawInteger = true;
        col.allFitInteger = col.allFitInteger && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
        // Kept in 64 bits for now, since a later row may be larger; settleUntyped() narrows the
        // column if it can.
        return Variant(v);
    }
    case SQLITE_FLOAT:
        col.sawReal = true;
        return Variant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
        col.sawBlob = true;
        const void* p = sqlite3_column_blob(stmt, i);
        return Variant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, i)));
    }
    default:
        col.sawText = true;
        return textVariant(stmt, i, col);
    }
}

// Settles the type of a column without declared type from the values it returned and
// brings every value to that type.
void settleUntyped(DataPacket& packet, std::size_t column, const ColumnPlan& col)
{
    FieldDescriptor& f = packet.fields[column];
    const std::size_t width = packet.fields.size();
    auto each = [&](auto&& change) {
        // The cells lie row after row in one vector, so a column is reached by starting at its
        // index and jumping a whole row each time: column 1 of 3 is cells 1, 4, 7 and so on.
        for (std::size_t k = column; k < packet.cells.size(); k += width)
            if (!packet.cells[k].isNull())
                change(packet.cells[k]);
    };
    if (col.sawBlob) {
        f.type = FieldType::Blob;
        each([](Variant& v) { if (v.kind() != VariantKind::Bytes) v = Variant(v.toString().toUtf8()); });
    } else if (col.sawText) {
        f.type = FieldType::String;
        // col.longest knows only the values that came as text; numbers turned into text here may
        // be longer and are measured as they change.
        qsizetype longest = col.longest;
        each([&](Variant& v) {
            if (v.kind() != VariantKind::String) {
                v = Variant(v.toString());
                longest = std::max(longest, v.toString().size());
            }
        });
        f.size = longest > 0 ? static_cast<int>(longest) : 255;
    } else if (col.sawReal) {
        f.type = FieldType::Float;
        each([](Variant& v) { if (v.kind() != VariantKind::Double) v = Variant(v.toDouble()); });
    } else if (col.sawInteger) {
        f.type = col.allFitInteger ? FieldType::Integer : FieldType::LargeInt;
        if (col.allFitInteger)
            each([](Variant& v) { v = Variant(v.toInt()); });
    } else {
        f.type = FieldType::String;
        f.size = 255;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(const QString& path)
    : path_(path), reader_(std::make_unique<Connection>()), writer_(std::make_unique<Connection>())
{
    // The writer waits for the first write: it switches the file to WAL, and a database
    // that is only read (a report run, a read-only file, a full disk) is left as it is.
    reader_->open(path, true);
}

// Defined here and not left to the header because destroying the unique_ptr members needs
// Connection's full definition.
SqliteDatabase::~SqliteDatabase() = default;

// Applies a step to the reader now, to the writer if it is open, and records it for a writer
// opened later. Each step may run on two connections, and again if opening the writer is retried,
// so it must hold its data by value and work on a fresh connection. If it throws, it is not
// recorded.
void SqliteDatabase::configure(const std::function<void(Connection&)>& step)
{
    {
        std::lock_guard lock(reader_->mutex);
        step(*reader_);
    }
    // The reader's lock has already been released by the block above. Holding both would invert
    // the order of a write transaction, which translates its SQL through the reader while it holds
    // the writer, and the two could wait for each other.
    std::lock_guard lock(writer_->mutex);
    if (writer_->db != nullptr)
        step(*writer_);
    writerSetup_.push_back(step);
}

// The lock is released on return, and WriteTransaction takes it again for itself. That works
// because, once open, the handle is not closed before the database object goes. The recorded steps
// run in the order they were given.
SqliteDatabase::Connection& SqliteDatabase::openedWriter(const QueryLimits& limits)
{
    std::lock_guard lock(writer_->mutex);
    if (writer_->db == nullptr) {
        try {
            writer_->open(path_, false);
            writer_->switchToWal(limits);
            for (const std::function<void(Connection&)>& step : writerSetup_)
                step(*writer_);
        } catch (const EDatabaseError&) {
            // Tried again by the next write, on a connection of its own.
            sqlite3_close_v2(writer_->db);
            writer_->db = nullptr;
            throw;
        }
    }
    return *writer_;
}

// Replaces the whole list; it does not add to it. The remembered column kinds are dropped because
// columnKind() answers Unknown for these tables, and earlier answers could say otherwise.
void SqliteDatabase::setUnreadableTables(const QStringList& tables)
{
    QSet<QString> set;
    for (const QString& t : tables)
        set.insert(t.toUpper());
    configure([set](Connection& c) { c.unreadable = set; });
    std::lock_guard lock(kindsMutex_);
    kinds_.clear();
}

// Puts a temporary view with the table's own name in front of it. SQLite looks up an unqualified
// name in the temporary schema first, so a client naming the table reads the view, while
// authorize() refuses the column in the main table. There is one varsel_propio table per
// connection, so a second call fails when creating it. The names go into the SQL unquoted and must
// be plain identifiers.
void SqliteDatabase::keepColumnToItsUser(const QString& table, const QString& column, const QString& ownerColumn)
{
    QStringList shown;
    QString declared;
    {
        Connection& c = *reader_;
        std::lock_guard lock(c.mutex);
        sqlite3_stmt* raw = nullptr;
        // Compiled but not run: only the names and declared types of its columns are wanted.
        const QByteArray probe = QStringLiteral("SELECT * FROM main.%1").arg(table).toUtf8();
        c.mode = Connection::Mode::Trusted;
        const int rc = sqlite3_prepare_v2(c.db, probe.constData(), -1, &raw, nullptr);
        c.mode = Connection::Mode::Read;
        const Statement stmt(raw);
        c.check(rc, "columns");
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(raw, i));
            const bool kept = name.compare(column, Qt::CaseInsensitive) == 0;
            if (kept)
                declared = QString::fromUtf8(sqlite3_column_decltype(raw, i));
            // For a table T with columns A and B, keeping B, the list is "t.A, o.B". The view must
            // not mention t.B, since authorize() refuses that column even to a view.
            shown << (kept ? QStringLiteral("o.") : QStringLiteral("t.")) + name;
        }
    }
    // The value comes from a one-row table whose column is computed, so that it keeps the
    // column's declared type (a view's expression would lose it), and that row joins the
    // user's own row only.
    const QByteArray setup[] = {
        QStringLiteral("CREATE TEMP TABLE varsel_propio (fila INTEGER, %1 %2 GENERATED ALWAYS AS (varsel_valor_propio()) VIRTUAL)")
            .arg(column, declared)
            .toUtf8(),
        QByteArrayLiteral("INSERT INTO temp.varsel_propio (fila) VALUES (1)"),
        QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%1 t LEFT JOIN temp.varsel_propio o "
                       "ON upper(t.%3) = upper(varsel_usuario())")
            .arg(table, shown.join(QStringLiteral(", ")), ownerColumn)
            .toUtf8(),
    };
    const QString kept = table.toUpper() + u'.' + column.toUpper();
    const QByteArray ownValueSql =
        QStringLiteral("SELECT %1 FROM main.%2 WHERE upper(%3) = upper(?1)").arg(column, table, ownerColumn).toUtf8();
    configure([=](Connection& c) {
        // The connection's own temporary schema.
        for (const QByteArray& statement : setup)
            c.setUp(statement);
        c.userOnly.insert(kept);
        c.ownValueSql = ownValueSql;
    });
    std::lock_guard lock(kindsMutex_);
    kinds_.clear();
}

// Hides the table behind a view of the same name that returns only the rows meeting the condition,
// which may name the table by its alias t and call varsel_usuario(). Marking the table in
// rowsOfUser then makes authorize() refuse reads of the main table that do not come through a
// view.
void SqliteDatabase::keepRowsToTheirUser(const QString& table, const QString& condition)
{
    addView(table, QStringLiteral("SELECT * FROM main.%1 t WHERE %2").arg(table, condition));
    const QString kept = table.toUpper();
    configure([kept](Connection& c) { c.rowsOfUser.insert(kept); });
    std::lock_guard lock(kindsMutex_);
    kinds_.clear();
}

void SqliteDatabase::refuseTablesPastTheirViews(const std::vector<dialect::Token>& tokens)
{
    QSet<QString> kept;
    {
        std::lock_guard lock(reader_->mutex);
        kept = reader_->rowsOfUser;
    }
    // The authorizer tells a read inside a view from one at the top, but a common table
    // expression counts as a view there: a table kept to its user is named as such, never
    // through its schema (main.GN_NOTAS), where a statement of its own could reach it.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i - 1].kind != dialect::TokenKind::Dot)
            continue;
        QString name = tokens[i].text.toUpper();
        name.remove(u'[').remove(u']').remove(u'`');
        if (kept.contains(name))
            refuse(QStringLiteral("Sentencia rechazada: la tabla %1 solo se lee por su nombre, con las filas de su usuario.")
                       .arg(tokens[i].text));
    }
}

// The view lives in each connection's temporary schema, so the database file is not changed. A
// view with the name of a table hides it from statements that do not name the schema.
void SqliteDatabase::addView(const QString& name, const QString& select)
{
    const QByteArray view = QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(name, select).toUtf8();
    configure([view](Connection& c) { c.setUp(view); });
}

DataPacket SqliteDatabase::query(const QString& sql, const std::vector<Param>& params, const QueryLimits& limits,
                                 qint64 wantedRows, const QString& user)
{
    Connection& c = *reader_;
    std::lock_guard lock(c.mutex);
    // Set under the same lock that covers the whole query, so the functions that answer for the
    // user cannot see another caller's name halfway. Clearing the remembered value keeps one
    // user's from reaching the next.
    c.user = user.toUtf8();
    c.ownValueRead = false;
    c.ownValue.reset();
    return queryOn(c, sql, params, limits, wantedRows);
}

// Reads through either connection; the caller must hold its mutex. A negative wantedRows asks for
// all the rows, while a positive one ends the reading quietly at that number.
DataPacket SqliteDatabase::queryOn(Connection& c, const QString& sql, const std::vector<Param>& params,
                                   const QueryLimits& limits, qint64 wantedRows)
{
    checkLength(sql, limits);
    // Set on each call because on the writer an earlier WriteTransaction::execute() leaves Write
    // behind.
    c.mode = Connection::Mode::Read;
    c.apply(limits);
    Statement stmt = prepareOne(c, sql, limits.maxMilliseconds);
    // A second barrier after the authorizer: SQLite itself says whether the compiled statement
    // would write to the database.
    if (!sqlite3_stmt_readonly(stmt.get()))
        refuse(QStringLiteral("Sentencia rechazada: una consulta de lectura no puede modificar datos."));
    bindParams(stmt.get(), params, limits);

    const int columns = sqlite3_column_count(stmt.get());
    const auto width = static_cast<std::size_t>(columns);
    DataPacket packet;
    packet.fields.resize(width);
    std::vector<ColumnPlan> plans(width);
    for (int i = 0; i < columns; ++i) {
        ColumnPlan& plan = plans[static_cast<std::size_t>(i)];
        FieldDescriptor& f = packet.fields[static_cast<std::size_t>(i)];
        plan.name = QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
        plan.declared = declaredType(sqlite3_column_decltype(stmt.get(), i));
        f.name = plan.name;
        f.type = fieldTypeOf(plan.declared.kind);
        f.size = plan.declared.kind == Declared::String ? plan.declared.size : 0;
        const char* table = sqlite3_column_table_name(stmt.get(), i);
        const char* origin = sqlite3_column_origin_name(stmt.get(), i);
        // Both names are null for a column that is an expression, and the field's required and key
        // marks then keep their defaults. The database name is passed along so that a temporary
        // table is not mistaken for one of the main file.
        if (table != nullptr && origin != nullptr) {
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(c.db, sqlite3_column_database_name(stmt.get(), i), table, origin, nullptr,
                                              nullptr, &notNull, &primaryKey, &autoIncrement) == SQLITE_OK) {
                f.required = notNull != 0;
                f.key = primaryKey != 0;
            }
        }
    }

    // Rows are gathered in chunks and moved into the packet at the end: Variant has no
    // non-throwing move, so a growing vector would copy every cell at each reallocation.
    constexpr std::size_t chunkRows = 4096;
    std::vector<std::vector<Variant>> chunks;
    qint64 rows = 0;
    qint64 answerBytes = 0;
    // Starts after compiling and binding, so the limit covers the reading of the rows, including
    // their conversion.
    const Deadline deadline(c, limits.maxMilliseconds);
    for (;;) {
        if (wantedRows >= 0 && rows >= wantedRows)
            break;
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            c.fail(rc, limits.maxMilliseconds);
        // Tested only once SQLite has produced another row: with a maximum of 1000, an answer of
        // exactly 1000 rows passes and the 1001st is refused. A negative maximum means no limit.
        if (limits.maxRows >= 0 && rows >= limits.maxRows)
            refuse(QStringLiteral("La consulta devuelve más de %1 filas, el máximo permitido; restrinja la selección.")
                       .arg(limits.maxRows));
        // A new chunk is opened when the next row would not fit, so a vector does not grow past
        // its reservation. With 10 columns a chunk reserves 40,960 cells, and a row is not split
        // between two chunks.
        if (chunks.empty() || chunks.back().size() + width > chunks.back().capacity()) {
            chunks.emplace_back();
            chunks.back().reserve(std::max<std::size_t>(width, 1) * chunkRows);
        }
        // Measured before the row is taken, so that no row beyond the limit is ever held.
        qint64 rowBytes = 0;
        for (int i = 0; i < columns; ++i) {
            const int type = sqlite3_column_type(stmt.get(), i);
            // A text is held as UTF-16: twice its bytes, near enough.
            const qint64 bytes = type == SQLITE_TEXT ? 2LL * sqlite3_column_bytes(stmt.get(), i)
                : type == SQLITE_BLOB              ? sqlite3_column_bytes(stmt.get(), i)
                                                   : 0;
            rowBytes += kCellBytes + bytes;
        }
        addAnswerBytes(&answerBytes, rowBytes, limits);
        std::vector<Variant>& chunk = chunks.back();
        for (int i = 0; i < columns; ++i)
            chunk.push_back(cellOf(stmt.get(), i, plans[static_cast<std::size_t>(i)]));
        ++rows;
    }
    // An answer that fits in one chunk is handed over whole, without moving its cells one by one.
    if (chunks.size() == 1) {
        packet.cells = std::move(chunks.front());
    } else {
        packet.cells.reserve(static_cast<std::size_t>(rows) * width);
        for (auto& chunk : chunks) {
            for (Variant& v : chunk)
                packet.cells.push_back(std::move(v));
            // Frees each chunk as soon as its cells have gone, so both copies do not stay in
            // memory until the end.
            chunk = {};
        }
    }
    for (std::size_t i = 0; i < width; ++i) {
        // A column declared NOT NULL can still return nulls, on the outer side of a LEFT JOIN for
        // instance, and the packet must not call it required then.
        if (plans[i].sawNull)
            packet.fields[i].required = false;
        if (plans[i].declared.kind == Declared::None)
            settleUntyped(packet, i, plans[i]);
    }
    return packet;
}

// One statement in a transaction of its own. If it throws, commit() is not reached and the
// transaction's destructor undoes it.
int SqliteDatabase::execute(const QString& sql, const std::vector<Param>& params, const QStringList& allowedTables,
                            const QueryLimits& limits)
{
    WriteTransaction transaction(*this, allowedTables, limits);
    const int changed = transaction.execute(sql, params, limits);
    transaction.commit();
    return changed;
}

// Opens the writer if needed and holds its lock for the whole transaction, so write transactions
// of this object run one after another. If the constructor throws, the destructor does not run,
// which is why the mode is put back before the result is checked.
SqliteDatabase::WriteTransaction::WriteTransaction(SqliteDatabase& database, const QStringList& allowedTables,
                                                  const QueryLimits& limits)
    : database_(database), lock_(database.openedWriter(limits).mutex)
{
    Connection& c = *database_.writer_;
    c.writable.clear();
    for (const QString& t : allowedTables)
        c.writable.insert(t.toUpper());
    c.apply(limits);
    // The lock is taken first, waiting no longer than a write may take, so that a write in
    // progress elsewhere makes this one wait for it instead of failing midway.
    c.mode = Connection::Mode::Trusted;
    const int begun = sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    c.mode = Connection::Mode::Read;
    if ((begun & 0xff) == SQLITE_BUSY)
        refuseBusyWrite(limits.maxWriteMilliseconds);
    if (begun != SQLITE_OK)
        c.fail(begun, limits.maxWriteMilliseconds);
}

SqliteDatabase::WriteTransaction::~WriteTransaction()
{
    Connection& c = *database_.writer_;
    // After a commit, or a failure for which SQLite undid everything, no transaction is open and a
    // ROLLBACK would be an error.
    if (open_ && !sqlite3_get_autocommit(c.db)) {
        try {
            c.trustedExec("ROLLBACK");
        } catch (const EDatabaseError&) {
            // The connection closes the transaction when it closes; nothing was committed.
        }
    }
    c.mode = Connection::Mode::Read;
    c.writable.clear();
}

// Each statement is all or nothing inside the transaction. If the second of two inserts fails on a
// repeated key, only its own changes are undone, the first stays and the caller may still commit.
// The result is the number of rows changed; returned, if given, receives the first column of the
// rows a RETURNING clause gives.
int SqliteDatabase::WriteTransaction::execute(const QString& sql, const std::vector<Param>& params,
                                              const QueryLimits& limits, std::vector<qint64>* returned)
{
    requireOpen();
    checkLength(sql, limits);
    Connection& c = *database_.writer_;
    c.mode = Connection::Mode::Write;
    // Compiled and bound before the savepoint exists, so a refused statement throws with nothing
    // to undo.
    Statement stmt = prepareOne(c, sql, limits.maxWriteMilliseconds);
    if (sqlite3_stmt_readonly(stmt.get()))
        refuse(QStringLiteral("Sentencia rechazada: la sentencia no modifica datos; use una consulta de lectura."));
    bindParams(stmt.get(), params, limits);

    c.trustedExec("SAVEPOINT one_write");
    try {
        const Deadline deadline(c, limits.maxWriteMilliseconds);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (returned != nullptr)
                returned->push_back(sqlite3_column_int64(stmt.get(), 0));
        }
        if ((rc & 0xff) == SQLITE_BUSY)
            refuseBusyWrite(limits.maxWriteMilliseconds);
        if (rc != SQLITE_DONE)
            c.fail(rc, limits.maxWriteMilliseconds);
        const int changed = sqlite3_changes(c.db);
        // Finalized before the savepoint is released or rolled back, so that no statement is still
        // open on it; the count of changes was taken earlier.
        stmt.reset();
        c.trustedExec("RELEASE one_write");
        return changed;
    } catch (...) {
        stmt.reset();
        // Some failures end the whole transaction; then the writes before are gone too.
        lost_ = sqlite3_get_autocommit(c.db) != 0;
        if (!lost_) {
            try {
                // ROLLBACK TO undoes the changes but leaves the savepoint in place, and RELEASE
                // then removes it. If this fails, the state of the transaction is unknown and it
                // is given up as lost.
                c.trustedExec("ROLLBACK TO one_write; RELEASE one_write");
            } catch (const EDatabaseError&) {
                lost_ = true;
            }
        }
        throw;
    }
}

int SqliteDatabase::WriteTransaction::executeSuite(const QString& suiteSql, const std::vector<Param>& params,
                                                   const SessionDateFormat& session, const QueryLimits& limits,
                                                   std::vector<qint64>* returned)
{
    checkLength(suiteSql, limits);
    QueryLimits translated = limits;
    translated.maxStatementLength = 0; // the client's text was measured; the rewrite may be longer
    return execute(database_.translate(suiteSql, session).sql, params, translated, returned);
}

// Reads through the writer's connection, so it sees what this transaction has changed and not yet
// committed. The lock is already held, and for that reason it goes to queryOn() and not to
// query(), which uses the reader.
DataPacket SqliteDatabase::WriteTransaction::querySuite(const QString& suiteSql, const std::vector<Param>& params,
                                                       const SessionDateFormat& session, const QueryLimits& limits)
{
    requireOpen();
    checkLength(suiteSql, limits);
    QueryLimits translated = limits;
    translated.maxStatementLength = 0; // the client's text was measured; the rewrite may be longer
    return database_.queryOn(*database_.writer_, database_.translate(suiteSql, session).sql, params, translated, -1);
}

// Guards against going on after SQLite dropped the transaction: a later statement would run
// outside it, and a commit would seem to keep writes that are gone.
void SqliteDatabase::WriteTransaction::requireOpen() const
{
    if (lost_ || !open_)
        refuse(QStringLiteral("La transacción se perdió por un error anterior: no se guardó ningún cambio."));
}

void SqliteDatabase::WriteTransaction::commit()
{
    requireOpen();
    database_.writer_->trustedExec("COMMIT");
    // Reached only if COMMIT worked; if it throws, open_ stays true and the destructor rolls back.
    open_ = false;
}

// The translator asks for column types through columnKind(), which locks the reader. The reader's
// mutex cannot be taken twice by one thread, so this must be called without holding it.
dialect::Translation SqliteDatabase::translate(const QString& suiteSql, const SessionDateFormat& session)
{
    dialect::DialectOptions options;
    options.shortDateFormat = session.shortDateFormat;
    options.dateSeparator = session.dateSeparator;
    options.columnKind = [this](const QString& table, const QString& column) { return columnKind(table, column); };
    return dialect::translate(suiteSql, dialect::Engine::Sqlite, options);
}

DataPacket SqliteDatabase::querySuite(const QString& suiteSql, const std::vector<Param>& params,
                                      const SessionDateFormat& session, const QueryLimits& limits, qint64 wantedRows,
                                      const QString& user)
{
    checkLength(suiteSql, limits);
    QueryLimits translated = limits;
    translated.maxStatementLength = 0; // the client's text was measured; the rewrite may be longer
    const dialect::Translation translation = translate(suiteSql, session);
    // Checked on the translated tokens, before any lock is taken or the statement is compiled.
    refuseTablesPastTheirViews(translation.tokens);
    return query(translation.sql, params, translated, wantedRows, user);
}

int SqliteDatabase::executeSuite(const QString& suiteSql, const std::vector<Param>& params,
                                 const SessionDateFormat& session, const QStringList& allowedTables,
                                 const QueryLimits& limits)
{
    WriteTransaction transaction(*this, allowedTables, limits);
    const int changed = transaction.executeSuite(suiteSql, params, session, limits);
    transaction.commit();
    return changed;
}

// The key's columns come in the order of the table's columns, not that of the key. The list is
// empty for a table without a declared key, and also for one that does not exist or may not be
// read.
QStringList SqliteDatabase::primaryKey(const QString& table)
{
    Connection& c = *reader_;
    std::lock_guard lock(c.mutex);
    c.mode = Connection::Mode::Read;
    QString quoted = table;
    // Doubling the quotes keeps the name a single identifier: a"b is written "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    const QByteArray probe = QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(quoted).toUtf8();
    const QByteArray tableName = table.toUtf8();
    QStringList key;
    sqlite3_stmt* raw = nullptr;
    c.denial.clear();
    if (sqlite3_prepare_v3(c.db, probe.constData(), -1, SQLITE_PREPARE_NO_VTAB, &raw, nullptr) == SQLITE_OK) {
        Statement stmt(raw);
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
            const char* column = sqlite3_column_name(raw, i);
            int isKey = 0;
            // The table's own key: a view that keeps its rows to their user has none.
            if (sqlite3_table_column_metadata(c.db, "main", tableName.constData(), column, nullptr, nullptr, nullptr,
                                              &isKey, nullptr) == SQLITE_OK && isKey != 0)
                key.append(QString::fromUtf8(column));
        }
    }
    c.denial.clear();
    return key;
}

// Tells the translator whether a column holds dates, remembering the answer under "TABLE.COLUMN"
// in upper case. kindsMutex_ is not held while the reader is locked, so two threads may work out
// the same answer, and the second simply stores it again. Unknown is remembered too, and the
// methods that change tables or views for users clear the whole map.
dialect::ColumnKind SqliteDatabase::columnKind(const QString& table, const QString& column)
{
    const QString key = table.toUpper() + u'.' + column.toUpper();
    {
        std::lock_guard lock(kindsMutex_);
        const auto it = kinds_.constFind(key);
        if (it != kinds_.constEnd())
            return *it;
    }
    dialect::ColumnKind kind = dialect::ColumnKind::Unknown;
    {
        Connection& c = *reader_;
        std::lock_guard lock(c.mutex);
        c.mode = Connection::Mode::Read;
        const char* decl = nullptr;
        QByteArray declHolder;
        const QByteArray t = table.toUtf8(), col = column.toUtf8();
        bool found = false;
        // The metadata call does not go through the authorizer, so the refused tables are tested
        // by hand; for them the answer stays Unknown.
        if (!c.unreadable.contains(table.toUpper()) && !table.startsWith(u"sqlite_", Qt::CaseInsensitive)) {
            found = sqlite3_table_column_metadata(c.db, nullptr, t.constData(), col.constData(), &decl, nullptr, nullptr,
                                                  nullptr, nullptr) == SQLITE_OK;
            if (!found) {
                // A view: its columns carry the declared types of what they select.
                QString quoted = table;
                quoted.replace(u'"', QStringLiteral("\"\""));
                const QByteArray probe = QStringLiteral("SELECT * FROM \"%1\"").arg(quoted).toUtf8();
                sqlite3_stmt* raw = nullptr;
                c.denial.clear();
                if (sqlite3_prepare_v3(c.db, probe.constData(), -1, SQLITE_PREPARE_NO_VTAB, &raw, nullptr) == SQLITE_OK) {
                    Statement stmt(raw);
                    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
                        if (QString::fromUtf8(sqlite3_column_name(raw, i)).compare(column, Qt::CaseInsensitive) == 0) {
                            const char* d = sqlite3_column_decltype(raw, i);
                            // The text belongs to the statement, which is finalized at the end of
                            // this block, so it is copied. An expression in the view has no
                            // declared type: the copy is then an empty text, which ends as Other
                            // and not as Unknown, because the column does exist.
                            declHolder = d != nullptr ? QByteArray(d) : QByteArray();
                            decl = declHolder.constData();
                            found = true;
                            break;
                        }
                    }
                }
                c.denial.clear();
            }
        }
        if (found) {
            const Declared d = declaredType(decl).kind;
            kind = d == Declared::Date ? dialect::ColumnKind::Date
                 : d == Declared::DateTime ? dialect::ColumnKind::DateTime
                                           : dialect::ColumnKind::Other;
        }
    }
    std::lock_guard lock(kindsMutex_);
    kinds_.insert(key, kind);
    return kind;
}

} // namespace server
