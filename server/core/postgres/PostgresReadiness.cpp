#include "postgres/PostgresReadiness.h"

#include "postgres/PostgresConnection.h"

#include <libpq-fe.h>

namespace server::postgres {

namespace {

// The rows of one catalog query, first column only.
QStringList firstColumn(Connection& connection, const QByteArray& sql, const std::vector<const char*>& parameters = {})
{
    const Result result = connection.query(sql, parameters);
    QStringList values;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        values.append(QString::fromUtf8(PQgetvalue(result.get(), row, 0)));
    return values;
}

ReadinessFinding finding(const QStringList& wrong, const QString& good, const QString& bad)
{
    if (wrong.isEmpty())
        return {true, good};
    return {false, bad.arg(wrong.join(QStringLiteral(", ")))};
}

} // namespace

std::vector<ReadinessFinding> readinessOf(const QString& setting, const QStringList& schemaTables)
{
    const ConnectionSetting connectionSetting = parseSetting(setting);
    Canceller canceller;
    Connection connection(connectionSetting, Role::Server, canceller);
    const QByteArray roles = QByteArray("{") + connectionSetting.readerUser + ',' + connectionSetting.writerUser + ','
                             + connectionSetting.serverUser + '}';
    std::vector<ReadinessFinding> findings;

    QStringList lower;
    for (const QString& table : schemaTables)
        lower.append(table.toLower());
    const QByteArray wanted = ('{' + lower.join(u',') + '}').toUtf8();
    findings.push_back(finding(
        firstColumn(connection,
                    "SELECT upper(t) FROM unnest($1::text[]) t "
                    "WHERE to_regclass(format('public.%I', t)) IS NULL ORDER BY 1",
                    {wanted.constData()}),
        QStringLiteral("el esquema tiene las %1 tablas").arg(schemaTables.size()),
        QStringLiteral("faltan tablas del esquema: %1")));

    findings.push_back(finding(
        firstColumn(connection,
                    "SELECT r FROM unnest($1::text[]) r WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) "
                    "UNION ALL SELECT rolname || ' (' || CASE WHEN rolsuper THEN 'superusuario' ELSE 'BYPASSRLS' END || ')' "
                    "FROM pg_roles WHERE rolname = ANY($1::text[]) AND (rolsuper OR rolbypassrls) "
                    "UNION ALL SELECT DISTINCT pg_get_userbyid(relowner) || ' (es dueño de ' || relname || ')' "
                    "FROM pg_class WHERE pg_get_userbyid(relowner) = ANY($1::text[]) ORDER BY 1",
                    {roles.constData()}),
        QStringLiteral("los roles del servidor existen, no son dueños de nada ni saltan la seguridad de filas"),
        QStringLiteral("roles del servidor mal definidos: %1")));

    // What each role needs, and what the clients' roles must never have: the credentials.
    const QByteArray reader = connectionSetting.readerUser;
    const QByteArray writer = connectionSetting.writerUser;
    const QByteArray server = connectionSetting.serverUser;
    findings.push_back(finding(
        firstColumn(connection,
                    "SELECT p FROM (VALUES "
                    "($1 || ' no puede leer BI_EMPLE', NOT has_table_privilege($1, 'public.bi_emple', 'SELECT')), "
                    "($2 || ' no puede cambiar GN_CONSE', NOT has_table_privilege($2, 'public.gn_conse', 'UPDATE')), "
                    "($3 || ' no puede leer SV_USUAR', NOT has_table_privilege($3, 'public.sv_usuar', 'SELECT')), "
                    "($3 || ' no puede leer SV_PARAM', NOT has_table_privilege($3, 'public.sv_param', 'SELECT')), "
                    "($3 || ' no puede escribir GN_NOTAS', NOT has_table_privilege($3, 'public.gn_notas', 'INSERT')), "
                    "($1 || ' puede leer SV_USUAR', has_table_privilege($1, 'public.sv_usuar', 'SELECT')), "
                    "($2 || ' puede leer SV_USUAR', has_table_privilege($2, 'public.sv_usuar', 'SELECT')), "
                    "($1 || ' puede cambiar BI_EMPLE', has_table_privilege($1, 'public.bi_emple', 'UPDATE'))"
                    ") AS c(p, wrong) WHERE wrong",
                    {reader.constData(), writer.constData(), server.constData()}),
        QStringLiteral("cada rol tiene los privilegios de su tarea y no más"),
        QStringLiteral("privilegios que no corresponden: %1")));

    findings.push_back(finding(
        firstColumn(connection,
                    "SELECT upper(c.relname) FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace "
                    "AND c.relkind = 'r' AND NOT c.relrowsecurity AND (c.relname = 'gn_uempr' OR EXISTS "
                    "(SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname IN ('cod_empr', 'emp_vari') "
                    "AND NOT a.attisdropped)) ORDER BY 1"),
        QStringLiteral("la seguridad de filas está activa en las tablas de cada empresa"),
        QStringLiteral("tablas sin seguridad de filas: %1")));
    return findings;
}

} // namespace server::postgres
