// The generic remote call against the real server's function registry, and the reading
// of the login response.

#include "support/server/DemoServerSuite.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

using platform::Variant;
using platform::VariantArray;

namespace {

// The suite supplies server_, which the tests use to open connections and to start sessions under
// other launch settings.
class RemoteCallsTest : public test_support::DemoServerSuite {};

struct Call {
    // Starts at -1, which is neither of the two results the tests expect, 0 for success and 1 for
    // failure.
    int result = -1;
    Variant output;
    QString error;
};

// Fills output and error with a marker text before the call. If the function left either one
// unwritten, the marker would still be there and the comparisons with an empty error or an empty
// output would fail.
Call call(SDCOMConnection& connection, const QString& name, const Variant& input = Variant())
{
    Call done;
    done.output = Variant(u"sin tocar");
    done.error = QStringLiteral("sin tocar");
    done.result = ExecRemoteFunctionTS(&connection, name, input, done.output, done.error);
    return done;
}

TEST_F(RemoteCallsTest, OutputsComeWithoutTheErrorTextFromIndexZero)
{
    const auto connection = server_->connect();
    // The server method takes one argument, itself an array with the company number. Company 1 set
    // here is what the EMPRESAACTUAL case below gets back.
    std::vector<Variant> company{Variant(VariantArray::of({Variant(qint32{1})}))};
    connection->appServer()->invoke(QStringLiteral("AsignaEmpresa"), company);

    struct Case {
        const char* name;
        QString function;
        Variant input;
        Variant output;
    };
    // The input may be absent, a bare value or an array; none of the functions called here depends
    // on it, so the outcome must be the same success.
    const Case cases[] = {
        {"no input at all", QStringLiteral("VERSIONSERVIDOR"), Variant(), Variant(u"1.0.0")},
        {"an input that is not an array", QStringLiteral("VERSIONSERVIDOR"), Variant(qint32{7}), Variant(u"1.0.0")},
        {"inputs the function does not read", QStringLiteral("EMPRESAACTUAL"),
         Variant(VariantArray::of({Variant(u"x"), Variant(qint32{2})})), Variant(qint32{1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Call done = call(*connection, c.function, c.input);
        EXPECT_EQ(done.result, 0);
        EXPECT_EQ(done.error, QString());
        EXPECT_TRUE(done.output.isArray());
        // The output array holds the function's value alone at index 0, with no slot left for the
        // error text.
        EXPECT_EQ(done.output.toArray(), VariantArray::of({c.output}));
    }
}

TEST_F(RemoteCallsTest, AResponseWithOnlyAnErrorTextGivesAnEmptyOutputArray)
{
    const auto connection = server_->connect();
    const Call done = call(*connection, QStringLiteral("NOEXISTE"));
    // The server answered here, so its own text arrives as it is. Calls that fail on the way get
    // the prefix with the quoted function name checked in the next test.
    EXPECT_EQ(done.result, 1);
    EXPECT_EQ(done.error, QStringLiteral("La función remota 'NOEXISTE' no existe en el servidor."));
    ASSERT_TRUE(done.output.isArray());
    EXPECT_EQ(done.output.toArray().count(), 0);
    EXPECT_EQ(done.output.toArray().lowBound(), 0);
}

TEST_F(RemoteCallsTest, AFailingCallIsResultOneWithTheNameQuotedAndTheCause)
{
    // A server that refuses every method before the login.
    server_->launchAs(QStringLiteral("DEMO"), QString());
    SDCOMConnection unauthenticated;
    unauthenticated.ConfigurarDesdeSesion();
    // The quote inside the name is doubled in the message: VERSION'SERVIDOR is shown as
    // 'VERSION''SERVIDOR'.
    const Call refused = call(unauthenticated, QStringLiteral("VERSION'SERVIDOR"));
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.error, QStringLiteral("Error al llamar la función remota 'VERSION''SERVIDOR'\r\n"
                                            "Error: No hay una sesión iniciada en el servidor: inicie sesión primero."));
    // The marker set by the helper must be gone: a failing call clears the output.
    EXPECT_TRUE(refused.output.isEmpty());

    // A connection to a server that is not registered anywhere.
    SDCOMConnection nowhere;
    nowhere.setServerName(QStringLiteral("NoRegistrado.Servidor"));
    // The cause is first caught from a direct call to appServer, then expected word for word at
    // the end of the composed message. The assertion that it is not empty makes sure the direct
    // call really threw.
    QString cause;
    try {
        nowhere.appServer();
    } catch (const platform::Exception& error) {
        cause = error.message();
    }
    ASSERT_FALSE(cause.isEmpty());
    const Call unreachable = call(nowhere, QStringLiteral("VERSIONSERVIDOR"));
    EXPECT_EQ(unreachable.result, 1);
    EXPECT_EQ(unreachable.error, QStringLiteral("Error al llamar la función remota 'VERSIONSERVIDOR'\r\nError: ") + cause);

    // No connection at all.
    Call none;
    // Called without the helper, which takes a reference and so cannot pass a null connection.
    none.result = ExecRemoteFunctionTS(nullptr, QStringLiteral("VERSIONSERVIDOR"), Variant(), none.output, none.error);
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.error, QStringLiteral("Error al llamar la función remota 'VERSIONSERVIDOR'\r\n"
                                         "Error: No hay conexión con el servidor de aplicaciones."));
    EXPECT_TRUE(none.output.isEmpty());
}

// The fourteen elements every server sends, then the optional thread count and trace mode.
VariantArray loginResponse(std::vector<Variant> optional)
{
    // The order is the contract with readLoginResponse: elements are read by position. The date
    // format is the fourteenth, at index 13, so the optional thread count falls on index 14 and
    // the trace mode on 15.
    VariantArray response = VariantArray::of({
        Variant(u"SQLITE"), Variant(u"varsel"), Variant(u"local"), Variant(QString()), Variant(false),
        Variant(false), Variant(true), Variant(u"1,2"), Variant(u"\"Empresa Uno\",\"Empresa Dos\""),
        Variant(u"1.0.0"), Variant(u"14/03/2024"), Variant(u"1CSSNNNNNN"), Variant(qint32{0}),
        Variant(u"dd/mm/yyyy"),
    });
    for (const Variant& element : optional)
        response.append(element);
    return response;
}

TEST(LoginResponse, ThreadCountAndTraceAreReadOnlyWhenTheServerSendsThem)
{
    struct Case {
        const char* name;
        std::vector<Variant> optional;
        qint16 threads;
        bool trace;
    };
    // A missing thread count and a count of 0 both give one thread, and trace stays off unless its
    // element is there.
    const Case cases[] = {
        {"fourteen elements", {}, 1, false},
        {"a thread count of 0", {Variant(qint16{0})}, 1, false},
        {"a thread count without trace", {Variant(qint16{4})}, 4, false},
        {"both", {Variant(qint16{3}), Variant(true)}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoginResponse login = readLoginResponse(loginResponse(c.optional));
        EXPECT_EQ(login.cantidadHilos, c.threads);
        EXPECT_EQ(login.traza, c.trace);
        EXPECT_EQ(login.formatoFecha, QStringLiteral("dd/mm/yyyy"));
    }
}

TEST(LoginResponse, FewerThanFourteenElementsAreRefused)
{
    // Without optional elements the helper gives a response that is still accepted, so it is the
    // shortening below that makes it refused.
    VariantArray thirteen = loginResponse({});
    thirteen.resize(12);
    EXPECT_THROW(readLoginResponse(thirteen), platform::EVariantError);
}

} // namespace
