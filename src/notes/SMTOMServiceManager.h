/*
 * Declares the records, envelopes and client class through which a program talks to the
 * file-storage service. Base classes fix the wire namespace, the classes ending in 2 hold the
 * fields and wire names, and empty subclasses give the types used in signatures and registration.
 * A caller fills a key or an envelope, passes it to a client method and gets back a record,
 * optional bytes or a replaced envelope. The methods share one SoapClient, bound to the operation
 * table that contract() returns.
 */
#pragma once
// The client of the file-storage service: files in the service's own storage or in the
// database, listed and fetched by key. Bind it to the service's address and call its
// operations.

#include "notes/SServiceManagerContract.h"
#include "platform/soap/SoapClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace SMTOMServiceManager {

// Records of the data-contract namespace.
class DataContractRecord : public platform::soap::SoapObject {
public:
    // Sets the namespace once for the records below, which then supply only their type name and
    // members.
    QString typeNamespace() const override { return document_services::kMtomDataContract; }
};

// Derives from SalidaRecord and not from DataContractRecord, because the fields are shared with
// the other service interface. That is why the namespace override is repeated here.
class T_SALIDA2 : public document_services::SalidaRecord {
public:
    QString typeNamespace() const override { return document_services::kMtomDataContract; }
};
// Adds nothing of its own. It is the type that objectCall creates and registerInterface()
// registers, and its wire name comes from SalidaRecord.
class T_SALIDA : public T_SALIDA2 {};

// The file description carried by ObjectFileSOAP; ObjectFileMTOM carries T_FILE_DATABASE instead.
// A new field also needs a visit in members(), or it never reaches a visitor.
class T_INFO_FILE2 : public DataContractRecord {
public:
    platform::soap::Member<qint32> CODIGO_EMPRESA;
    platform::soap::Member<QString> CODIGO_MODULO;
    platform::soap::Member<QString> CODIGO_PROGRAMA;
    platform::soap::Member<QString> EXTENSION;
    // Held as text, like FECHA_PRODUCCION, so this class neither parses the value nor checks its
    // format.
    platform::soap::Member<QString> FECHA_DIGITALIZACION;
    platform::soap::Member<QString> FECHA_PRODUCCION;
    // The one 64-bit field here: a value such as 3,000,000,000 exceeds the qint32 limit of
    // 2,147,483,647 but fits in qint64.
    platform::soap::Member<qint64> IDENTIFICACION_EMPLEADO;
    platform::soap::Member<QString> IP;
    platform::soap::Member<QString> MAQUINA;
    platform::soap::Member<QString> NOMBRE_ARCHIVO;
    platform::soap::Member<QString> NOMBRE_PRESENTACION;
    platform::soap::Member<qint32> NUMERO_FOLIOS;
    platform::soap::Member<qint32> REGISTRO;
    platform::soap::Member<qint32> TIPO_DOCUMENTO;
    platform::soap::Member<QString> USUARIO;

    // The wire name has no trailing 2, and the empty subclass inherits it, so both C++ classes
    // report the same type.
    QString typeName() const override { return QStringLiteral("T_INFO_FILE"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};
class T_INFO_FILE : public T_INFO_FILE2 {};

class T_FILE_DATABASE2 : public DataContractRecord {
public:
    platform::soap::Member<qint32> EMPRESA;
    platform::soap::Member<QString> FILE_; // "FILE" on the wire
    platform::soap::Member<QString> GUID;
    platform::soap::Member<QString> LLAVE;
    platform::soap::Member<QString> PROGRAMA;
    platform::soap::Member<QString> TABLA;
    platform::soap::Member<qint32> Tipo;

    QString typeName() const override { return QStringLiteral("T_FILE_DATABASE"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};
class T_FILE_DATABASE : public T_FILE_DATABASE2 {};

// A key of three integers, taken by the storage operations ending in W that do not go by GUID,
// except the listing, which takes the header key.
class T_KEY_DETAIL_ATACHMENT2 : public DataContractRecord {
public:
    platform::soap::Member<qint32> DETAIL;
    platform::soap::Member<qint32> EMPRESA;
    platform::soap::Member<qint32> HEADER;

    QString typeName() const override { return QStringLiteral("T_KEY_DETAIL_ATACHMENT"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};
class T_KEY_DETAIL_ATACHMENT : public T_KEY_DETAIL_ATACHMENT2 {};

// Shares EMPRESA with the detail key, but its GUID is text, so the two keys cannot stand in for
// each other.
class T_KEY_HEADER_ATACHMENT2 : public DataContractRecord {
public:
    platform::soap::Member<qint32> EMPRESA;
    platform::soap::Member<QString> GUID;

    QString typeName() const override { return QStringLiteral("T_KEY_HEADER_ATACHMENT"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};
class T_KEY_HEADER_ATACHMENT : public T_KEY_HEADER_ATACHMENT2 {};

// The key of the database operations ending in W. It has no GUID; the program code is its only
// text field.
class T_KEY_FILE2 : public DataContractRecord {
public:
    platform::soap::Member<qint32> CODIGO_EMPLEADO;
    platform::soap::Member<qint32> CODIGO_EMPRESA;
    platform::soap::Member<QString> CODIGO_PROGRAMA;
    platform::soap::Member<qint32> IDFLUJO;
    platform::soap::Member<qint32> REGISTRO;

    QString typeName() const override { return QStringLiteral("T_KEY_FILE"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};
class T_KEY_FILE : public T_KEY_FILE2 {};

// The implicit values run from 0 for SaveAll to 6 for SaveToService and line up with the positions
// in T_OPTIONS_names(), so a value inserted in the middle shifts those after it in both.
enum class T_OPTIONS { SaveAll, SaveToData, SaveToDataFile, SaveToDataService, SaveToFile, SaveToFileService, SaveToService };
// The wire names of T_OPTIONS, in the order of its values.
const QStringList& T_OPTIONS_names();

// The two file envelopes belong to the service's namespace.
class ServiceEnvelope : public platform::soap::SoapObject {
public:
    QString typeNamespace() const override { return document_services::kMtomService; }
};

// Serves as request and answer of LoadFileOnNativeStorage: the same class is written out and then
// read back into a new object.
class ObjectFileMTOM : public ServiceEnvelope {
public:
    platform::soap::ObjectMember<T_FILE_DATABASE> InfoFile;
    platform::soap::ObjectMember<T_SALIDA> InfoMessage;
    platform::soap::Member<QByteArray> ObjectFile;

    QString typeName() const override { return QStringLiteral("ObjectFileMTOM"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};

class ObjectFileSOAP : public ServiceEnvelope {
public:
    platform::soap::ObjectMember<T_INFO_FILE> InfoFile;
    platform::soap::ObjectMember<T_SALIDA> InfoMessage;
    platform::soap::Member<QByteArray> ObjectFile;
    // Gets the table of names at construction, because the enumerators themselves carry no text
    // that could go on the wire.
    platform::soap::Enumeration<T_OPTIONS> OptionsFile{T_OPTIONS_names()};

    QString typeName() const override { return QStringLiteral("ObjectFileSOAP"); }
    void members(platform::soap::MemberVisitor& visitor) override;
};

// Each operation is one method that sends its request and returns once the answer has been read.
// Results belong to the caller through unique_ptr or optional, while key pointers are only
// borrowed for the call.
class IMTOMServiceManager {
public:
    explicit IMTOMServiceManager(QString address, platform::soap::SoapSettings settings = {});

    // Sends the envelope and replaces it with the one the service answers.
    void LoadFileOnNativeStorage(std::unique_ptr<ObjectFileMTOM>& parameters);
    // Passing nullopt sends a nil element, whereas an empty QByteArray sends one that is present
    // and not nil.
    std::unique_ptr<T_SALIDA> LoadFileOnNativeStorageLumora(const std::optional<QByteArray>& P_ObjectFileSOAP);
    std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(const std::optional<QByteArray>& P_ObjectFileSOAP);
    std::unique_ptr<T_SALIDA> ViewListOfAttachments();
    std::optional<QByteArray> GetFileFromNativeStorage();
    std::unique_ptr<T_SALIDA> DropFileOnNativeStorage();
    std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage();
    std::unique_ptr<T_SALIDA> CreateItemsAppSettings();
    std::unique_ptr<T_SALIDA> SetDBConnectionAppSettings(const QString& CONN, const QString& PROVIDER);
    std::unique_ptr<T_SALIDA> SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD,
                                                          const QString& DOMAIN);
    std::unique_ptr<T_SALIDA> IsServiceOnline();
    std::unique_ptr<T_SALIDA> VerifyConfigurationSettings();
    // The pointer must not be null on entry, and it holds a different object after a successful
    // call.
    void LoadFileInServer(std::unique_ptr<ObjectFileSOAP>& parameters);
    std::optional<QByteArray> GetFileUploadFromDataBase();
    std::unique_ptr<T_SALIDA> DeleteFileOnDataBase();
    std::unique_ptr<T_SALIDA> DeleteAllFileOnDataBase();
    std::unique_ptr<T_SALIDA> GetFileNameFromDataBase();
    // A null key is sent as nil.
    std::unique_ptr<T_SALIDA> GetFileNameFromGuidW(T_KEY_HEADER_ATACHMENT* P_KEY_FILE);
    // The W form sends the key as a parameter; GetFileNameFromDataBase has none to send.
    std::unique_ptr<T_SALIDA> GetFileNameFromDataBaseW(T_KEY_FILE* P_KEY_FILE);
    std::optional<QByteArray> GetFileUploadFromDataBaseW(T_KEY_FILE* P_KEY_FILE);
    std::unique_ptr<T_SALIDA> DeleteFileOnDataBaseW(T_KEY_FILE* P_KEY_FILE);
    std::unique_ptr<T_SALIDA> DropFileFromStorageGUID(T_KEY_HEADER_ATACHMENT* P_KEY_FILE);
    std::unique_ptr<T_SALIDA> DropFileOnNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE);
    std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE);
    std::optional<QByteArray> GetFileFromNativeStorageW(T_KEY_DETAIL_ATACHMENT* P_KEY_FILE);
    std::optional<QByteArray> GetFileFromStorageGUID(T_KEY_HEADER_ATACHMENT* P_KEY_FILE);
    std::unique_ptr<T_SALIDA> ViewListOfAttachmentsW(T_KEY_HEADER_ATACHMENT* P_KEY_FILE);

private:
    // Holds the address, settings and contract given at construction; the methods keep no other
    // state between calls.
    platform::soap::SoapClient client_;
};

const platform::soap::SoapInterface& contract();
// Registers the contract and the record factories. The constructor does not call it.
void registerInterface();

} // namespace SMTOMServiceManager
