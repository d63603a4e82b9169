#pragma once
// The client of the document-loading service: file names and lists by key, series and
// dossiers. Bind it to the service's address and call its operations.

#include "notes/SServiceManagerContract.h"
#include "platform/soap/SoapClient.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace SHTTPRIOServiceManager {

class T_SALIDA2 : public document_services::SalidaRecord {
public:
    QString typeNamespace() const override { return document_services::kHttpRioDataContract; }
};
class T_SALIDA : public T_SALIDA2 {};

class IHTTPRIOServiceManager {
public:
    explicit IHTTPRIOServiceManager(QString address, platform::soap::SoapSettings settings = {});

    std::unique_ptr<T_SALIDA> DeleteFileByKey();
    std::unique_ptr<T_SALIDA> GetFileNameByKey();
    std::optional<QByteArray> GetFileUploadByKey();
    std::unique_ptr<T_SALIDA> LoadInSGDServerWithSerial(const std::optional<QByteArray>& P_ObjectFileSOAP);
    std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const std::optional<QByteArray>& P_ObjectFileSOAP);
    std::unique_ptr<T_SALIDA> GetInfoSerialToUploadFile();
    qint32 GetInterfaceInstalledOnServer();
    std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer();
    std::unique_ptr<T_SALIDA> IsServiceOnline();
    std::unique_ptr<T_SALIDA> ViewListSerialsBySerie();
    std::unique_ptr<T_SALIDA> ViewListSerialsByDependency();
    std::unique_ptr<T_SALIDA> GetInfoDocumentBySerie();
    std::unique_ptr<T_SALIDA> GetInfoExpedienteBySerie();

private:
    platform::soap::SoapClient client_;
};

// The interface's wire contract, as registered.
const platform::soap::SoapInterface& contract();
void registerInterface();

} // namespace SHTTPRIOServiceManager
