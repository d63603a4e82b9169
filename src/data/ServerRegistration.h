#pragma once
// The module's server classes as a fresh installation registers them: the report
// application server in-process on the embedded database under the suite root, and the
// bridge of the .NET mode to the network server. A deployment overrides them in the class
// registry file.

#include <QString>

// Idempotent; the registry file still wins over these.
void registerReportServerDefaults();

// The embedded database of the default registration: <suite root>/Datos/varsel.db.
QString embeddedDatabasePath();
