// varsel-documentos as an administrator runs it, against the document services' SOAP
// server.

#include "support/QtPrinters.h"
#include "support/SoapPeer.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end, for at most 60 seconds, and collects its exit code and both output
// streams. The arguments go as a list without a shell, so spaces and quotes in them need no
// escaping.
Outcome run(const QStringList& arguments)
{
    QProcess program;
    program.start(QStringLiteral(VARSEL_DOCUMENTOS_PROGRAM), arguments);
    program.waitForFinished(60'000);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

// The base class supplies peer(), whose address() gives the URL of the local SOAP server for a
// path.
class DocumentCommand : public test_support::SoapPeerTest {};

TEST_F(DocumentCommand, callsAnOperationOfEachInterfaceAndPrintsItsResult)
{
    // The interface has to be named here because IsServiceOnline exists in both interfaces; the
    // bare name is refused, as explainsWrongUse checks.
    const Outcome httprio = run({peer().address(QStringLiteral("/httprio")),
                                 QStringLiteral("IHTTPRIOServiceManager.IsServiceOnline")});
    EXPECT_EQ(httprio.exitCode, 0) << httprio.err.toStdString();
    // The description echoes the operation and, after the bar, the parameters that arrived. This
    // call sends none, so nothing follows the bar.
    EXPECT_EQ(httprio.out, QStringLiteral("IsServiceOnlineResponse\n"
                                          "  IsServiceOnlineResult\n"
                                          "    CODIGO_SALIDA = 0\n"
                                          "    DESCRIPCION_SALIDA = IsServiceOnline|\n"));

    // This operation is found by its bare name. The two arguments share the prefix P_KEY_FILE, so
    // they must arrive as one P_KEY_FILE element with the members EMPRESA and GUID, which the echo
    // below shows in parentheses.
    const Outcome mtom = run({peer().address(QStringLiteral("/mtom")), QStringLiteral("GetFileNameFromGuidW"),
                              QStringLiteral("P_KEY_FILE.EMPRESA=3"), QStringLiteral("P_KEY_FILE.GUID=9f2c")});
    EXPECT_EQ(mtom.exitCode, 0) << mtom.err.toStdString();
    EXPECT_EQ(mtom.out, QStringLiteral("GetFileNameFromGuidWResponse\n"
                                       "  GetFileNameFromGuidWResult\n"
                                       "    CODIGO_SALIDA = 3\n"
                                       "    DESCRIPCION_SALIDA = GetFileNameFromGuidW|dcM:P_KEY_FILE(dcM:EMPRESA=3,"
                                       "dcM:GUID=9f2c)\n"));
}

TEST_F(DocumentCommand, sendsAnEnvelopeWithAnEnumerationByName)
{
    // An argument with a dot fills a member of a structure, while OptionsFile without one is a
    // parameter itself. The enumeration value must reach the server as the name SaveToFileService,
    // not as a number.
    const Outcome outcome = run({peer().address(QStringLiteral("/mtom")), QStringLiteral("LoadFileInServer"),
                                 QStringLiteral("InfoFile.NOMBRE_ARCHIVO=acta.pdf"),
                                 QStringLiteral("OptionsFile=SaveToFileService")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("LoadFileInServer|svM:InfoFile(dcM:NOMBRE_ARCHIVO=acta.pdf),"
                                                    "svM:OptionsFile=SaveToFileService")))
        << outcome.out.toStdString();
}

TEST_F(DocumentCommand, printsTheFaultAndFailsWhenTheServiceRefuses)
{
    const Outcome outcome = run({peer().address(QStringLiteral("/mtom")), QStringLiteral("GetFileNameFromDataBaseW"),
                                 QStringLiteral("P_KEY_FILE.REGISTRO=nil")});
    // Exit code 2 tells a refusal by the service from wrong arguments, which give 1.
    EXPECT_EQ(outcome.exitCode, 2);
    // Only the start is compared, up to the fault code in parentheses; the rest of the message is
    // left open.
    EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("El servicio respondió con un error (s:Client)")))
        << outcome.err.toStdString();
}

TEST_F(DocumentCommand, explainsWrongUse)
{
    // Each row is wrong in a different way: no operation, a name found in two interfaces, an
    // unknown operation, an unknown member and a value outside the enumeration. The messages
    // concern the arguments alone, so the address needs no service behind it.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{QStringLiteral("http://127.0.0.1:9/")}, QStringLiteral("Uso: varsel-documentos")},
        {{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("IsServiceOnline")},
         QStringLiteral("está en IHTTPRIOServiceManager y en IMTOMServiceManager")},
        {{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("NoSuchOperation")},
         QStringLiteral("No hay ninguna operación NoSuchOperation.")},
        {{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("GetFileNameFromGuidW"), QStringLiteral("P_KEY_FILE.NADA=1")},
         QStringLiteral("T_KEY_HEADER_ATACHMENT no tiene el miembro NADA.")},
        {{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("LoadFileInServer"), QStringLiteral("OptionsFile=Todo")},
         QStringLiteral("OptionsFile admite: SaveAll, SaveToData")},
    };
    // The checks do not stop the loop, so a single run reports all the rows that fail.
    for (const auto& row : cases) {
        const Outcome outcome = run(row.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << row.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(outcome.err.contains(row.message)) << outcome.err.toStdString();
    }
}

} // namespace
