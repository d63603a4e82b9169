#pragma once
// Whether a PostgreSQL database is ready for the application server, as an administrator
// checks it before a start: the schema's tables, the three roles holding no more than
// their job (no superuser, no BYPASSRLS, owning nothing) and the privileges it needs, and
// row security on every table the users' companies divide. Only reads the catalog, as the
// server's own role.

#include <QString>
#include <QStringList>

#include <vector>

namespace server::postgres {

struct ReadinessFinding {
    bool ready;
    QString text; // in Spanish, for the administrator
};

// One finding per check; raises platform::EDatabaseError when the database cannot be reached.
std::vector<ReadinessFinding> readinessOf(const QString& setting, const QStringList& schemaTables);

} // namespace server::postgres
