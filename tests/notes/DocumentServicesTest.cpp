// The document-service clients against a real SOAP server that validates every request
// against its operation's schema and answers with what it received.

#include "notes/SHTTPRIOServiceManager.h"
#include "notes/SMTOMServiceManager.h"
#include "notes/SServiceManagerRegistration.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/SoapService.h"
#include "support/QtPrinters.h"
#include "support/SoapPeer.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using SHTTPRIOServiceManager::IHTTPRIOServiceManager;
using SMTOMServiceManager::IMTOMServiceManager;
using SMTOMServiceManager::T_KEY_DETAIL_ATACHMENT;
using SMTOMServiceManager::T_KEY_FILE;
using SMTOMServiceManager::T_KEY_HEADER_ATACHMENT;

// A T_SALIDA result, owned or held by an envelope.
template <class SalidaPointer>
QString text(const SalidaPointer& salida)
{
    if (!salida)
        return QStringLiteral("<none>");
    return QString::number(salida->CODIGO_SALIDA.value()) + QLatin1Char(' ') + salida->DESCRIPCION_SALIDA.value();
}

// Being no template, this overload wins over the one above for an optional byte array. An empty
// file gives an empty string and an absent one "<nil>", so the two stay apart in a failure
// message.
QString text(const std::optional<QByteArray>& bytes)
{
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("<nil>");
}

// Lower-case hexadecimal, compared as text with the digest the server puts at the start of its
// description; both sides have to write it the same way.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Assigns both members. The server counts the parameter element along with its members, so this
// key is reported as 3.
T_KEY_HEADER_ATACHMENT headerKey()
{
    T_KEY_HEADER_ATACHMENT key;
    key.EMPRESA.set(3);
    key.GUID.set(QStringLiteral("9f2c"));
    return key;
}
// What the server writes for headerKey(): prefixed names, members in brackets and separated by
// commas. A value changed in headerKey() has to be changed here too.
const QString headerDump = QStringLiteral("dcM:P_KEY_FILE(dcM:EMPRESA=3,dcM:GUID=9f2c)");

// The four numbers differ from one another, so two members swapped on the way would show in the
// dump. Counted by the server: P_KEY_FILE plus five members, 6.
T_KEY_FILE fileKey()
{
    T_KEY_FILE key;
    key.CODIGO_EMPLEADO.set(7);
    key.CODIGO_EMPRESA.set(1);
    key.CODIGO_PROGRAMA.set(QStringLiteral("KPsLista"));
    key.IDFLUJO.set(4);
    key.REGISTRO.set(12);
    return key;
}
// The dump of fileKey(), in the order in which the members travel.
const QString fileDump = QStringLiteral(
    "dcM:P_KEY_FILE(dcM:CODIGO_EMPLEADO=7,dcM:CODIGO_EMPRESA=1,dcM:CODIGO_PROGRAMA=KPsLista,dcM:IDFLUJO=4,"
    "dcM:REGISTRO=12)");

// Three different numbers again, so a swap is visible; P_KEY_FILE plus three members is reported
// as 4.
T_KEY_DETAIL_ATACHMENT detailKey()
{
    T_KEY_DETAIL_ATACHMENT key;
    key.DETAIL.set(5);
    key.EMPRESA.set(1);
    key.HEADER.set(9);
    return key;
}
const QString detailDump = QStringLiteral("dcM:P_KEY_FILE(dcM:DETAIL=5,dcM:EMPRESA=1,dcM:HEADER=9)");

// Both clients talk to one peer and differ in the path. GoogleTest builds a new fixture for each
// test, so no client state passes between tests; the peer must be able to give its address when
// the fixture is constructed, before SetUp() runs.
class DocumentServices : public test_support::SoapPeerTest {
protected:
    IHTTPRIOServiceManager httprio{peer().address(QStringLiteral("/httprio"))};
    IMTOMServiceManager mtom{peer().address(QStringLiteral("/mtom"))};
};

// One row of the operation table. The call reduces its result to a string, so that results of
// different types (a code with a description, bytes, an integer, an envelope) can share one
// comparison.
struct OperationCase {
    const char* operation;
    // Some rows capture the test's local bytes by reference, so the rows must not outlive the test
    // body that builds them.
    std::function<QString(IHTTPRIOServiceManager&, IMTOMServiceManager&)> call;
    QString expected;
};

// The server echoes each request, and the echo is the proof that the parameters arrived. A result
// with a code reads "code operation|elements"; a result of bytes has the echo alone, without a
// code. The code is the number of elements received, nested ones included: 0 for no parameters, 1
// for a single one even when nil, 6 for fileKey(). The two envelope rows are built differently and
// explained where they stand.
TEST_F(DocumentServices, everyOperationIsAcceptedByTheServerAndItsResultReadBack)
{
    using H = IHTTPRIOServiceManager;
    using M = IMTOMServiceManager;
    // Four bytes, which appear in the dumps in base64 as JVBERg==.
    const QByteArray pdf("%PDF");
    const OperationCase cases[] = {
        {"DeleteFileByKey", [](H& h, M&) { return text(h.DeleteFileByKey()); }, "0 DeleteFileByKey|"},
        {"GetFileNameByKey", [](H& h, M&) { return text(h.GetFileNameByKey()); }, "0 GetFileNameByKey|"},
        {"GetFileUploadByKey", [](H& h, M&) { return text(h.GetFileUploadByKey()); }, "GetFileUploadByKey|"},
        {"LoadInSGDServerWithSerial", [&](H& h, M&) { return text(h.LoadInSGDServerWithSerial(pdf)); },
         "1 LoadInSGDServerWithSerial|svH:P_ObjectFileSOAP=JVBERg=="},
        {"LoadInIntegrationServer", [](H& h, M&) { return text(h.LoadInIntegrationServer(std::nullopt)); },
         "1 LoadInIntegrationServer|svH:P_ObjectFileSOAP=nil"},
        {"GetInfoSerialToUploadFile", [](H& h, M&) { return text(h.GetInfoSerialToUploadFile()); },
         "0 GetInfoSerialToUploadFile|"},
        {"GetInterfaceInstalledOnServer",
         [](H& h, M&) { return QString::number(h.GetInterfaceInstalledOnServer()); }, "29"},
        {"GetURLDocumentViewerOnServer", [](H& h, M&) { return text(h.GetURLDocumentViewerOnServer()); },
         "0 GetURLDocumentViewerOnServer|"},
        {"IsServiceOnline (HTTPRIO)", [](H& h, M&) { return text(h.IsServiceOnline()); }, "0 IsServiceOnline|"},
        {"ViewListSerialsBySerie", [](H& h, M&) { return text(h.ViewListSerialsBySerie()); },
         "0 ViewListSerialsBySerie|"},
        {"ViewListSerialsByDependency", [](H& h, M&) { return text(h.ViewListSerialsByDependency()); },
         "0 ViewListSerialsByDependency|"},
        {"GetInfoDocumentBySerie", [](H& h, M&) { return text(h.GetInfoDocumentBySerie()); },
         "0 GetInfoDocumentBySerie|"},
        {"GetInfoExpedienteBySerie", [](H& h, M&) { return text(h.GetInfoExpedienteBySerie()); },
         "0 GetInfoExpedienteBySerie|"},

        {"LoadFileOnNativeStorage",
         [&](H&, M& m) {
             // The envelope is both request and reply: the call takes the pointer by reference,
             // and the row reads its result from the same object afterwards. InfoFile needs
             // create() before its members can be assigned through value().
             auto envelope = std::make_unique<SMTOMServiceManager::ObjectFileMTOM>();
             envelope->InfoFile.create();
             envelope->InfoFile.value()->EMPRESA.set(2);
             envelope->InfoFile.value()->FILE_.set(QStringLiteral("acta.pdf"));
             envelope->InfoFile.value()->Tipo.set(1);
             envelope->ObjectFile.set(pdf);
             m.LoadFileOnNativeStorage(envelope);
             // InfoMessage is not assigned before the call, so what is read here comes from the
             // server. Its code is the size of the decoded file, not a count of elements: "%PDF"
             // gives 4. Its description starts with the file's digest, followed by the usual
             // operation and elements.
             return envelope->InfoFile.value()->FILE_.value() + QLatin1Char(' ')
                    + QString::fromUtf8(envelope->ObjectFile.value()) + QLatin1Char(' ')
                    + text(envelope->InfoMessage.value());
         },
         "acta.pdf %PDF 4 " + sha256(pdf)
             + "|LoadFileOnNativeStorage|svM:InfoFile(dcM:EMPRESA=2,dcM:FILE=acta.pdf,dcM:Tipo=1),"
               "svM:ObjectFile=JVBERg=="},
        {"LoadFileOnNativeStorageLumora", [&](H&, M& m) { return text(m.LoadFileOnNativeStorageLumora(pdf)); },
         "1 LoadFileOnNativeStorageLumora|svM:P_ObjectFileSOAP=JVBERg=="},
        {"MigrateFileOnNativeStorage", [](H&, M& m) { return text(m.MigrateFileOnNativeStorage(std::nullopt)); },
         "1 MigrateFileOnNativeStorage|svM:P_ObjectFileSOAP=nil"},
        {"ViewListOfAttachments", [](H&, M& m) { return text(m.ViewListOfAttachments()); },
         "0 ViewListOfAttachments|"},
        {"GetFileFromNativeStorage", [](H&, M& m) { return text(m.GetFileFromNativeStorage()); },
         "GetFileFromNativeStorage|"},
        {"DropFileOnNativeStorage", [](H&, M& m) { return text(m.DropFileOnNativeStorage()); },
         "0 DropFileOnNativeStorage|"},
        {"DropAllFilesOnNativeStorage", [](H&, M& m) { return text(m.DropAllFilesOnNativeStorage()); },
         "0 DropAllFilesOnNativeStorage|"},
        {"CreateItemsAppSettings", [](H&, M& m) { return text(m.CreateItemsAppSettings()); },
         "0 CreateItemsAppSettings|"},
        {"SetDBConnectionAppSettings",
         [](H&, M& m) {
             // The connection text has its own "=" and ";", which must come back unchanged inside
             // CONN; the code 2 counts the parameters, not the pairs in the text. This operation
             // and the next carry credentials and are refused over plain HTTP to another machine,
             // so the row also depends on the peer's address passing that rule.
             return text(m.SetDBConnectionAppSettings(QStringLiteral("Host=db;Name=varsel"), QStringLiteral("PG")));
         },
         "2 SetDBConnectionAppSettings|svM:CONN=Host=db;Name=varsel,svM:PROVIDER=PG"},
        {"SetImpersonationAppSettings",
         [](H&, M& m) {
             // Three adjacent arguments of the same type: the compiler would accept them in the
             // wrong order, and the USER, PASSWORD and DOMAIN of the echo are what reveals it.
             return text(m.SetImpersonationAppSettings(QStringLiteral("operador"), QStringLiteral("no-secreto"),
                                                       QStringLiteral("VARSEL")));
         },
         "3 SetImpersonationAppSettings|svM:USER=operador,svM:PASSWORD=no-secreto,svM:DOMAIN=VARSEL"},
        {"IsServiceOnline (MTOM)", [](H&, M& m) { return text(m.IsServiceOnline()); }, "0 IsServiceOnline|"},
        {"VerifyConfigurationSettings", [](H&, M& m) { return text(m.VerifyConfigurationSettings()); },
         "0 VerifyConfigurationSettings|"},
        {"LoadFileInServer",
         [&](H&, M& m) {
             auto envelope = std::make_unique<SMTOMServiceManager::ObjectFileSOAP>();
             envelope->InfoFile.create();
             envelope->InfoFile.value()->CODIGO_EMPRESA.set(1);
             // Larger than 32 bits can hold (the unsigned limit is 4,294,967,295), so a narrowing
             // anywhere on the way there or back changes the number.
             envelope->InfoFile.value()->IDENTIFICACION_EMPLEADO.set(80'123'456'789);
             envelope->InfoFile.value()->NOMBRE_ARCHIVO.set(QStringLiteral("acta.pdf"));
             envelope->ObjectFile.set(pdf);
             // The enumeration travels as its name, not as its ordinal, as the end of the expected
             // dump shows.
             envelope->OptionsFile.set(SMTOMServiceManager::T_OPTIONS::SaveToDataService);
             m.LoadFileInServer(envelope);
             // section() from field 1 drops what stands before the first "|", so the expected text
             // goes straight from the option's name to the operation's. The option is turned back
             // from index to name to be comparable.
             return QString::number(envelope->InfoFile.value()->IDENTIFICACION_EMPLEADO.value()) + QLatin1Char(' ')
                    + envelope->OptionsFile.names().value(envelope->OptionsFile.index()) + QLatin1Char(' ')
                    + envelope->InfoMessage.value()->DESCRIPCION_SALIDA.value().section(QLatin1Char('|'), 1);
         },
         "80123456789 SaveToDataService LoadFileInServer|svM:InfoFile(dcM:CODIGO_EMPRESA=1,"
         "dcM:IDENTIFICACION_EMPLEADO=80123456789,dcM:NOMBRE_ARCHIVO=acta.pdf),svM:ObjectFile=JVBERg==,"
         "svM:OptionsFile=SaveToDataService"},
        {"GetFileUploadFromDataBase", [](H&, M& m) { return text(m.GetFileUploadFromDataBase()); },
         "GetFileUploadFromDataBase|"},
        {"DeleteFileOnDataBase", [](H&, M& m) { return text(m.DeleteFileOnDataBase()); },
         "0 DeleteFileOnDataBase|"},
        {"DeleteAllFileOnDataBase", [](H&, M& m) { return text(m.DeleteAllFileOnDataBase()); },
         "0 DeleteAllFileOnDataBase|"},
        {"GetFileNameFromDataBase", [](H&, M& m) { return text(m.GetFileNameFromDataBase()); },
         "0 GetFileNameFromDataBase|"},
        {"GetFileNameFromGuidW",
         [](H&, M& m) {
             // The W operations take the key by address, so it has to be a named local that lives
             // through the call; a temporary would not compile.
             auto key = headerKey();
             return text(m.GetFileNameFromGuidW(&key));
         },
         "3 GetFileNameFromGuidW|" + headerDump},
        {"GetFileNameFromDataBaseW",
         [](H&, M& m) {
             auto key = fileKey();
             return text(m.GetFileNameFromDataBaseW(&key));
         },
         "6 GetFileNameFromDataBaseW|" + fileDump},
        {"GetFileUploadFromDataBaseW",
         [](H&, M& m) {
             // The same key and dump as in the rows around it, but the result is bytes, so no code
             // 6 precedes the operation.
             auto key = fileKey();
             return text(m.GetFileUploadFromDataBaseW(&key));
         },
         "GetFileUploadFromDataBaseW|" + fileDump},
        {"DeleteFileOnDataBaseW",
         [](H&, M& m) {
             auto key = fileKey();
             return text(m.DeleteFileOnDataBaseW(&key));
         },
         "6 DeleteFileOnDataBaseW|" + fileDump},
        {"DropFileFromStorageGUID",
         [](H&, M& m) {
             auto key = headerKey();
             return text(m.DropFileFromStorageGUID(&key));
         },
         "3 DropFileFromStorageGUID|" + headerDump},
        {"DropFileOnNativeStorageW",
         [](H&, M& m) {
             auto key = detailKey();
             return text(m.DropFileOnNativeStorageW(&key));
         },
         "4 DropFileOnNativeStorageW|" + detailDump},
        {"DropAllFilesOnNativeStorageW",
         [](H&, M& m) {
             auto key = detailKey();
             return text(m.DropAllFilesOnNativeStorageW(&key));
         },
         "4 DropAllFilesOnNativeStorageW|" + detailDump},
        {"GetFileFromNativeStorageW",
         [](H&, M& m) {
             auto key = detailKey();
             return text(m.GetFileFromNativeStorageW(&key));
         },
         "GetFileFromNativeStorageW|" + detailDump},
        {"GetFileFromStorageGUID",
         [](H&, M& m) {
             auto key = headerKey();
             return text(m.GetFileFromStorageGUID(&key));
         },
         "GetFileFromStorageGUID|" + headerDump},
        {"ViewListOfAttachmentsW",
         [](H&, M& m) {
             auto key = headerKey();
             return text(m.ViewListOfAttachmentsW(&key));
         },
         "3 ViewListOfAttachmentsW|" + headerDump},
    };
    // The rows share the fixture's two clients and run in table order, so a client that kept
    // something from one call would spoil a later row.
    for (const OperationCase& row : cases) {
        SCOPED_TRACE(row.operation);
        try {
            EXPECT_EQ(row.call(httprio, mtom), row.expected);
        } catch (const platform::soap::ESoapError& error) {
            // A refused call fails its own row and the loop goes on. Uncaught, the exception would
            // end the test at the first refusal and hide the state of the remaining operations.
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

// One way of filling a key, and the echo that must result from it.
struct MemberRuleCase {
    const char* rule;
    std::function<void(T_KEY_FILE&)> assign;
    QString expected;
};

// A member has three states on the wire: absent until assigned, present with its value, or present
// as nil. The count makes absence visible: an untouched key is reported as 1, the P_KEY_FILE
// element alone, while a REGISTRO assigned 0 makes it 2. Treating empty text or zero as unassigned
// would therefore fail here.
TEST_F(DocumentServices, membersTravelOnlyOnceAssignedAndNilAsNil)
{
    const MemberRuleCase cases[] = {
        {"unassigned members are absent", [](T_KEY_FILE&) {}, "1 GetFileNameFromDataBaseW|dcM:P_KEY_FILE="},
        {"assigned empty text is present", [](T_KEY_FILE& key) { key.CODIGO_PROGRAMA.set(QString()); },
         "2 GetFileNameFromDataBaseW|dcM:P_KEY_FILE(dcM:CODIGO_PROGRAMA=)"},
        {"assigned zero is present", [](T_KEY_FILE& key) { key.REGISTRO.set(0); },
         "2 GetFileNameFromDataBaseW|dcM:P_KEY_FILE(dcM:REGISTRO=0)"},
        {"nil text is sent with xsi:nil", [](T_KEY_FILE& key) { key.CODIGO_PROGRAMA.setNil(); },
         "2 GetFileNameFromDataBaseW|dcM:P_KEY_FILE(dcM:CODIGO_PROGRAMA=nil)"},
        {"a later value replaces nil",
         [](T_KEY_FILE& key) {
             // set() must also clear the nil mark; if it stayed, the echo would end in "=nil"
             // despite the assigned text.
             key.CODIGO_PROGRAMA.setNil();
             key.CODIGO_PROGRAMA.set(QStringLiteral("KPsLista"));
         },
         "2 GetFileNameFromDataBaseW|dcM:P_KEY_FILE(dcM:CODIGO_PROGRAMA=KPsLista)"},
        {"members keep declaration order whatever the order of assignment",
         [](T_KEY_FILE& key) {
             // Assigned last member first; the echo still has CODIGO_EMPLEADO before REGISTRO, so
             // the order of the elements comes from the type and not from the caller.
             key.REGISTRO.set(2);
             key.CODIGO_EMPLEADO.set(1);
         },
         "3 GetFileNameFromDataBaseW|dcM:P_KEY_FILE(dcM:CODIGO_EMPLEADO=1,dcM:REGISTRO=2)"},
    };
    for (const MemberRuleCase& row : cases) {
        SCOPED_TRACE(row.rule);
        // A new key for each row: a member assigned by an earlier row would otherwise still be
        // sent and raise the count.
        T_KEY_FILE key;
        row.assign(key);
        EXPECT_EQ(text(mtom.GetFileNameFromDataBaseW(&key)), row.expected);
    }
    // No key at all is different from an empty key: the element is still sent and counted as 1,
    // but marked nil, where the untouched key above gives "P_KEY_FILE=" with nothing after it.
    EXPECT_EQ(text(mtom.GetFileNameFromDataBaseW(nullptr)), "1 GetFileNameFromDataBaseW|dcM:P_KEY_FILE=nil");
}

// The client lets an integer be marked nil and sends it; the refusal comes back from the server as
// a fault. Callers learn of the mistake from the exception, not from setNil().
TEST_F(DocumentServices, anIntegerMemberCannotBeNilAndTheServerSaysWhy)
{
    T_KEY_FILE key;
    key.REGISTRO.setNil();
    try {
        mtom.GetFileNameFromDataBaseW(&key);
        // FAIL() returns from the test instead of throwing, so the handler below cannot swallow
        // it.
        FAIL() << "accepted";
    } catch (const platform::soap::ESoapFault& fault) {
        // The code is compared with its namespace prefix, so it depends on the prefix the server
        // writes. Of the fault's text only the member's name is required, which leaves the server
        // free in its wording.
        EXPECT_EQ(fault.faultCode(), QStringLiteral("s:Client"));
        EXPECT_TRUE(fault.faultString().contains(QStringLiteral("REGISTRO"))) << fault.faultString().toStdString();
    }
}

TEST_F(DocumentServices, aFiveMegabyteFileTravelsBothWaysIntact)
{
    // 5,242,880 bytes, left uninitialized because the loop below writes every one of them.
    QByteArray file(5 * 1024 * 1024, Qt::Uninitialized);
    // A fixed pattern, the same in each run: bytes 0, 1 and 2 are 0, 221 and 187 (7919 >> 3 is
    // 989, whose low byte is 221). It starts with a zero byte and is not text, so handling the
    // file as a string would damage it. The product reaches about 41.5 thousand million, beyond 32
    // bits, hence the qsizetype index.
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i * 7919) >> 3);
    auto envelope = std::make_unique<SMTOMServiceManager::ObjectFileMTOM>();
    // InfoFile is left without an object: the file can be sent without its description.
    envelope->ObjectFile.set(file);
    mtom.LoadFileOnNativeStorage(envelope);
    // Fatal on failure, because the checks that follow dereference the message.
    ASSERT_NE(envelope->InfoMessage.value(), nullptr);
    // The server decoded what it received: its size and digest.
    EXPECT_EQ(envelope->InfoMessage.value()->CODIGO_SALIDA.value(), file.size());
    // Field 0 alone, the digest; the rest of the description echoes the elements, this time with
    // the whole file in them.
    EXPECT_EQ(envelope->InfoMessage.value()->DESCRIPCION_SALIDA.value().section(QLatin1Char('|'), 0, 0),
              sha256(file));
    // EXPECT_TRUE over == keeps a failure short; EXPECT_EQ would print both five-megabyte arrays.
    EXPECT_TRUE(envelope->ObjectFile.value() == file);
}

// Makes ten calls, each to a different operation and together covering the shapes a parameter can
// take, then has a Python script report for each one a pair of texts that must be equal. A call
// added or removed here changes the number of lines expected below.
TEST_F(DocumentServices, sendTheSameRequestElementsAsAnIndependentClient)
{
    const QByteArray pdf("%PDF");
    auto guidKey = headerKey();
    mtom.GetFileNameFromGuidW(&guidKey);
    // Empty text beside an integer, with the other three members absent.
    T_KEY_FILE emptyProgram;
    emptyProgram.CODIGO_PROGRAMA.set(QString());
    emptyProgram.REGISTRO.set(12);
    mtom.GetFileNameFromDataBaseW(&emptyProgram);
    // The key itself nil, as against the next call, where the key is present and one of its
    // members is nil.
    mtom.DeleteFileOnDataBaseW(nullptr);
    T_KEY_HEADER_ATACHMENT nilGuid;
    nilGuid.EMPRESA.set(1);
    nilGuid.GUID.setNil();
    mtom.DropFileFromStorageGUID(&nilGuid);
    httprio.LoadInIntegrationServer(std::nullopt);
    httprio.LoadInSGDServerWithSerial(pdf);
    mtom.SetImpersonationAppSettings(QStringLiteral("operador"), QStringLiteral("no-secreto"), QStringLiteral("VARSEL"));
    // CODIGO_EMPRESA stays unassigned here, unlike in the operation table, so this envelope also
    // has an absent member.
    auto soapFile = std::make_unique<SMTOMServiceManager::ObjectFileSOAP>();
    soapFile->InfoFile.create();
    soapFile->InfoFile.value()->IDENTIFICACION_EMPLEADO.set(80'123'456'789);
    soapFile->InfoFile.value()->NOMBRE_ARCHIVO.set(QStringLiteral("acta.pdf"));
    soapFile->ObjectFile.set(pdf);
    soapFile->OptionsFile.set(SMTOMServiceManager::T_OPTIONS::SaveToDataService);
    mtom.LoadFileInServer(soapFile);
    auto mtomFile = std::make_unique<SMTOMServiceManager::ObjectFileMTOM>();
    mtomFile->InfoFile.create();
    mtomFile->InfoFile.value()->EMPRESA.set(2);
    mtomFile->InfoFile.value()->FILE_.set(QStringLiteral("acta.pdf"));
    mtomFile->ObjectFile.set(pdf);
    mtom.LoadFileOnNativeStorage(mtomFile);
    // The case of an operation without parameters.
    httprio.DeleteFileByKey();

    QProcess zeep;
    // The script's error output goes straight to the test's own, so a Python traceback is seen,
    // while standard output stays clean for parsing.
    zeep.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    zeep.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KPSLISTA_ZEEP_CROSS_CHECK), peer().address({})});
    // False both when the script cannot start and when two minutes pass. The wait blocks this
    // thread without running its event loop, so the peer cannot depend on this thread to answer in
    // the meantime.
    ASSERT_TRUE(zeep.waitForFinished(120'000));
    ASSERT_EQ(zeep.exitCode(), 0);
    // Dropping empty parts removes the piece after the final newline; otherwise ten lines would
    // count as eleven.
    const QStringList lines = QString::fromUtf8(zeep.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without the count, a script that printed nothing would pass, as the loop would have nothing
    // to compare. It does not stop the test, so the lines that did arrive are still compared.
    EXPECT_EQ(lines.size(), 10);
    for (const QString& line : lines) {
        const QStringList columns = line.split(QLatin1Char('\t'));
        // Column 0 names the case in a failure, columns 1 and 2 are the two texts compared. The
        // check has to stop the test, because at() needs all three to exist.
        ASSERT_EQ(columns.size(), 3) << line.toStdString();
        EXPECT_EQ(columns.at(1), columns.at(2)) << columns.at(0).toStdString();
    }
}

// A plain TEST without the fixture, as no server takes part.
TEST(DocumentServiceCredentials, areRefusedOverPlainHttpToAnotherMachine)
{
    // A documentation address: nothing is sent, the refusal comes first.
    IMTOMServiceManager remote(QStringLiteral("http://192.0.2.1/mtom"));
    try {
        remote.SetImpersonationAppSettings(QStringLiteral("operador"), QStringLiteral("no-secreto"),
                                           QStringLiteral("VARSEL"));
        FAIL() << "sent";
    } catch (const platform::soap::ESoapError& error) {
        // The whole message is compared, operation name included, so rewording it in the client
        // means changing it here.
        EXPECT_EQ(error.message(), QStringLiteral("La operación SetImpersonationAppSettings envía credenciales y "
                                                  "solo puede llamarse por HTTPS."));
    }
    // The other operation with credentials must be refused as well; for this one the type of the
    // exception is enough.
    EXPECT_THROW(remote.SetDBConnectionAppSettings(QStringLiteral("Host=db"), QStringLiteral("PG")),
                 platform::soap::ESoapError);
}

TEST(DocumentServiceRegistration, makesBothInterfacesAndTheirTypesKnownByName)
{
    // Called twice on purpose: a repeated registration must be accepted and leave the lookups
    // below working.
    registerDocumentServices();
    registerDocumentServices();
    const platform::soap::SoapInterface* mtomContract = platform::soap::findInterface(QStringLiteral("IMTOMServiceManager"));
    ASSERT_NE(mtomContract, nullptr);
    // The action is made of the service's namespace, the interface and the operation, joined by
    // slashes. A server can choose the operation by it, so each part has to match exactly.
    EXPECT_EQ(mtomContract->soapAction(*mtomContract->operation(QStringLiteral("GetFileFromStorageGUID"))),
              QStringLiteral("Orvalia.MTOM.Documentation/IMTOMServiceManager/GetFileFromStorageGUID"));
    const platform::soap::SoapInterface* httprioContract =
        platform::soap::findInterface(QStringLiteral("IHTTPRIOServiceManager"));
    ASSERT_NE(httprioContract, nullptr);
    // Relies on DeleteFileByKey being the first operation of its contract; reordering the list
    // breaks this check even when the actions are right.
    EXPECT_EQ(httprioContract->soapAction(httprioContract->operations.front()),
              QStringLiteral("Orvalia.HTTPRIO.Documentation/IHTTPRIOServiceManager/DeleteFileByKey"));
    // Types are looked up by XML namespace, a colon and the local name; the created object then
    // reports the local name alone.
    const auto key = platform::soap::createObject(
        QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager:T_KEY_FILE"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->typeName(), QStringLiteral("T_KEY_FILE"));
}

} // namespace
