/*
 * Client side of a SOAP service that stores, looks up and describes documents. contract()
 * describes the operations once, and both registerInterface() and the constructor use that same
 * description. Each method then names its operation and hands client_ to a helper chosen by result
 * type: a T_SALIDA record, raw bytes or an integer. The operation names are plain strings, so the
 * one in a method must match the one in the contract.
 */
#include "SHTTPRIOServiceManager.h"

#include "platform/soap/SoapService.h"

#include <utility>

namespace SHTTPRIOServiceManager {

using namespace document_services;

// The static local is built on the first call and lives until the program ends, so the returned
// reference can be kept. The language guarantees a single initialisation even when threads arrive
// together.
const platform::soap::SoapInterface& contract()
{
    static const platform::soap::SoapInterface service = [] {
        // Operations that answer with T_SALIDA are given the data contract namespace, while the
        // byte and integer results and the file parameters are given the service namespace. A new
        // operation has to follow the same split.
        const QString& dc = kHttpRioDataContract;
        const QString& ns = kHttpRioService;
        return platform::soap::SoapInterface{
            QStringLiteral("IHTTPRIOServiceManager"), ns,
            {salidaOperation(QStringLiteral("DeleteFileByKey"), dc),
             salidaOperation(QStringLiteral("GetFileNameByKey"), dc),
             bytesOperation(QStringLiteral("GetFileUploadByKey"), ns),
             salidaOperation(QStringLiteral("LoadInSGDServerWithSerial"), dc,
                             {bytesParameter(QStringLiteral("P_ObjectFileSOAP"), ns)}),
             salidaOperation(QStringLiteral("LoadInIntegrationServer"), dc,
                             {bytesParameter(QStringLiteral("P_ObjectFileSOAP"), ns)}),
             salidaOperation(QStringLiteral("GetInfoSerialToUploadFile"), dc),
             resultOperation(QStringLiteral("GetInterfaceInstalledOnServer"), platform::soap::ValueKind::Integer, ns),
             salidaOperation(QStringLiteral("GetURLDocumentViewerOnServer"), dc),
             salidaOperation(QStringLiteral("IsServiceOnline"), dc),
             salidaOperation(QStringLiteral("ViewListSerialsBySerie"), dc),
             salidaOperation(QStringLiteral("ViewListSerialsByDependency"), dc),
             salidaOperation(QStringLiteral("GetInfoDocumentBySerie"), dc),
             salidaOperation(QStringLiteral("GetInfoExpedienteBySerie"), dc)}};
    }();
    return service;
}

void registerInterface()
{
    platform::soap::registerInterface(contract());
    // The record is registered under the same namespace that contract() passes for the T_SALIDA
    // operations; the two must change together.
    registerRecord<T_SALIDA>(kHttpRioDataContract, QStringLiteral("T_SALIDA"));
}

IHTTPRIOServiceManager::IHTTPRIOServiceManager(QString address, platform::soap::SoapSettings settings)
    : client_(contract(), std::move(address), std::move(settings))
{
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::DeleteFileByKey()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("DeleteFileByKey"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetFileNameByKey()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetFileNameByKey"));
}

// The optional keeps a missing result apart from a file of zero bytes, so test it before reading
// the bytes.
std::optional<QByteArray> IHTTPRIOServiceManager::GetFileUploadByKey()
{
    return bytesCall(client_, QStringLiteral("GetFileUploadByKey"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::LoadInSGDServerWithSerial(
    const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    // One variable feeds both the request and the call, so the two cannot name different
    // operations.
    const QString operation = QStringLiteral("LoadInSGDServerWithSerial");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

// Same request shape as LoadInSGDServerWithSerial; only the operation name differs, so a change to
// how the file is passed belongs in both.
std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::LoadInIntegrationServer(
    const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    const QString operation = QStringLiteral("LoadInIntegrationServer");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoSerialToUploadFile()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetInfoSerialToUploadFile"));
}

// A plain integer has no empty state, unlike the pointer and optional results of the other
// methods.
qint32 IHTTPRIOServiceManager::GetInterfaceInstalledOnServer()
{
    return integerCall(client_, QStringLiteral("GetInterfaceInstalledOnServer"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetURLDocumentViewerOnServer()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetURLDocumentViewerOnServer"));
}

// The answer is a record, not a bool: a non-null pointer only says that a record came back, and
// the caller has to read its contents.
std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::IsServiceOnline()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("IsServiceOnline"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::ViewListSerialsBySerie()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("ViewListSerialsBySerie"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::ViewListSerialsByDependency()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("ViewListSerialsByDependency"));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoDocumentBySerie()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetInfoDocumentBySerie"));
}

// As with the other T_SALIDA methods, the caller owns the returned record and should check the
// pointer before using it.
std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoExpedienteBySerie()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetInfoExpedienteBySerie"));
}

} // namespace SHTTPRIOServiceManager
