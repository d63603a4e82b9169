/*
 * Answers questions about tables from two caches, name to oid and oid to table, and asks
 * PostgreSQL on the caller's connection only for what they lack. byName finds the oid and leaves
 * the rest to byOid. The mutex guards the maps alone and is not held during a query, so a slow
 * look-up does not stop other threads. Tables are handed out as shared pointers to const and are
 * not changed once stored.
 */
#include "postgres/PostgresCatalog.h"

#include "postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <algorithm>

namespace server::postgres {

namespace {

// Type oids of PostgreSQL's date and date-time columns.
constexpr unsigned kDateOid = 1082;
constexpr unsigned kTimestampOid = 1114;
constexpr unsigned kTimestampWithZoneOid = 1184;

dialect::ColumnKind kindOf(unsigned type)
{
    if (type == kDateOid)
        return dialect::ColumnKind::Date;
    if (type == kTimestampOid || type == kTimestampWithZoneOid)
        return dialect::ColumnKind::DateTime;
    return dialect::ColumnKind::Other;
}

// Oids use the full 32 bits, so a signed int would not hold the upper half of them.
unsigned unsignedValue(const PGresult* result, int row, int column)
{
    return static_cast<unsigned>(QByteArray(PQgetvalue(result, row, column)).toULong());
}

} // namespace

// The number is no index: after its second column is dropped, a table has the numbers 1 and 3. The
// pointer is good only as long as the table lives.
const CatalogColumn* CatalogTable::column(int number) const
{
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& c) { return c.number == number; });
    return found == columns.end() ? nullptr : &*found;
}

const CatalogColumn* CatalogTable::column(const QString& name) const
{
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == columns.end() ? nullptr : &*found;
}

// Key order can differ from column order: for a key (B, A) on columns A, B the positions are 2 and
// 1, and the result is B, A.
QStringList CatalogTable::primaryKey() const
{
    std::vector<const CatalogColumn*> key;
    for (const CatalogColumn& c : columns)
        if (c.keyPosition > 0)
            key.push_back(&c);
    std::sort(key.begin(), key.end(),
              [](const CatalogColumn* a, const CatalogColumn* b) { return a->keyPosition < b->keyPosition; });
    QStringList names;
    for (const CatalogColumn* c : key)
        names.append(c->name);
    return names;
}

std::shared_ptr<const CatalogTable> Catalog::byName(Connection& connection, const QString& table)
{
    const QString key = table.toUpper();
    unsigned oid = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = oids_.constFind(key);
        if (found != oids_.constEnd()) {
            // A stored 0 means that PostgreSQL was asked before and knew no such table, so
            // repeated misses cost no query.
            if (*found == 0)
                return nullptr;
            oid = *found;
        }
    }
    if (oid == 0) {
        // to_regclass reads the name as the statement does: unquoted, folded, on the search path.
        const QByteArray name = table.toUtf8();
        const Result result = connection.query("SELECT to_regclass($1)::oid", {name.constData()});
        oid = PQgetisnull(result.get(), 0, 0) ? 0 : unsignedValue(result.get(), 0, 0);
        std::lock_guard lock(mutex_);
        oids_.insert(key, oid);
        if (oid == 0)
            return nullptr;
    }
    return byOid(connection, oid);
}

std::shared_ptr<const CatalogTable> Catalog::byOid(Connection& connection, unsigned oid)
{
    {
        std::lock_guard lock(mutex_);
        if (const auto found = tables_.constFind(oid); found != tables_.constEnd())
            return *found;
    }
    const QByteArray text = QByteArray::number(oid);
    // WITH ORDINALITY numbers the key's columns from 1, and coalesce gives 0 to those outside it.
    // System and dropped columns are left out. An oid without columns yields an empty table, not
    // null.
    const Result result = connection.query(
        "SELECT a.attnum, a.attname, a.atttypid, a.attnotnull,"
        "       coalesce((SELECT k.position FROM pg_catalog.pg_index i,"
        "                        unnest(i.indkey) WITH ORDINALITY AS k(attnum, position)"
        "                  WHERE i.indrelid = a.attrelid AND i.indisprimary AND k.attnum = a.attnum), 0)"
        "  FROM pg_catalog.pg_attribute a"
        " WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped"
        " ORDER BY a.attnum",
        {text.constData()});
    auto table = std::make_shared<CatalogTable>();
    table->oid = oid;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        CatalogColumn c;
        c.number = QByteArray(PQgetvalue(result.get(), row, 0)).toInt();
        c.name = QString::fromUtf8(PQgetvalue(result.get(), row, 1)).toUpper();
        c.kind = kindOf(unsignedValue(result.get(), row, 2));
        c.notNull = *PQgetvalue(result.get(), row, 3) == 't';
        c.keyPosition = QByteArray(PQgetvalue(result.get(), row, 4)).toInt();
        table->columns.push_back(std::move(c));
    }
    std::lock_guard lock(mutex_);
    // Two threads may have read the same table at once; the later insert replaces the entry, and
    // whoever holds the earlier one keeps it through its shared_ptr.
    tables_.insert(oid, table);
    return table;
}

} // namespace server::postgres
