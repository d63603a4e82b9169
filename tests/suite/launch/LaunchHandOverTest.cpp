#include "launch/LaunchHandOver.h"
#include "launch/ModuleLibrary.h"

#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The module's side of the hand-over: the parameter library by its Windows name on the
// suite library path, as the module's launch check loads it.
QString paramsAsTheModuleReadsThem()
{
    platform::SuiteLibrary library(QStringLiteral("VLuParams.dll"));
    if (!library.load())
        return QStringLiteral("<no se cargó: %1>").arg(library.errorString());
    const auto getParams = reinterpret_cast<decltype(&GetParams)>(library.symbol("GetParams"));
    return getParams ? QString::fromUtf16(getParams()) : QStringLiteral("<sin GetParams>");
}

class LaunchHandOverTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VARSEL_LIB_PATH", QByteArray(TEST_LIBRARY_FOLDER)); }
    void TearDown() override { qunsetenv("VARSEL_LIB_PATH"); }

    const QString libraryFolder_ = QStringLiteral(TEST_LIBRARY_FOLDER);
};

TEST_F(LaunchHandOverTest, TheModuleReadsTheLaunchDataWhileItsLoadCallRuns)
{
    {
        const LaunchHandOver handOver(libraryFolder_, QStringLiteral("Usuario=ANA"));
        ASSERT_TRUE(handOver.handedOver()) << handOver.errorText().toStdString();
        EXPECT_EQ(paramsAsTheModuleReadsThem(), QStringLiteral("Usuario=ANA"));
    }
    // The data served that one launch; a module loaded later finds nothing.
    EXPECT_EQ(paramsAsTheModuleReadsThem(), QString());
}

TEST_F(LaunchHandOverTest, WithoutTheParameterLibraryNothingIsHandedOverAndTheReasonIsKept)
{
    const QTemporaryDir emptyFolder;
    const LaunchHandOver handOver(emptyFolder.path(), QStringLiteral("Usuario=ANA"));
    EXPECT_FALSE(handOver.handedOver());
    EXPECT_FALSE(handOver.errorText().isEmpty());
}

TEST_F(LaunchHandOverTest, TheLaunchDataNameTheLaunchButNeverCarryTheCredential)
{
    LaunchValues values;
    values.protocol = QStringLiteral("DCOM");
    values.server = QStringLiteral("localhost");
    values.userCode = QStringLiteral("ANA");
    values.credential = QStringLiteral("secreta");
    values.permissions = QStringLiteral("1CSSS");
    EXPECT_EQ(launchParametersText(values, QStringLiteral("/opt/varsel/lib/libKPsLista.so")),
              QStringLiteral("Modulo=libKPsLista.so\nUsuario=ANA\nServidor=localhost\nProtocolo=DCOM"));
}

// Both sides must load the same file, or the module reads a parameter library of its own.
TEST_F(LaunchHandOverTest, TheMenuLoadsTheParameterLibraryFromWhereTheModuleWill)
{
    EXPECT_EQ(moduleSuiteLibraryFolder(QStringLiteral("/opt/varsel/lib/libKPsLista.so")), libraryFolder_);
    qunsetenv("VARSEL_LIB_PATH");
    EXPECT_EQ(moduleSuiteLibraryFolder(QStringLiteral("/opt/varsel/lib/libKPsLista.so")),
              QStringLiteral("/opt/varsel/lib"));
}

} // namespace
