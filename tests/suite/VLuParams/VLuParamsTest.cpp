#include "VLuParams/VLuParams.h"
#include "platform/library/SuiteLibrary.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The library as a module finds it: by its Windows name on the suite library path.
class ParameterLibrary {
public:
    ParameterLibrary() : library_(QStringLiteral("VLuParams.dll"))
    {
        loaded_ = library_.load();
        getParams_ = reinterpret_cast<decltype(&GetParams)>(library_.symbol("GetParams"));
        setParams_ = reinterpret_cast<decltype(&SetParams)>(library_.symbol("SetParams"));
    }
    bool usable() const { return loaded_ && getParams_ && setParams_; }
    QString errorString() const { return library_.errorString(); }
    // Never null: a caller copies it without looking.
    const char16_t* raw() const { return getParams_(); }
    QString get() const { return QString::fromUtf16(raw()); }
    void set(const char16_t* text) const { setParams_(text); }

private:
    platform::SuiteLibrary library_;
    bool loaded_ = false;
    decltype(&GetParams) getParams_ = nullptr;
    decltype(&SetParams) setParams_ = nullptr;
};

class VLuParamsTest : public ::testing::Test {
protected:
    // Before any test's library is named: the name is resolved when it is given.
    static void SetUpTestSuite() { qputenv("VARSEL_LIB_PATH", QByteArray(TEST_LIBRARY_FOLDER)); }
    static void TearDownTestSuite() { qunsetenv("VARSEL_LIB_PATH"); }

    void SetUp() override
    {
        ASSERT_TRUE(params_.usable()) << params_.errorString().toStdString();
        params_.set(u"");
    }

    ParameterLibrary params_;
};

TEST_F(VLuParamsTest, GivesBackACopyOfTheTextLastSet)
{
    std::u16string launchData = u"Modulo=libKPsLista.so\nUsuario=ÑOÑO\nServidor=𝄞-año";
    params_.set(launchData.c_str());
    launchData.assign(launchData.size(), u'x');
    EXPECT_EQ(params_.get(), QStringLiteral("Modulo=libKPsLista.so\nUsuario=ÑOÑO\nServidor=𝄞-año"));

    params_.set(u"segundo");
    EXPECT_EQ(params_.get(), QStringLiteral("segundo"));
}

TEST_F(VLuParamsTest, AnEmptyOrNullTextEmptiesTheParameters)
{
    for (const char16_t* empty : {u"", static_cast<const char16_t*>(nullptr)}) {
        SCOPED_TRACE(empty ? "empty text" : "null");
        params_.set(u"Usuario=ANA");
        params_.set(empty);
        ASSERT_NE(params_.raw(), nullptr);
        EXPECT_EQ(params_.get(), QString()) << (empty ? "empty text" : "null");
    }
}

// What the menu leaves is what the module reads: both hold the library by handles of
// their own.
TEST_F(VLuParamsTest, EveryHandleOfTheLibrarySharesTheOneText)
{
    const ParameterLibrary module;
    ASSERT_TRUE(module.usable());
    params_.set(u"Usuario=ANA");
    EXPECT_EQ(module.get(), QStringLiteral("Usuario=ANA"));
    module.set(u"");
    EXPECT_EQ(params_.get(), QString());
}

} // namespace
