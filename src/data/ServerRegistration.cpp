#include "data/ServerRegistration.h"

#include "host/LaunchArguments.h"
#include "platform/com/ClassRegistry.h"
#include "platform/paths/SuitePaths.h"

QString embeddedDatabasePath()
{
    return platform::suiteRoot() + QStringLiteral("/Datos/varsel.db");
}

void registerReportServerDefaults()
{
    platform::ClassRegistry& registry = platform::ClassRegistry::instance();
    registry.addDefault({QString::fromUtf16(kReportServerClassId), QString::fromUtf16(kReportServerName),
                         QStringLiteral("KPsListaSrv.dll"), QStringLiteral("sqlite:") + embeddedDatabasePath(),
                         QString()});
    // The bridge to the .NET server has no local library in this installation; its
    // identity is still known, so that the connection can name it.
    registry.addDefault({QString::fromUtf16(kReportServerClassIdNet), QString::fromUtf16(kReportServerNameNet),
                         QString(), QString(), QString()});
}
