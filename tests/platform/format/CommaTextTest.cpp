/*
 * Fixes the quoting and splitting rules of comma text: one table goes from text to items, and a
 * second test writes a list and reads it back. Together they show that the writer quotes whatever
 * the reader would otherwise split.
 */
#include "platform/format/CommaText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using platform::fromCommaText;
using platform::toCommaText;

namespace {

TEST(CommaText, ReadsItemsAsTheToolkitWritesAndReadsThem)
{
    struct Case {
        QString text;
        QStringList items;
    };
    // A doubled quote inside quotes stands for one quote character. Text of nothing but blanks
    // gives no items, while a quoted empty string gives one empty item.
    const std::vector<Case> cases = {
        {QStringLiteral("1,2,30"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("30")}},
        {QStringLiteral("\"Compañía Uno S.A.\",Dos"), {QStringLiteral("Compañía Uno S.A."), QStringLiteral("Dos")}},
        {QStringLiteral("\"Taller \"\"El Sol\"\"\",\"a,b\""), {QStringLiteral("Taller \"El Sol\""), QStringLiteral("a,b")}},
        // Blanks separate items too, and a comma at the end adds an empty one.
        {QStringLiteral("uno dos ,tres,"), {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres"), QString()}},
        {QStringLiteral("\"\",x"), {QString(), QStringLiteral("x")}},
        // What follows a closing quote starts another item.
        {QStringLiteral("\"ab\"cd"), {QStringLiteral("ab"), QStringLiteral("cd")}},
        {QStringLiteral("   "), {}},
        {QString(), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(fromCommaText(each.text), each.items) << each.text.toStdString();
    }
}

TEST(CommaText, WritingAndReadingGiveTheItemsBack)
{
    const QStringList items = {QStringLiteral("1"), QStringLiteral("Ingeniería \"Andina\" Ltda."), QString(),
                               QStringLiteral("a,b"), QStringLiteral("tab\there")};
    // The empty item is written as "" so that it survives, and the tab forces quotes because a
    // blank would separate items.
    EXPECT_EQ(toCommaText(items), QStringLiteral("1,\"Ingeniería \"\"Andina\"\" Ltda.\",\"\",\"a,b\",\"tab\there\""));
    EXPECT_EQ(fromCommaText(toCommaText(items)), items);
}

} // namespace
