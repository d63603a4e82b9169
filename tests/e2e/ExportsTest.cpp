// The module as the suite's menu program sees it: the built library, opened with dlopen,
// driven only through its twelve exports.
#include "ModuleUnderTest.h"

#include "support/server/DemoServer.h"

#include "session/LaunchArguments.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ini/IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <sqlite3.h>

namespace {

// Drives the library through one shared ModuleUnderTest object: it loads forms, resizes and
// unloads them, then checks the real QWidget behind each handle and the messages the module
// logged. The object outlives each test, so the fixture empties the log before a test and unloads
// after it. A successful load gives a non-zero handle that windowOf turns into the widget; a
// failed one gives 0 and one log entry. Reading the log also empties it, so a count covers what
// happened since the last read. The final part swaps the class registry file to point a load at a
// foreign database.
QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

class Exports : public ::testing::Test {
protected:
    // Entries left by an earlier test would break the exact counts and the empty-log checks below.
    void SetUp() override { moduleUnderTest().takeDialogLog(); }
    // Runs after failed assertions too. A test that has already unloaded is fine, since a repeated
    // unload does nothing.
    void TearDown() override { moduleUnderTest().unload(); }

    const ModuleUnderTest& module = moduleUnderTest();
};

// First in the program, before anything was ever loaded.
TEST_F(Exports, AA_IdentityAndResizeCallsWorkBeforeAnyLoad)
{
    // Nothing to resize yet: no error, and no limit kept for a form a later load makes.
    module.resize(600, 800);
    // With a form loaded, this same text is logged as a conversion error; with none, the log must
    // stay empty.
    module.resizeW(u"abc", u"800");
    module.resizeHeight(600);
    module.unload();
    EXPECT_TRUE(module.takeDialogLog().isEmpty());

    // Upper-case hexadecimal in braces, grouped 8-4-4-4-12; lower-case digits would not match.
    const QRegularExpression bracedGuid(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    for (const char16_t* classId : {kReportServerClassId, kReportServerClassIdNet})
        EXPECT_TRUE(bracedGuid.match(text(classId)).hasMatch()) << text(classId).toStdString();
    EXPECT_NE(text(kReportServerClassId), text(kReportServerClassIdNet));

    struct Identity {
        const char* name;
        // decltype takes the pointer type from the member itself, so the table follows a change of
        // the export's signature.
        decltype(ModuleUnderTest::guidNetW) wide;
        QString expected;
    };
    const Identity identities[] = {
        {"class", module.guidNetW, text(kReportServerClassIdNet)},
        {"name", module.nameNetW, QStringLiteral("KPsListaBD.KPsLista")},
        {"token", module.publicTokenW, QStringLiteral("9e1f3d07b6ac58e2")},
    };
    for (const Identity& identity : identities) {
        SCOPED_TRACE(identity.name);
        const char16_t* cell = nullptr;
        const char16_t* returned = identity.wide(&cell);
        // This compares addresses, not text: the export returns the very pointer it stores in the
        // cell.
        EXPECT_EQ(returned, cell);
        EXPECT_EQ(text(cell), identity.expected);
        // A null cell is allowed, and a second call gives the same address as the first.
        EXPECT_EQ(identity.wide(nullptr), cell);
    }

    // The first load of the program. QWIDGETSIZE_MAX in both directions is Qt's "no limit", which
    // shows that the earlier 600 x 800 was not remembered.
    QWidget* window = windowOf(module.loadWith());
    ASSERT_NE(window, nullptr) << module.takeDialogLog().join(u'\n').toStdString();
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(Exports, CountedStringOutParametersFreeTheOldTextAndMatchTheWideOnes)
{
    struct Pair {
        const char* name;
        decltype(ModuleUnderTest::guidNet) counted;
        decltype(ModuleUnderTest::guidNetW) wide;
    };
    for (const Pair& pair : {Pair{"guidNet", module.guidNet, module.guidNetW}, Pair{"nameNet", module.nameNet, module.nameNetW},
                             Pair{"publicToken", module.publicToken, module.publicTokenW}}) {
        SCOPED_TRACE(pair.name);
        // A text of ours sits in the cell; the export must free it (the sanitizer build
        // reports a leak otherwise) and store its own.
        platform::BstrHolder out(platform::allocBstr(QStringLiteral("anterior")));
        pair.counted(out.out());
        EXPECT_EQ(platform::fromBstr(out.get()), text(pair.wide(nullptr)));
        // The stored length is checked apart from the text, in UTF-16 units, which is what
        // QString::size counts.
        EXPECT_EQ(platform::bstrLength(out.get()), static_cast<std::uint32_t>(text(pair.wide(nullptr)).size()));
    }
}

TEST_F(Exports, LoadReturnsTheHandleOfTheVisibleProcessForm)
{
    const KPsListaWindowHandle handle = module.loadWith();
    ASSERT_NE(handle, 0u) << module.takeDialogLog().join(u'\n').toStdString();
    QWidget* window = windowOf(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("FrmPsLista"));
    EXPECT_TRUE(window->isVisible());
    // The blank at the end belongs to the expected title; the comparison is exact.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reportes de Planta de Personal, Contratos y Encargos "));
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

TEST_F(Exports, CountedStringLoadTakesTheSameArguments)
{
    const QString values[] = {QStringLiteral("DCOM"), QStringLiteral("sesion"), QStringLiteral("localhost"),
                              QStringLiteral("DEMO"), demoServer().credential(QStringLiteral("DEMO")),
                              QStringLiteral("1CSSSSS"),
                              QString(), QStringLiteral("1.0.0;01/12/2026")};
    // The holders own the strings and must outlive the load call, which gets bare pointers. An
    // empty value travels as a null pointer, as texts[6] does here.
    std::vector<platform::BstrHolder> texts;
    for (const QString& value : values)
        texts.emplace_back(value.isEmpty() ? nullptr : platform::allocBstr(value));
    const KPsListaWindowHandle handle = module.load(0, texts[0].get(), texts[1].get(), texts[2].get(),
                                                    texts[3].get(), texts[4].get(), texts[5].get(),
                                                    texts[6].get(), texts[7].get());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(windowOf(handle)->objectName(), QStringLiteral("FrmPsLista"));
}

TEST_F(Exports, ResizeSetsTheMaximumSizeLessTheHostsFrame)
{
    QWidget* window = windowOf(module.loadWith());
    ASSERT_NE(window, nullptr);
    module.resize(600, 800);
    // The height loses 18 and the width 2: 600 - 18 = 582 and 800 - 2 = 798.
    EXPECT_EQ(window->maximumHeight(), 582);
    EXPECT_EQ(window->maximumWidth(), 798);
    module.resizeHeight(700);
    EXPECT_EQ(window->maximumHeight(), 682);
    // The height-only call must leave the width limit of the previous call in place.
    EXPECT_EQ(window->maximumWidth(), 798);
    // Height comes first here as well: 500 - 18 = 482, 1000 - 2 = 998.
    module.resizeW(u"500", u"1000");
    EXPECT_EQ(window->maximumHeight(), 482);
    EXPECT_EQ(window->maximumWidth(), 998);
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

TEST_F(Exports, ResizeNumbersAtTheEdgesOfTheRangeGiveALimitOrNone)
{
    QWidget* window = windowOf(module.loadWith());
    ASSERT_NE(window, nullptr);
    struct Case {
        std::int32_t height;
        std::int32_t width;
        int maximumHeight;
        int maximumWidth;
    };
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // Each row gives the height and width passed, then the limits expected. 18 x 2 leaves 0 x 0,
    // which means no limit, while 119 x 103 leaves 101 x 101. At the top, QWIDGETSIZE_MAX + 17 -
    // 18 is one below Qt's maximum and still a real limit; anything larger ends as no limit.
    // Taking 18 from the lowest value would leave the 32-bit range, so that row also guards the
    // subtraction.
    const Case cases[] = {
        {lowest, lowest, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX},
        {highest, highest, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX},
        {18, 2, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX},
        {119, 103, 101, 101},
        {QWIDGETSIZE_MAX + 18, QWIDGETSIZE_MAX + 2, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX},
        {QWIDGETSIZE_MAX + 17, QWIDGETSIZE_MAX + 1, QWIDGETSIZE_MAX - 1, QWIDGETSIZE_MAX - 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.height) + " x " + std::to_string(each.width));
        module.resize(each.height, each.width);
        EXPECT_EQ(window->maximumHeight(), each.maximumHeight);
        EXPECT_EQ(window->maximumWidth(), each.maximumWidth);
        // Back to 582 x 798, so that the height checked next comes from resizeHeight and not from
        // the call above, and an untouched width is recognisable.
        module.resize(600, 800);
        module.resizeHeight(each.height);
        EXPECT_EQ(window->maximumHeight(), each.maximumHeight);
        EXPECT_EQ(window->maximumWidth(), 798);
    }
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

TEST_F(Exports, AnInvalidNumberForTheWideResizeIsAConversionErrorAndChangesNothing)
{
    QWidget* window = windowOf(module.loadWith());
    ASSERT_NE(window, nullptr);
    module.resize(600, 800);
    // No digits, nothing at all, a fraction, and a whole number too large for 32 bits.
    for (const char16_t* bad : {u"abc", u"", u"12.5", u"99999999999"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        // The bad text goes once in each position. The valid 400 beside it must not be applied
        // either: it would give a height of 382 here, or a width of 398 in the next call.
        module.resizeW(u"400", bad);
        module.resizeW(bad, u"400");
        EXPECT_EQ(window->maximumHeight(), 582);
        EXPECT_EQ(window->maximumWidth(), 798);
        const QStringList log = module.takeDialogLog();
        // One entry for each of the two calls; a call stops at its first bad number.
        ASSERT_EQ(log.size(), 2) << text(bad).toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("'%1' no es un valor entero válido").arg(text(bad))))
            << log[0].toStdString();
    }
}

TEST_F(Exports, ASecondLoadGivesAnotherWindowAndTheResizeCallsActOnItOnly)
{
    const KPsListaWindowHandle first = module.loadWith();
    const KPsListaWindowHandle second = module.loadWith();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    QWidget* earlier = windowOf(first);
    QWidget* later = windowOf(second);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);
    // Recorded rather than assumed, so the check holds whatever limit the first form starts with.
    const int earlierLimit = earlier->maximumHeight();
    module.resize(600, 800);
    EXPECT_EQ(later->maximumHeight(), 582);
    EXPECT_EQ(earlier->maximumHeight(), earlierLimit);

    // Unload closes the later one; the earlier one stays until the library goes.
    module.unload();
    // The handle of a destroyed window no longer resolves to a widget, so old handles can still be
    // asked about.
    EXPECT_EQ(windowOf(second), nullptr);
    EXPECT_NE(windowOf(first), nullptr);
}

TEST_F(Exports, UnloadDestroysTheWindowAndARepeatedUnloadDoesNothing)
{
    const KPsListaWindowHandle handle = module.loadWith();
    // Without this check, the null after the unload could simply mean that there never was a
    // window.
    ASSERT_NE(windowOf(handle), nullptr);
    module.unload();
    EXPECT_EQ(windowOf(handle), nullptr);
    module.unload();
    module.resize(600, 800);
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

TEST_F(Exports, AStartUpFailureEndsTheLoadWithoutAHandleAndIsReported)
{
    // The argument replaces the permission text, and this one is refused during start-up.
    EXPECT_EQ(module.loadWith(QStringLiteral("12X")), 0u);
    const QStringList log = module.takeDialogLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("Tipo de Usuario Inválido"))) << log[0].toStdString();
    // Nothing half-made is left for the resize calls.
    module.resize(600, 800);
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

TEST_F(Exports, AnEmptyPermissionTextFailsAlsoAfterALoadThatHadOne)
{
    ASSERT_NE(module.loadWith(QStringLiteral("1CSSSSS")), 0u);
    // The empty text must be judged by itself; falling back on the permissions of the load before
    // would let this one succeed.
    EXPECT_EQ(module.loadWith(QString()), 0u);
    const QStringList log = module.takeDialogLog();
    // The log was not read between the two loads, so this also shows that the first one reported
    // nothing.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("'' no es un valor entero válido"))) << log[0].toStdString();
}

// While it lives, the class registry file registers the report server on another
// database file; the file goes with it (the suite root of these tests has none of its own).
class ServerRegisteredOn {
public:
    explicit ServerRegisteredOn(const QString& databaseFile)
    {
        platform::IniFile registry(platform::ClassRegistry::filePath());
        const QString classId = QString::fromUtf16(kReportServerClassId);
        registry.writeString(classId, QStringLiteral("ProgId"), QString::fromUtf16(kReportServerName));
        registry.writeString(classId, QStringLiteral("Biblioteca"), QStringLiteral("KPsListaSrv.dll"));
        registry.writeString(classId, QStringLiteral("Parametros"), QStringLiteral("sqlite:") + databaseFile);
    }
    // Removes the whole file, not just the section written above, so an object of this class must
    // not be made where a registry file already exists.
    ~ServerRegisteredOn() { QFile::remove(platform::ClassRegistry::filePath()); }
    // A copy's destructor would delete the registry file while the other object still counts on
    // it.
    ServerRegisteredOn(const ServerRegisteredOn&) = delete;
    ServerRegisteredOn& operator=(const ServerRegisteredOn&) = delete;
};

// Hashes the full content, so a changed byte shows even when the size stays the same.
QByteArray hashOf(const QString& file)
{
    QFile contents(file);
    contents.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(contents.readAll(), QCryptographicHash::Sha256);
}

// The server library refuses another application's database, untouched: the error reaches
// the module's handler, the load ends without a handle, and nothing of the refused
// server is left to stop the module loading again on the suite's database.
TEST_F(Exports, ADatabaseNotOursEndsTheLoadAndTheModuleLoadsOnOursAfterwards)
{
    // The helper below deletes this file when it ends, so the test refuses to start if there is
    // one to lose.
    ASSERT_FALSE(QFile::exists(platform::ClassRegistry::filePath()));
    const QTemporaryDir scratch;
    const QString foreign = scratch.filePath(QStringLiteral("facturas.db"));
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &database), SQLITE_OK);
    // A valid SQLite file, but without the GN_EMPRE table that the expected message names.
    ASSERT_EQ(sqlite3_exec(database, "CREATE TABLE facturas (numero INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before hashing, so that the test's own connection cannot alter the file afterwards.
    sqlite3_close(database);
    const QByteArray before = hashOf(foreign);
    {
        // The registration lasts only for this block; by the load after it the file is gone and
        // the suite's own database is used again.
        const ServerRegisteredOn registered(foreign);
        EXPECT_EQ(module.loadWith(), 0u);
        const QStringList log = module.takeDialogLog();
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("no es una base de datos de VarseL (falta la tabla GN_EMPRE)")))
            << log[0].toStdString();
    }
    EXPECT_EQ(hashOf(foreign), before);
    // The refusal must not leave side files, such as a SQLite journal, next to the database
    // either.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files), QStringList{QStringLiteral("facturas.db")});

    const KPsListaWindowHandle handle = module.loadWith();
    ASSERT_NE(handle, 0u) << module.takeDialogLog().join(u'\n').toStdString();
    EXPECT_NE(windowOf(handle), nullptr);
    EXPECT_TRUE(module.takeDialogLog().isEmpty());
}

} // namespace
