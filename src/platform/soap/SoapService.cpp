/*
 * Keeps one process-wide registry of interfaces by name and of object factories by qualified name.
 * Registration fills it; lookups answer nullptr for an unknown name, and createObject runs the
 * stored factory on each call.
 */
#include "SoapService.h"

#include <QHash>
#include <QMap>

namespace platform::soap {
namespace {

struct Registry {
    QMap<QString, SoapInterface> interfaces;
    QHash<QString, SoapObjectFactory> types;
};

Registry& registry()
{
    // Built on first use, so a registration made during static initialisation already finds it
    // constructed.
    static Registry instance;
    return instance;
}

} // namespace

const SoapOperation* SoapInterface::operation(const QString& operationName) const
{
    for (const SoapOperation& candidate : operations) {
        if (candidate.name == operationName)
            return &candidate;
    }
    return nullptr;
}

QString SoapInterface::soapAction(const SoapOperation& soapOperation) const
{
    // Namespace "urn:x", interface "IDemo" and operation "Get" give "urn:x/IDemo/Get".
    return serviceNamespace + QLatin1Char('/') + name + QLatin1Char('/') + soapOperation.name;
}

void registerInterface(SoapInterface service)
{
    const QString name = service.name;
    registry().interfaces.insert(name, std::move(service));
}

void registerType(const QString& qualifiedName, SoapObjectFactory factory)
{
    registry().types.insert(qualifiedName, std::move(factory));
}

const SoapInterface* findInterface(const QString& name)
{
    // The answer points into the registry and is not a copy.
    const auto found = registry().interfaces.constFind(name);
    return found == registry().interfaces.cend() ? nullptr : &found.value();
}

std::unique_ptr<SoapObject> createObject(const QString& qualifiedName)
{
    const auto found = registry().types.constFind(qualifiedName);
    return found == registry().types.cend() ? nullptr : found.value()();
}

QStringList registeredInterfaces()
{
    return registry().interfaces.keys();
}

} // namespace platform::soap
