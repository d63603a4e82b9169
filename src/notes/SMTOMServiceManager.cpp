/*
 * Describes the operations of the file-storage service as a table and carries out each one over a
 * SOAP client. Record classes list their wire names in members(), contract() builds the operation
 * table once, and registerInterface() registers that table together with factories for the record
 * types. A client method names its operation, builds the request with a shared helper and turns
 * the answer into a record, bytes or a replaced envelope. The operation name is plain text in both
 * the table and the method, so the compiler does not check that the two agree.
 */
#include "SMTOMServiceManager.h"

#include "platform/soap/SoapService.h"

#include <utility>

namespace SMTOMServiceManager {

using namespace document_services;
using platform::soap::MemberVisitor;
using platform::soap::SoapOperation;
using platform::soap::SoapParameter;
using platform::soap::ValueKind;

namespace {

// Describes an operation whose request element is the envelope itself, with no wrapper around a
// parameter. It goes with envelopeCall, which writes the envelope's members straight into the
// request and reads the response the same way. No result kind is set, because the answer is read
// from the response as a whole and not from a result element inside it.
SoapOperation envelopeOperation(const QString& name, const QString& envelopeType)
{
    SoapOperation operation;
    operation.name = name;
    operation.parameters = {{QStringLiteral("parameters"), kMtomService, ValueKind::Object, envelopeType}};
    operation.form = platform::soap::RequestForm::WholeEnvelope;
    return operation;
}

// The namespace has to be the service's and not the data contract's, since textRequest adds its
// elements under the client's serviceNamespace, which contract() sets to kMtomService. The last
// field stays empty because a text has no record type to name.
SoapParameter textParameter(const QString& name)
{
    return {name, kMtomService, ValueKind::Text, {}};
}

// Takes a finished operation by value, changes one field and hands it back, so it can wrap another
// builder inside the table. contract() uses it for the two operations whose parameters are
// connection or impersonation texts.
SoapOperation withCredentials(SoapOperation operation)
{
    operation.credentials = platform::soap::Credentials::Sent;
    return operation;
}

} // namespace

// The position of a name must equal the value of its T_OPTIONS enumerator: SaveAll is 0 and
// names[0], SaveToFile is 4 and names[4]. Adding or moving a value means changing both lists
// together.
const QStringList& T_OPTIONS_names()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the OptionsFile members set up with it.
    static const QStringList names{QStringLiteral("SaveAll"),           QStringLiteral("SaveToData"),
                                   QStringLiteral("SaveToDataFile"),    QStringLiteral("SaveToDataService"),
                                   QStringLiteral("SaveToFile"),        QStringLiteral("SaveToFileService"),
                                   QStringLiteral("SaveToService")};
    return names;
}

// The visits run in ordinal alphabetical order, the default member order of .NET data contracts.
// Put a new member in its alphabetical place, because a reader of that kind can skip elements that
// arrive out of order.
void T_INFO_FILE2::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("CODIGO_EMPRESA"), CODIGO_EMPRESA);
    visitor.visit(QStringLiteral("CODIGO_MODULO"), CODIGO_MODULO);
    visitor.visit(QStringLiteral("CODIGO_PROGRAMA"), CODIGO_PROGRAMA);
    visitor.visit(QStringLiteral("EXTENSION"), EXTENSION);
    visitor.visit(QStringLiteral("FECHA_DIGITALIZACION"), FECHA_DIGITALIZACION);
    visitor.visit(QStringLiteral("FECHA_PRODUCCION"), FECHA_PRODUCCION);
    visitor.visit(QStringLiteral("IDENTIFICACION_EMPLEADO"), IDENTIFICACION_EMPLEADO);
    visitor.visit(QStringLiteral("IP"), IP);
    visitor.visit(QStringLiteral("MAQUINA"), MAQUINA);
    visitor.visit(QStringLiteral("NOMBRE_ARCHIVO"), NOMBRE_ARCHIVO);
    visitor.visit(QStringLiteral("NOMBRE_PRESENTACION"), NOMBRE_PRESENTACION);
    visitor.visit(QStringLiteral("NUMERO_FOLIOS"), NUMERO_FOLIOS);
    visitor.visit(QStringLiteral("REGISTRO"), REGISTRO);
    visitor.visit(QStringLiteral("TIPO_DOCUMENTO"), TIPO_DOCUMENTO);
    visitor.visit(QStringLiteral("USUARIO"), USUARIO);
}

void T_FILE_DATABASE2::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("EMPRESA"), EMPRESA);
    visitor.visit(QStringLiteral("FILE"), FILE_);
    visitor.visit(QStringLiteral("GUID"), GUID);
    visitor.visit(QStringLiteral("LLAVE"), LLAVE);
    visitor.visit(QStringLiteral("PROGRAMA"), PROGRAMA);
    visitor.visit(QStringLiteral("TABLA"), TABLA);
    // Ordinal order puts this after TABLA, as the second letters compare by code: A is 65 and i is
    // 105. The mixed case belongs to the name, since XML names are case-sensitive.
    visitor.visit(QStringLiteral("Tipo"), Tipo);
}

void T_KEY_DETAIL_ATACHMENT2::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("DETAIL"), DETAIL);
    visitor.visit(QStringLiteral("EMPRESA"), EMPRESA);
    visitor.visit(QStringLiteral("HEADER"), HEADER);
}

void T_KEY_HEADER_ATACHMENT2::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("EMPRESA"), EMPRESA);
    visitor.visit(QStringLiteral("GUID"), GUID);
}

void T_KEY_FILE2::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("CODIGO_EMPLEADO"), CODIGO_EMPLEADO);
    visitor.visit(QStringLiteral("CODIGO_EMPRESA"), CODIGO_EMPRESA);
    visitor.visit(QStringLiteral("CODIGO_PROGRAMA"), CODIGO_PROGRAMA);
    visitor.visit(QStringLiteral("IDFLUJO"), IDFLUJO);
    visitor.visit(QStringLiteral("REGISTRO"), REGISTRO);
}

// InfoFile and InfoMessage are nested records with their own members() and the data-contract
// namespace, while the envelope around them reports the service's namespace.
void ObjectFileMTOM::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("InfoFile"), InfoFile);
    visitor.visit(QStringLiteral("InfoMessage"), InfoMessage);
    visitor.visit(QStringLiteral("ObjectFile"), ObjectFile);
}

void ObjectFileSOAP::members(MemberVisitor& visitor)
{
    visitor.visit(QStringLiteral("InfoFile"), InfoFile);
    visitor.visit(QStringLiteral("InfoMessage"), InfoMessage);
    visitor.visit(QStringLiteral("ObjectFile"), ObjectFile);
    visitor.visit(QStringLiteral("OptionsFile"), OptionsFile);
}

// The constructor and registerInterface() both use this one object, so a client and the
// registration work from the same table.
const platform::soap::SoapInterface& contract()
{
    // The lambda runs once, on the first call, and C++ makes other threads wait until it has
    // finished. dc and ns refer to namespace-level constants and only shorten the entries.
    static const platform::soap::SoapInterface service = [] {
        const QString& dc = kMtomDataContract;
        const QString& ns = kMtomService;
        // Each entry must match the client method of the same name: salidaOperation goes with
        // objectCall, bytesOperation with bytesCall and envelopeOperation with envelopeCall. An
        // entry with a key must also name the record type its method takes, because keyRequest
        // accepts any SoapObject and a mismatch would still compile. For example,
        // GetFileNameFromGuidW names T_KEY_HEADER_ATACHMENT here and takes a pointer to that type
        // below.
        return platform::soap::SoapInterface{
            QStringLiteral("IMTOMServiceManager"), ns,
            {envelopeOperation(QStringLiteral("LoadFileOnNativeStorage"), QStringLiteral("ObjectFileMTOM")),
             salidaOperation(QStringLiteral("LoadFileOnNativeStorageLumora"), dc, {bytesParameter(QStringLiteral("P_ObjectFileSOAP"), ns)}),
             salidaOperation(QStringLiteral("MigrateFileOnNativeStorage"), dc, {bytesParameter(QStringLiteral("P_ObjectFileSOAP"), ns)}),
             salidaOperation(QStringLiteral("ViewListOfAttachments"), dc),
             bytesOperation(QStringLiteral("GetFileFromNativeStorage"), ns),
             salidaOperation(QStringLiteral("DropFileOnNativeStorage"), dc),
             salidaOperation(QStringLiteral("DropAllFilesOnNativeStorage"), dc),
             salidaOperation(QStringLiteral("CreateItemsAppSettings"), dc),
             withCredentials(salidaOperation(QStringLiteral("SetDBConnectionAppSettings"), dc, {textParameter(QStringLiteral("CONN")), textParameter(QStringLiteral("PROVIDER"))})),
             withCredentials(salidaOperation(QStringLiteral("SetImpersonationAppSettings"), dc, {textParameter(QStringLiteral("USER")), textParameter(QStringLiteral("PASSWORD")), textParameter(QStringLiteral("DOMAIN"))})),
             salidaOperation(QStringLiteral("IsServiceOnline"), dc),
             salidaOperation(QStringLiteral("VerifyConfigurationSettings"), dc),
             envelopeOperation(QStringLiteral("LoadFileInServer"), QStringLiteral("ObjectFileSOAP")),
             bytesOperation(QStringLiteral("GetFileUploadFromDataBase"), ns),
             salidaOperation(QStringLiteral("DeleteFileOnDataBase"), dc),
             salidaOperation(QStringLiteral("DeleteAllFileOnDataBase"), dc),
             salidaOperation(QStringLiteral("GetFileNameFromDataBase"), dc),
             salidaOperation(QStringLiteral("GetFileNameFromGuidW"), dc, {keyParameter(QStringLiteral("T_KEY_HEADER_ATACHMENT"))}),
             salidaOperation(QStringLiteral("GetFileNameFromDataBaseW"), dc, {keyParameter(QStringLiteral("T_KEY_FILE"))}),
             bytesOperation(QStringLiteral("GetFileUploadFromDataBaseW"), ns, {keyParameter(QStringLiteral("T_KEY_FILE"))}),
             salidaOperation(QStringLiteral("DeleteFileOnDataBaseW"), dc, {keyParameter(QStringLiteral("T_KEY_FILE"))}),
             salidaOperation(QStringLiteral("DropFileFromStorageGUID"), dc, {keyParameter(QStringLiteral("T_KEY_HEADER_ATACHMENT"))}),
             salidaOperation(QStringLiteral("DropFileOnNativeStorageW"), dc, {keyParameter(QStringLiteral("T_KEY_DETAIL_ATACHMENT"))}),
             salidaOperation(QStringLiteral("DropAllFilesOnNativeStorageW"), dc, {keyParameter(QStringLiteral("T_KEY_DETAIL_ATACHMENT"))}),
             bytesOperation(QStringLiteral("GetFileFromNativeStorageW"), ns, {keyParameter(QStringLiteral("T_KEY_DETAIL_ATACHMENT"))}),
             bytesOperation(QStringLiteral("GetFileFromStorageGUID"), ns, {keyParameter(QStringLiteral("T_KEY_HEADER_ATACHMENT"))}),
             salidaOperation(QStringLiteral("ViewListOfAttachmentsW"), dc, {keyParameter(QStringLiteral("T_KEY_HEADER_ATACHMENT"))})}};
    }();
    return service;
}

void registerInterface()
{
    platform::soap::registerInterface(contract());
    const QString& dc = kMtomDataContract;
    // registerRecord joins namespace and name with a colon, so this key is the value of
    // kMtomDataContract followed by ":T_SALIDA". The namespace keeps it apart from the T_SALIDA of
    // another interface.
    registerRecord<T_SALIDA>(dc, QStringLiteral("T_SALIDA"));
    registerRecord<T_INFO_FILE>(dc, QStringLiteral("T_INFO_FILE"));
    registerRecord<T_FILE_DATABASE>(dc, QStringLiteral("T_FILE_DATABASE"));
    registerRecord<T_KEY_DETAIL_ATACHMENT>(dc, QStringLiteral("T_KEY_DETAIL_ATACHMENT"));
    registerRecord<T_KEY_HEADER_ATACHMENT>(dc, QStringLiteral("T_KEY_HEADER_ATACHMENT"));
    registerRecord<T_KEY_FILE>(dc, QStringLiteral("T_KEY_FILE"));
    // The envelopes go under kMtomService to agree with ServiceEnvelope::typeNamespace(); under dc
    // their key would differ from the namespace they report.
    registerRecord<ObjectFileMTOM>(kMtomService, QStringLiteral("ObjectFileMTOM"));
    registerRecord<ObjectFileSOAP>(kMtomService, QStringLiteral("ObjectFileSOAP"));
}

// Binds the client to the shared table, building it if this is its first use. registerInterface()
// is a separate step that this constructor does not take itself.
IMTOMServiceManager::IMTOMServiceManager(QString address, platform::soap::SoapSettings settings)
    : client_(contract(), std::move(address), std::move(settings))
{
}

// The pointer must hold an envelope on entry, since it is dereferenced to build the request. The
// assignment runs only after envelopeCall returns, so an exception leaves the caller with the
// envelope it passed. On success the old envelope is destroyed, and raw pointers to it dangle.
void IMTOMServiceManager::LoadFileOnNativeStorage(std::unique_ptr<ObjectFileMTOM>& parameters)
{
    parameters = envelopeCall(client_, QStringLiteral("LoadFileOnNativeStorage"), *parameters);
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::LoadFileOnNativeStorageLumora(const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    // One string serves both the request and the call, so the request cannot be built for a
    // different operation from the one whose result is read.
    const QString operation = QStringLiteral("LoadFileOnNativeStorageLumora");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::MigrateFileOnNativeStorage(const std::optional<QByteArray>& P_ObjectFileSOAP)
{
    const QString operation = QStringLiteral("MigrateFileOnNativeStorage");
    return objectCall<T_SALIDA>(client_, operation, fileRequest(client_, operation, P_ObjectFileSOAP));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::ViewListOfAttachments()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("ViewListOfAttachments"));
}

// The optional is empty when the service sent no result or a nil one. An empty result element that
// is not nil is still decoded, so test the optional before looking at the size of the bytes.
std::optional<QByteArray> IMTOMServiceManager::GetFileFromNativeStorage()
{
    return bytesCall(client_, QStringLiteral("GetFileFromNativeStorage"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DropFileOnNativeStorage()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("DropFileOnNativeStorage"));
}

// The request carries no key, so nothing in it narrows what the service is asked to drop.
// DropAllFilesOnNativeStorageW is the form that sends one.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::DropAllFilesOnNativeStorage()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("DropAllFilesOnNativeStorage"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::CreateItemsAppSettings()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("CreateItemsAppSettings"));
}

// The parameter names repeat those of the contract entry and keep its order. An empty string is
// still sent as an element, because textRequest has no nil case.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::SetDBConnectionAppSettings(const QString& CONN, const QString& PROVIDER)
{
    const QString operation = QStringLiteral("SetDBConnectionAppSettings");
    return objectCall<T_SALIDA>(client_, operation, textRequest(client_, operation, {{QStringLiteral("CONN"), CONN}, {QStringLiteral("PROVIDER"), PROVIDER}}));
}

// Nothing in this call shows that the operation carries credentials. That mark stands in its
// contract entry, through withCredentials, and a new operation of this sort needs it there too.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD, const QString& DOMAIN)
{
    const QString operation = QStringLiteral("SetImpersonationAppSettings");
    return objectCall<T_SALIDA>(client_, operation, textRequest(client_, operation, {{QStringLiteral("USER"), USER}, {QStringLiteral("PASSWORD"), PASSWORD}, {QStringLiteral("DOMAIN"), DOMAIN}}));
}

// A returned object shows that a result arrived, not what its code says. Check for nullptr before
// reading CODIGO_SALIDA.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::IsServiceOnline()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("IsServiceOnline"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::VerifyConfigurationSettings()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("VerifyConfigurationSettings"));
}

// Makes the same exchange as LoadFileOnNativeStorage with the other envelope type, and needs a
// non-null envelope too. The answer is read into a fresh ObjectFileSOAP, so the values that were
// sent are not carried over.
void IMTOMServiceManager::LoadFileInServer(std::unique_ptr<ObjectFileSOAP>& parameters)
{
    parameters = envelopeCall(client_, QStringLiteral("LoadFileInServer"), *parameters);
}

std::optional<QByteArray> IMTOMServiceManager::GetFileUploadFromDataBase()
{
    return bytesCall(client_, QStringLiteral("GetFileUploadFromDataBase"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DeleteFileOnDataBase()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("DeleteFileOnDataBase"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DeleteAllFileOnDataBase()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("DeleteAllFileOnDataBase"));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::GetFileNameFromDataBase()
{
    return objectCall<T_SALIDA>(client_, QStringLiteral("GetFileNameFromDataBase"));
}

// The key travels as P_KEY_FILE although its type is T_KEY_HEADER_ATACHMENT, since keyRequest uses
// that element name for whatever record it gets. The caller keeps ownership and must keep the key
// alive until the method returns.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::GetFileNameFromGuidW(T_KEY_HEADER_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("GetFileNameFromGuidW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::GetFileNameFromDataBaseW(T_KEY_FILE* P_KEY_FILE)
{
    const QString operation = QStringLiteral("GetFileNameFromDataBaseW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

// A null key does not stop the call: the request goes out with a nil element. An empty optional
// therefore tells about the answer, not about the key.
std::optional<QByteArray> IMTOMServiceManager::GetFileUploadFromDataBaseW(T_KEY_FILE* P_KEY_FILE)
{
    const QString operation = QStringLiteral("GetFileUploadFromDataBaseW");
    return bytesCall(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DeleteFileOnDataBaseW(T_KEY_FILE* P_KEY_FILE)
{
    const QString operation = QStringLiteral("DeleteFileOnDataBaseW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DropFileFromStorageGUID(T_KEY_HEADER_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("DropFileFromStorageGUID");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

std::unique_ptr<T_SALIDA> IMTOMServiceManager::DropFileOnNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("DropFileOnNativeStorageW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

// Takes the same key type as DropFileOnNativeStorageW, so only the operation name sets the two
// requests apart. Swapping the strings would still compile.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::DropAllFilesOnNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("DropAllFilesOnNativeStorageW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

std::optional<QByteArray> IMTOMServiceManager::GetFileFromNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("GetFileFromNativeStorageW");
    return bytesCall(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

// Finds the file by the EMPRESA and GUID of a header key, where GetFileFromNativeStorageW uses the
// three integers of a detail key.
std::optional<QByteArray> IMTOMServiceManager::GetFileFromStorageGUID(T_KEY_HEADER_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("GetFileFromStorageGUID");
    return bytesCall(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

// Needs the header key, which has no DETAIL to fill in, and answers a single T_SALIDA or nullptr,
// not a container of entries.
std::unique_ptr<T_SALIDA> IMTOMServiceManager::ViewListOfAttachmentsW(T_KEY_HEADER_ATACHMENT* P_KEY_FILE)
{
    const QString operation = QStringLiteral("ViewListOfAttachmentsW");
    return objectCall<T_SALIDA>(client_, operation, keyRequest(client_, operation, P_KEY_FILE));
}

} // namespace SMTOMServiceManager
