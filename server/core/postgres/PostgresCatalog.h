#pragma once
// What the PostgreSQL backend needs to know of the tables: the kind of each column for the
// dialect's date rules, and which columns are required and form the primary key, for the
// fields of a result and for apply-updates. Read from PostgreSQL's catalog once per table
// and kept for the life of the backend (the schema does not change under a running server).

#include "dialect/SuiteDialect.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace server::postgres {

class Connection;

struct CatalogColumn {
    int number = 0;     // the column's attribute number
    QString name;       // upper case, as the module spells the schema's names
    dialect::ColumnKind kind = dialect::ColumnKind::Other;
    bool notNull = false;
    int keyPosition = 0; // 1-based position in the primary key; 0 outside it
};

struct CatalogTable {
    unsigned oid = 0;
    std::vector<CatalogColumn> columns;

    const CatalogColumn* column(int number) const;
    const CatalogColumn* column(const QString& name) const; // without regard to case
    QStringList primaryKey() const;                         // in key order
};

class Catalog {
public:
    // Null when no table or view of that name is visible to the connection's role.
    std::shared_ptr<const CatalogTable> byName(Connection& connection, const QString& table);
    std::shared_ptr<const CatalogTable> byOid(Connection& connection, unsigned oid);

private:
    std::mutex mutex_;
    QHash<QString, unsigned> oids_; // upper-cased name -> oid (0: none)
    QHash<unsigned, std::shared_ptr<const CatalogTable>> tables_;
};

} // namespace server::postgres
