#pragma once
// The wire contract of a service interface: its namespace, its operations in declaration
// order and their parameters, and the registry in which the module keeps the interfaces
// and data types it knows, so that code can bind a client and call an operation by name.

#include "platform/soap/SoapObject.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform::soap {

enum class ValueKind { None, Integer, Text, Bytes, Object };

struct SoapParameter {
    QString name;
    QString ns;
    ValueKind kind = ValueKind::Text;
    QString typeName; // of an Object parameter
};

enum class RequestForm {
    // The request element is named after the operation and holds the parameters.
    Wrapped,
    // The request element is the one Object parameter itself, and so is the response.
    WholeEnvelope,
};

enum class Credentials { None, Sent };

struct SoapOperation {
    QString name;
    std::vector<SoapParameter> parameters;
    ValueKind result = ValueKind::None;
    QString resultNamespace; // of the result element
    RequestForm form = RequestForm::Wrapped;
    Credentials credentials = Credentials::None;
};

struct SoapInterface {
    QString name;
    QString serviceNamespace;
    std::vector<SoapOperation> operations;

    const SoapOperation* operation(const QString& operationName) const;
    QString soapAction(const SoapOperation& operation) const;
};

using SoapObjectFactory = std::function<std::unique_ptr<SoapObject>()>;

// Registering is idempotent: a second registration of a name replaces the first.
void registerInterface(SoapInterface service);
void registerType(const QString& qualifiedName, SoapObjectFactory factory);
const SoapInterface* findInterface(const QString& name);
// A new, empty object of a registered type ("namespace:name" as registered), or nullptr.
std::unique_ptr<SoapObject> createObject(const QString& qualifiedName);
QStringList registeredInterfaces();

} // namespace platform::soap
