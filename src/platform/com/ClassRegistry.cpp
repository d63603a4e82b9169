/*
 * Merges the registrations of the suite's ini file with the defaults a program adds in memory, and
 * finds one by class or program identifier. Each look-up builds the merged list afresh, file
 * entries first, and returns a copy of the first match. Defaults live in the registry object, so
 * they have to be added before the look-ups that count on them.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/errors/errors.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/SuitePaths.h"

#include <algorithm>

namespace platform {

namespace {

bool sameId(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

QString ClassRegistry::filePath()
{
    return suiteRoot() + QStringLiteral("/Registro/clases.ini");
}

// A later default for the same class overwrites the earlier one in place, so defaults_ holds at
// most one entry per class identifier.
void ClassRegistry::addDefault(const ClassRegistration& registration)
{
    for (ClassRegistration& existing : defaults_) {
        if (sameId(existing.classId, registration.classId)) {
            existing = registration;
            return;
        }
    }
    defaults_.push_back(registration);
}

std::vector<ClassRegistration> ClassRegistry::registrations() const
{
    // Read at every look-up: a deployment may change the file while programs run.
    const IniFile file(filePath());
    std::vector<ClassRegistration> result;
    for (const QString& classId : file.sections()) {
        ClassRegistration registration;
        registration.classId = classId;
        registration.progId = file.readString(classId, QStringLiteral("ProgId"), QString());
        registration.library = file.readString(classId, QStringLiteral("Biblioteca"), QString());
        registration.settings = file.readString(classId, QStringLiteral("Parametros"), QString());
        registration.endpoint = file.readString(classId, QStringLiteral("Red"), QString());
        result.push_back(registration);
    }
    for (const ClassRegistration& fallback : defaults_) {
        // The file wins by whole class, not key by key: a section with only a ProgId still hides
        // the default's library, settings and endpoint.
        const bool inFile = std::any_of(result.begin(), result.end(), [&](const ClassRegistration& r) {
            return sameId(r.classId, fallback.classId);
        });
        if (!inFile)
            result.push_back(fallback);
    }
    return result;
}

std::optional<ClassRegistration> ClassRegistry::byClassId(const QString& classId) const
{
    for (const ClassRegistration& registration : registrations()) {
        if (sameId(registration.classId, classId))
            return registration;
    }
    return std::nullopt;
}

std::optional<ClassRegistration> ClassRegistry::byProgId(const QString& progId) const
{
    for (const ClassRegistration& registration : registrations()) {
        // A section without ProgId reads as an empty text, which would otherwise match a look-up
        // for an empty identifier.
        if (!registration.progId.isEmpty() && sameId(registration.progId, progId))
            return registration;
    }
    return std::nullopt;
}

} // namespace platform
