/*
 * Asks the catalogs, over a single connection of the Server role, whether tables, grants and row
 * security are what the service relies on. The constant lists say what to ask, Catalog turns each
 * question into a query with a yes-or-no answer, and missingForService walks the lists and gathers
 * a sentence for each shortfall instead of stopping at the first. Existence is settled before
 * privileges and policies, because those questions raise an error on an unknown table. Some
 * questions expect a yes and others a no, so the sense of each condition matters when a check is
 * added.
 */
#include "postgres/PostgresReadiness.h"

#include "postgres/PostgresConnection.h"

#include <libpq-fe.h>

namespace server::postgres {

namespace {

// The tables every role reads, as grants.sql gives them.
const char* const kReportTables[] = {
    "gn_empre", "gn_uempr", "gn_digif", "gn_ddigi", "gn_docum", "gn_conse", "gn_perco", "nm_escar",
    "ac_tipca", "ac_nivel", "nm_mdeja", "bi_cargo", "gn_ccost", "gn_nivel", "gn_anive", "bi_emple",
    "ac_plant", "nm_contr", "nm_encar", "gn_notas", "gn_nfile", "gn_conot"};

// Tables that keep their rows to the transaction's user.
const char* const kGuardedTables[] = {
    "gn_empre", "gn_uempr", "gn_digif", "gn_docum", "gn_conse", "gn_perco", "nm_escar", "ac_tipca",
    "ac_nivel", "nm_mdeja", "bi_cargo", "gn_ccost", "gn_nivel", "gn_anive", "bi_emple", "ac_plant",
    "nm_contr", "nm_encar", "gn_conot", "gn_notas", "gn_nfile"};

struct Privilege {
    Role role;
    const char* table;
    const char* privilege;
};

// What each role's job needs beyond reading the report tables.
const Privilege kJobs[] = {
    {Role::Writer, "gn_conse", "UPDATE"},     {Role::Writer, "gn_perco", "UPDATE"},
    {Role::Server, "sv_usuar", "SELECT"},     {Role::Server, "sv_param", "SELECT"},
    {Role::Server, "gn_notas", "INSERT"},     {Role::Server, "gn_notas", "UPDATE"},
    {Role::Server, "gn_notas", "DELETE"},     {Role::Server, "gn_nfile", "INSERT"},
    {Role::Server, "gn_nfile", "UPDATE"},     {Role::Server, "gn_nfile", "DELETE"},
    {Role::Server, "gn_conot", "INSERT"},     {Role::Server, "gn_conot", "DELETE"},
    {Role::Server, "varsel_numeros_nota", "SELECT"},
};

class Catalog {
public:
    explicit Catalog(Connection& connection) : connection_(connection) {}

    // A yes needs a first row whose first column is the text 't'. No row and SQL NULL both count
    // as no, since libpq gives an empty string for NULL.
    bool yes(const char* sql, std::vector<const char*> parameters = {})
    {
        const Result result = connection_.query(sql, parameters);
        return PQntuples(result.get()) > 0 && *PQgetvalue(result.get(), 0, 0) == 't';
    }

    // to_regclass answers NULL for an unknown name where a ::regclass cast would raise, so this
    // can be asked of any table.
    bool exists(const char* table)
    {
        return yes("SELECT to_regclass('public.' || $1) IS NOT NULL", {table});
    }

    // PostgreSQL raises an error here when the role or the table does not exist, so callers ask
    // exists() first. With the usual logins, the first entry of kJobs becomes
    // has_table_privilege('varsel_escritura', 'public.gn_conse', 'UPDATE').
    bool may(const QByteArray& role, const char* table, const char* privilege)
    {
        return yes("SELECT has_table_privilege($1, 'public.' || $2, $3)", {role.constData(), table, privilege});
    }

private:
    Connection& connection_;
};

} // namespace

QStringList missingForService(const ConnectionSetting& setting)
{
    Canceller canceller; // never asked: the catalog's questions are short
    // Declared after the canceller it refers to, so that it is destroyed first.
    Connection connection(setting, Role::Server, canceller);
    Catalog catalog(connection);
    QStringList missing;
    // Upper case is for the sentences only; the queries take the names in lower case, as the
    // catalogs keep them.
    const auto name = [](const char* table) { return QString::fromLatin1(table).toUpper(); };
    const Role roles[] = {Role::Reader, Role::Writer, Role::Server};

    for (const char* table : {"gn_empre", "gn_uempr", "gn_usuar", "sv_usuar", "sv_param"}) {
        if (!catalog.exists(table))
            missing.append(QStringLiteral("falta la tabla %1 (schema.sql)").arg(name(table)));
    }
    for (const char* table : kReportTables) {
        if (!catalog.exists(table)) {
            missing.append(QStringLiteral("falta la tabla %1 (schema.sql)").arg(name(table)));
            // Without this the privilege question below would raise and end the whole check.
            continue;
        }
        for (const Role role : roles) {
            if (!catalog.may(setting.user(role), table, "SELECT"))
                missing.append(QStringLiteral("el rol %1 no puede leer la tabla %2 (grants.sql)")
                                   .arg(QString::fromUtf8(setting.user(role)), name(table)));
        }
    }
    for (const Privilege& job : kJobs) {
        if (catalog.exists(job.table) && !catalog.may(setting.user(job.role), job.table, job.privilege))
            missing.append(QStringLiteral("el rol %1 no tiene %2 sobre %3 (grants.sql)")
                               .arg(QString::fromUtf8(setting.user(job.role)), QString::fromLatin1(job.privilege),
                                    name(job.table)));
    }
    // What would let a client's statement past the boundaries.
    for (const Role role : {Role::Reader, Role::Writer}) {
        // The sense is reversed from here on: a yes is what gets reported.
        for (const char* table : {"sv_usuar", "sv_param"}) {
            if (catalog.exists(table) && catalog.may(setting.user(role), table, "SELECT"))
                missing.append(QStringLiteral("el rol %1 no debe poder leer la tabla %2 (grants.sql)")
                                   .arg(QString::fromUtf8(setting.user(role)), name(table)));
        }
    }
    for (const Role role : roles) {
        // Such a role skips row policies however they are written, so the policies checked below
        // would not hold it back.
        if (catalog.yes("SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = $1", {setting.user(role).constData()}))
            missing.append(QStringLiteral("el rol %1 pasa por encima de la seguridad de filas (SUPERUSER o BYPASSRLS)")
                               .arg(QString::fromUtf8(setting.user(role))));
        // Row security does not bind a table's owner unless it is forced on the table. Ownership
        // in any schema counts.
        if (catalog.yes("SELECT count(*) > 0 FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner WHERE r.rolname = $1",
                        {setting.user(role).constData()}))
            missing.append(QStringLiteral("el rol %1 es dueño de tablas, y su dueño no está sujeto a la seguridad de filas")
                               .arg(QString::fromUtf8(setting.user(role))));
    }
    // Each of these is also in kReportTables, so a missing one has been reported already and can
    // be skipped.
    for (const char* table : kGuardedTables) {
        if (!catalog.exists(table))
            continue;
        // Both halves are needed: policies have no effect while row security is off, and row
        // security without a policy hides every row from the roles it binds.
        if (!catalog.yes("SELECT relrowsecurity AND EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = c.oid)"
                         " FROM pg_class c WHERE c.oid = ('public.' || $1)::regclass",
                         {table}))
            missing.append(QStringLiteral("la tabla %1 no tiene la seguridad de filas activa con sus políticas (grants.sql)")
                               .arg(name(table)));
    }
    // A missing schema also gives NULL here, so one sentence covers both cases.
    if (!catalog.yes("SELECT to_regclass('varsel_usuario.gn_usuar') IS NOT NULL"))
        missing.append(QStringLiteral("falta la vista VARSEL_USUARIO.GN_USUAR que guarda las claves de correo (grants.sql)"));
    return missing;
}

} // namespace server::postgres
