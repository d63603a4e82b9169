#include "SHTTPRIOServiceManager.h"

#include "platform/soap/SoapService.h"

#include <utility>

namespace SHTTPRIOServiceManager {

using namespace document_services;

const platform::soap::SoapInterface& contract()
{
    static const platform::soap::SoapInterface service = [] {
        const QString& dc = kHttpRioDataContract;
        const QString& ns = kHttpRioService;
        platform::soap::SoapOperation interfaceInstalled;
        interfaceInstalled.name = QStringLiteral("GetInterfaceInstalledOnServer");
        interfaceInstalled.result = platform::soap::ValueKind::Integer;
        interfaceInstalled.resultNamespace = ns;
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
             interfaceInstalled,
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
    registerRecord<T_SALIDA>(kHttpRioDataContract, QStringLiteral("T_SALIDA"));
}

IHTTPRIOServiceManager::IHTTPRIOServiceManager(QString address, platform::soap::SoapSettings settings)
    : client_(contract(), std::move(address), std::move(settings))
{
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::DeleteFileByKey()
{
    const QString operation = QStringLiteral("DeleteFileByKey");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetFileNameByKey()
{
    const QString operation = QStringLiteral("GetFileNameByKey");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::optional<QByteArray> IHTTPRIOServiceManager::GetFileUploadByKey()
{
    const QString operation = QStringLiteral("GetFileUploadByKey");
    return bytesCall(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::LoadInSGDServerWithSerial(
    const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    const QString operation = QStringLiteral("LoadInSGDServerWithSerial");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::LoadInIntegrationServer(
    const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    const QString operation = QStringLiteral("LoadInIntegrationServer");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoSerialToUploadFile()
{
    const QString operation = QStringLiteral("GetInfoSerialToUploadFile");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

qint32 IHTTPRIOServiceManager::GetInterfaceInstalledOnServer()
{
    const QString operation = QStringLiteral("GetInterfaceInstalledOnServer");
    return integerCall(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetURLDocumentViewerOnServer()
{
    const QString operation = QStringLiteral("GetURLDocumentViewerOnServer");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::IsServiceOnline()
{
    const QString operation = QStringLiteral("IsServiceOnline");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::ViewListSerialsBySerie()
{
    const QString operation = QStringLiteral("ViewListSerialsBySerie");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::ViewListSerialsByDependency()
{
    const QString operation = QStringLiteral("ViewListSerialsByDependency");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoDocumentBySerie()
{
    const QString operation = QStringLiteral("GetInfoDocumentBySerie");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

std::unique_ptr<T_SALIDA> IHTTPRIOServiceManager::GetInfoExpedienteBySerie()
{
    const QString operation = QStringLiteral("GetInfoExpedienteBySerie");
    return objectCall<T_SALIDA>(client_, operation, plainRequest(client_, operation));
}

} // namespace SHTTPRIOServiceManager
