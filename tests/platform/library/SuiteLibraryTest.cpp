/*
 * Checks that SuiteLibrary turns Windows library names into shared object paths, loads them, looks
 * up their symbols and lets them go. The fixture sets VARSEL_LIB_PATH before each test, since a
 * bare name is resolved against that folder. Tests that call into a library use the real KPsLista
 * module found there.
 */
#include "platform/library/SuiteLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Points the suite library path at the folder that holds the module library the build made.
class SuiteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VARSEL_LIB_PATH", QByteArray(TEST_LIBRARY_FOLDER)); }
    void TearDown() override { qunsetenv("VARSEL_LIB_PATH"); }
};

TEST_F(SuiteLibraryTest, WindowsNamesMapToSharedObjectsOnTheSuiteLibraryPath)
{
    const QString folder = QStringLiteral(TEST_LIBRARY_FOLDER);
    // The .dll ending is dropped in either case and the base name gains lib and .so, so
    // VLuParams.DLL becomes libVLuParams.so. A name that already carries a folder keeps it instead
    // of taking the suite's.
    const struct {
        const char* windowsName;
        QString expected;
    } cases[] = {
        {"VLuError.dll", folder + QStringLiteral("/libVLuError.so")},
        {"VLuParams.DLL", folder + QStringLiteral("/libVLuParams.so")},
        {"KPsLista", folder + QStringLiteral("/libKPsLista.so")},
        {"/opt/varsel/VLuNota.dll", QStringLiteral("/opt/varsel/libVLuNota.so")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::suiteLibraryFile(QString::fromLatin1(c.windowsName)), c.expected) << c.windowsName;
}

TEST_F(SuiteLibraryTest, LoadsLooksUpAndReleases)
{
    platform::SuiteLibrary library(QStringLiteral("KPsLista.dll"));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    EXPECT_NE(library.symbol("VLuLoadDllW"), nullptr);
    EXPECT_EQ(library.symbol("NoSuchEntryPoint"), nullptr);
    library.release();
    EXPECT_FALSE(library.isLoaded());
    // After release a lookup must give null, not the address found earlier.
    EXPECT_EQ(library.symbol("VLuLoadDllW"), nullptr);
}

// The menu and the module it starts both hold the parameter library; whichever lets go
// first must not take it from the other.
TEST_F(SuiteLibraryTest, OneHolderReleasingLeavesTheLibraryToTheOthers)
{
    platform::SuiteLibrary menu(QStringLiteral("KPsLista.dll"));
    ASSERT_TRUE(menu.load()) << menu.errorString().toStdString();
    {
        platform::SuiteLibrary module(QStringLiteral("KPsLista.dll"));
        ASSERT_TRUE(module.load());
        module.release();
    }
    using NameExport = const char16_t* (*)(const char16_t**);
    // Looked up and called only after the other holder has released: had that unloaded the
    // library, this lookup or the call below would fail.
    const auto nameNet = reinterpret_cast<NameExport>(menu.symbol("getServerNameNetW"));
    ASSERT_NE(nameNet, nullptr);
    EXPECT_EQ(QString::fromUtf16(nameNet(nullptr)), QStringLiteral("KPsListaBD.KPsLista"));
}

TEST_F(SuiteLibraryTest, AMissingLibraryFailsWithAReason)
{
    platform::SuiteLibrary library(QStringLiteral("VLuNoExiste.dll"));
    EXPECT_FALSE(library.load());
    EXPECT_FALSE(library.errorString().isEmpty());
}

} // namespace
