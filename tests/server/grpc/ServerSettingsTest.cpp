// The embedded database has no company boundary: the network server offers it beyond this
// computer only when the operator named the file and asked for it.

#include "grpc/ServerSettings.h"

#include "support/Failures.h"

#include <gtest/gtest.h>

namespace {

// Runs each row's options through loadSettings and compares whether it threw with what the row
// expects. A failing row that names an address must also fail for the right reason.
TEST(ServerSettings, TheEmbeddedDatabaseIsServedOnTheLoopbackUnlessNamedAndAskedFor)
{
    struct Case {
        const char* name;
        QStringList options;
        bool starts;
    };
    const QString file = QStringLiteral("sqlite:/srv/varsel/empresa.db");
    const Case cases[] = {
        {"the default address", {}, true},
        {"every address, the default database", {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:7450")}, false},
        {"every address, the file named",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:7450"), QStringLiteral("--database"), file}, false},
        {"every address, asked for without the file",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:7450"), QStringLiteral("--embedded-network"), QStringLiteral("all")},
         false},
        {"every address, the file named and asked for",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:7450"), QStringLiteral("--database"), file,
          QStringLiteral("--embedded-network"), QStringLiteral("all")},
         true},
        {"another loopback address", {QStringLiteral("--listen"), QStringLiteral("127.0.0.2:7450")}, true},
        {"the IPv6 loopback", {QStringLiteral("--listen"), QStringLiteral("[::1]:7450")}, true},
        {"localhost", {QStringLiteral("--listen"), QStringLiteral("localhost:0")}, true},
        {"an interface of the machine", {QStringLiteral("--listen"), QStringLiteral("192.168.1.20:7450"),
                                         QStringLiteral("--database"), file}, false},
        {"PostgreSQL on every address",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:7450"), QStringLiteral("--database"),
          QStringLiteral("postgresql:host=/run/postgresql dbname=varsel")},
         true},
        {"a value that is no choice", {QStringLiteral("--embedded-network"), QStringLiteral("si")}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The program name goes first, as in a real command line, so that the row's options start
        // at the second element.
        const QString failure = test_support::failureOf(
            [&] { appserver::loadSettings(QStringList{QStringLiteral("varsel-appserver")} + each.options); });
        EXPECT_EQ(failure == test_support::kNoError, each.starts) << failure.toStdString();
        // The row with the value "si" has no --listen and fails because of the value itself, so
        // the message about companies is not expected there.
        if (!each.starts && each.options.contains(QStringLiteral("--listen"))) {
            EXPECT_TRUE(failure.contains(QStringLiteral("no separa las empresas"))) << failure.toStdString();
        }
    }
}

} // namespace
