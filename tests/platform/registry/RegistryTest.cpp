/*
 * Checks that registry keys are kept in a file below the suite root, are found whatever their
 * letter case, and are visible to other Registry objects once written. The second test is a single
 * chain of creating, writing, reading through another object and deleting, and its steps depend on
 * their order.
 */
#include "platform/registry/Registry.h"
#include "platform/paths/SuitePaths.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(Registry, KeysLiveInTheCurrentUsersFileUnderTheSuiteRoot)
{
    const QString file = platform::Registry::currentUserFile();
    EXPECT_TRUE(file.startsWith(platform::suiteRoot() + QStringLiteral("/Registro/")));
    EXPECT_FALSE(QFileInfo(file).fileName().contains(u'/'));
}

TEST(Registry, KeyPathsAndValueNamesMatchWithoutRegardToCase)
{
    platform::Registry registry;
    EXPECT_FALSE(registry.keyExists(QStringLiteral("\\Software\\Microsoft\\Office\\16.0\\Excel")));
    ASSERT_TRUE(registry.createKey(QStringLiteral("\\Software\\Microsoft\\Office\\16.0\\Excel")));
    EXPECT_TRUE(registry.keyExists(QStringLiteral("software\\MICROSOFT\\office\\16.0\\excel")));
    // Extra backslashes at the start and one at the end still name the same key.
    EXPECT_TRUE(registry.keyExists(QStringLiteral("\\\\Software\\Microsoft\\Office\\16.0\\Excel\\")));
    EXPECT_FALSE(registry.keyExists(QStringLiteral("\\Software\\Microsoft\\Office\\15.0\\Excel")));

    ASSERT_TRUE(registry.writeString(QStringLiteral("CoSymUndoAsq"), QStringLiteral("CusVerK"), QStringLiteral("K123")));
    // Another reader of the same user's root, as the next program start would be.
    platform::Registry again;
    EXPECT_EQ(again.readString(QStringLiteral("cosymundoasq"), QStringLiteral("cusverk")), QStringLiteral("K123"));
    // Writing an empty text keeps the value instead of removing it; since the text reads back
    // empty, valueExists is what shows that it is there.
    ASSERT_TRUE(again.writeString(QStringLiteral("CoSymUndoAsq"), QStringLiteral("CusVerK"), QString()));
    EXPECT_TRUE(again.valueExists(QStringLiteral("CoSymUndoAsq"), QStringLiteral("CusVerK")));
    EXPECT_EQ(platform::Registry().readString(QStringLiteral("CoSymUndoAsq"), QStringLiteral("CusVerK")), QString());

    ASSERT_TRUE(again.deleteKey(QStringLiteral("CoSymUndoAsq")));
    EXPECT_FALSE(platform::Registry().keyExists(QStringLiteral("CoSymUndoAsq")));
}

} // namespace
