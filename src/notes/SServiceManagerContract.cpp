/*
 * Builds operation descriptions and request elements, and reads results, for the document-service
 * interfaces. A request starts from the client's element for the operation, gains its parameters
 * here and goes through client.call; the result element is then looked up and decoded. A missing
 * result becomes an empty optional for bytes but an exception for integers.
 */
#include "SServiceManagerContract.h"

#include "platform/soap/SoapErrors.h"

#include <utility>

namespace document_services {

using platform::soap::SoapElement;
using platform::soap::SoapOperation;
using platform::soap::SoapParameter;
using platform::soap::ValueKind;

// Reports no namespace, as each interface's subclass supplies its own.
void SalidaRecord::members(platform::soap::MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("CODIGO_SALIDA"), CODIGO_SALIDA);
    visitor.visit(QStringLiteral("DESCRIPCION_SALIDA"), DESCRIPCION_SALIDA);
}

// Leaves the request form and credentials at their defaults; a caller such as withCredentials
// changes them afterwards.
SoapOperation resultOperation(const QString& name, ValueKind result, const QString& resultNamespace,
                              std::vector<SoapParameter> parameters)
{
    SoapOperation operation;
    operation.name = name;
    operation.parameters = std::move(parameters);
    operation.result = result;
    operation.resultNamespace = resultNamespace;
    return operation;
}

SoapOperation salidaOperation(const QString& name, const QString& resultNamespace,
                              std::vector<SoapParameter> parameters)
{
    return resultOperation(name, ValueKind::Object, resultNamespace, std::move(parameters));
}

SoapOperation bytesOperation(const QString& name, const QString& serviceNamespace,
                             std::vector<SoapParameter> parameters)
{
    return resultOperation(name, ValueKind::Bytes, serviceNamespace, std::move(parameters));
}

SoapParameter bytesParameter(const QString& name, const QString& serviceNamespace)
{
    return {name, serviceNamespace, ValueKind::Bytes, {}};
}

// The element name and namespace are fixed to match what keyRequest writes; only the record type
// varies.
SoapParameter keyParameter(const QString& typeName)
{
    return {QStringLiteral("P_KEY_FILE"), kMtomDataContract, ValueKind::Object, typeName};
}

SoapElement fileRequest(const platform::soap::SoapClient& client, const QString& operation,
                        const std::optional<QByteArray>& file)
{
    SoapElement request = client.request(operation);
    SoapElement& element = request.add(client.service().serviceNamespace, QStringLiteral("P_ObjectFileSOAP"));
    // Keeps a missing file apart from an empty one: nullopt gives nil, an empty array gives a
    // non-nil element.
    element.nil = !file;
    if (file)
        element.text = platform::soap::base64Text(*file);
    return request;
}

SoapElement keyRequest(const platform::soap::SoapClient& client, const QString& operation,
                       platform::soap::SoapObject* key)
{
    SoapElement request = client.request(operation);
    SoapElement& element = request.add(kMtomDataContract, QStringLiteral("P_KEY_FILE"));
    // The element is added even for a null key, so the parameter is present and marked nil, not
    // left out.
    element.nil = key == nullptr;
    if (key)
        platform::soap::writeMembers(*key, element);
    return request;
}

// Elements follow the order of the vector, and a repeated name would be added twice.
SoapElement textRequest(const platform::soap::SoapClient& client, const QString& operation,
                        const std::vector<std::pair<QString, QString>>& parameters)
{
    SoapElement request = client.request(operation);
    for (const auto& [name, value] : parameters)
        request.add(client.service().serviceNamespace, name).text = value;
    return request;
}

std::optional<QByteArray> bytesCall(const platform::soap::SoapClient& client, const QString& operation,
                                    const SoapElement& request)
{
    // Kept in a named local because result may point into it.
    const SoapElement response = client.call(operation, request);
    const SoapElement* result = client.result(operation, response);
    if (!result || result->nil)
        return std::nullopt;
    return platform::soap::bytesFromBase64(*result);
}

std::optional<QByteArray> bytesCall(const platform::soap::SoapClient& client, const QString& operation)
{
    return bytesCall(client, operation, client.request(operation));
}

// The return type has no value for "nothing", so a missing or unreadable result throws.
qint32 integerCall(const platform::soap::SoapClient& client, const QString& operation)
{
    const SoapElement response = client.call(operation, client.request(operation));
    const SoapElement* result = client.result(operation, response);
    bool ok = false;
    // ok turns true only if the whole trimmed text is an int: " 7 " gives 7, while "", "7x" and
    // "3000000000" leave it false, as does a missing result.
    const int value = result ? result->text.trimmed().toInt(&ok) : 0;
    if (!ok)
        throw platform::soap::ESoapError(
            QStringLiteral("Respuesta SOAP no válida: %1 no devolvió un entero.").arg(operation));
    return value;
}

} // namespace document_services
