#pragma once
// Whether a suite database on PostgreSQL is ready to be served: the schema's tables, the
// privileges of the server's three roles (grants.sql), and the row security that keeps
// every user to his companies and his notes. A server that started without them would
// fail at the first login or, worse, serve what it must not; it refuses to start instead,
// and an administrator's check (varsel-appserver --check) asks the same.

#include "postgres/PostgresSetting.h"

#include <QStringList>

namespace server::postgres {

// What is missing, each in a sentence of its own in Spanish that names the table, role or
// policy; empty when the database is ready. Reads the catalogs through the server's role.
// Raises platform::EDatabaseError when the database cannot be reached at all.
QStringList missingForService(const ConnectionSetting& setting);

} // namespace server::postgres
