#include "data/ServerRegistration.h"

#include "session/LaunchArguments.h"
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
    // The bridge of the .NET mode: a local library that forwards to the network server
    // Set_Appserver names.
    registry.addDefault({QString::fromUtf16(kReportServerClassIdNet), QString::fromUtf16(kReportServerNameNet),
                         QStringLiteral("KPsListaBD.dll"), QString(), QString()});
}
