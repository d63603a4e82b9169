/*
 * Checks how a key is prepared for a LIKE comparison: capitals as the server makes them, and
 * wildcards turned into plain characters.
 */
#include "notes/NotesQueries.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesKeys, LikeKeysUpperCaseAsTheServersUpperAndMatchWildcardsLiterally)
{
    struct Case {
        const char* name;
        QString value;
        QString expected;
    };
    // The exclamation mark is the escape character, so it goes before _ and % and is itself
    // doubled: a!b becomes A!!B. The last case is one letter stored as two UTF-16 units, which
    // must be converted as a pair.
    const Case cases[] = {
        {"plain", QStringLiteral("FrmPsLista"), QStringLiteral("FRMPSLISTA")},
        {"underscore", QStringLiteral("m_gomez"), QStringLiteral("M!_GOMEZ")},
        {"percent", QStringLiteral("50%"), QStringLiteral("50!%")},
        {"escape itself", QStringLiteral("a!b"), QStringLiteral("A!!B")},
        // As the server's UPPER: every letter alone, the text keeps its length.
        {"spanish letters", QStringLiteral("jmuñoz áéíóúü"), QStringLiteral("JMUÑOZ ÁÉÍÓÚÜ")},
        {"sharp s stays", QStringLiteral("straße"), QStringLiteral("STRAßE")},
        {"beyond the basic plane", QStringLiteral("\U00010428"), QStringLiteral("\U00010400")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(notes::likeKey(row.value), row.expected) << row.name;
    }
}

} // namespace
