#pragma once
// What the two document-service interfaces share: the namespaces of their wire contract
// (kept here and nowhere else), the result record both declare, and the helpers their
// operations are written with.

#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapObject.h"
#include "platform/soap/SoapService.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace document_services {

// The services leave their data-contract namespaces to us; these follow the form the
// services' own platform gives a data contract of an assembly without a namespace of its
// own, so that a service built that way reads them unchanged.
inline const QString kHttpRioDataContract =
    QStringLiteral("http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager");
inline const QString kMtomDataContract =
    QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");
inline const QString kHttpRioService = QStringLiteral("Orvalia.HTTPRIO.Documentation");
inline const QString kMtomService = QStringLiteral("Orvalia.MTOM.Documentation");

// T_SALIDA, declared by each interface in its own data-contract namespace.
class SalidaRecord : public platform::soap::SoapObject {
public:
    platform::soap::Member<qint32> CODIGO_SALIDA;
    platform::soap::Member<QString> DESCRIPCION_SALIDA;

    QString typeName() const override { return QStringLiteral("T_SALIDA"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};

// The operation tables of the interfaces are written with these.
platform::soap::SoapOperation resultOperation(const QString& name, platform::soap::ValueKind result,
                                              const QString& resultNamespace,
                                              std::vector<platform::soap::SoapParameter> parameters = {});
platform::soap::SoapOperation salidaOperation(const QString& name, const QString& resultNamespace,
                                              std::vector<platform::soap::SoapParameter> parameters = {});
platform::soap::SoapOperation bytesOperation(const QString& name, const QString& serviceNamespace,
                                             std::vector<platform::soap::SoapParameter> parameters = {});
platform::soap::SoapParameter bytesParameter(const QString& name, const QString& serviceNamespace);
platform::soap::SoapParameter keyParameter(const QString& typeName);

// Request elements: the operation with its P_ObjectFileSOAP file, its P_KEY_FILE key or
// its text parameters. A missing file or key is sent as nil.
platform::soap::SoapElement fileRequest(const platform::soap::SoapClient& client, const QString& operation,
                                        const std::optional<QByteArray>& file);
platform::soap::SoapElement keyRequest(const platform::soap::SoapClient& client, const QString& operation,
                                       platform::soap::SoapObject* key);
platform::soap::SoapElement textRequest(const platform::soap::SoapClient& client, const QString& operation,
                                        const std::vector<std::pair<QString, QString>>& parameters);

// Calls with their results: nullptr / nullopt when the service sent none or nil.
std::optional<QByteArray> bytesCall(const platform::soap::SoapClient& client, const QString& operation,
                                    const platform::soap::SoapElement& request);
// The operations without parameters.
std::optional<QByteArray> bytesCall(const platform::soap::SoapClient& client, const QString& operation);
qint32 integerCall(const platform::soap::SoapClient& client, const QString& operation);

template <class Record>
std::unique_ptr<Record> objectCall(const platform::soap::SoapClient& client, const QString& operation,
                                   const platform::soap::SoapElement& request)
{
    const platform::soap::SoapElement response = client.call(operation, request);
    const platform::soap::SoapElement* result = client.result(operation, response);
    if (!result || result->nil)
        return nullptr;
    auto record = std::make_unique<Record>();
    platform::soap::readMembers(*record, *result);
    return record;
}

template <class Record>
std::unique_ptr<Record> objectCall(const platform::soap::SoapClient& client, const QString& operation)
{
    return objectCall<Record>(client, operation, client.request(operation));
}

template <class Record>
void registerRecord(const QString& ns, const QString& name)
{
    platform::soap::registerType(ns + QLatin1Char(':') + name, [] { return std::make_unique<Record>(); });
}

// Sends `parameters` as the whole request and answers the response read into a new one.
template <class Envelope>
std::unique_ptr<Envelope> envelopeCall(const platform::soap::SoapClient& client, const QString& operation,
                                       Envelope& parameters)
{
    platform::soap::SoapElement request = client.request(operation);
    platform::soap::writeMembers(parameters, request);
    const platform::soap::SoapElement response = client.call(operation, request);
    auto replaced = std::make_unique<Envelope>();
    platform::soap::readMembers(*replaced, response);
    return replaced;
}

} // namespace document_services
