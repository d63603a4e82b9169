#include "notes/NotesQueries.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesKeys, LikeKeysUpperCaseAsciiAndMatchWildcardsLiterally)
{
    struct Case {
        const char* name;
        QString value;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("FrmPsLista"), QStringLiteral("FRMPSLISTA")},
        {"underscore", QStringLiteral("m_gomez"), QStringLiteral("M!_GOMEZ")},
        {"percent", QStringLiteral("50%"), QStringLiteral("50!%")},
        {"escape itself", QStringLiteral("a!b"), QStringLiteral("A!!B")},
        {"spanish letters stay", QStringLiteral("peña"), QStringLiteral("PEñA")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(notes::likeKey(row.value), row.expected) << row.name;
    }
}

} // namespace
