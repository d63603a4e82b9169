/*
 * Checks two steps that work on session globals: deriving the company and user type from the
 * permissions text, and rewriting the client date when a short date format is applied. Each test
 * writes the input global, calls the step and reads the results back from globals or from the
 * shared format settings.
 */
#include "session/Session.h"

#include "platform/errors/errors.h"
#include "platform/format/FormatSettings.h"

#include <gtest/gtest.h>

#include <vector>

TEST(UserType, TakesCThenDThenAWhereverTheyStand)
{
    struct Case {
        QString permissions;
        qint16 position;
        QString company;
        QString type;
    };
    // The position counts from one and the company is all that stands before the type letter, so
    // 12C gives 3, 12 and C. In 5DSC the later C wins over the D, giving position 4 and company
    // 5DS.
    const std::vector<Case> cases = {
        {"12C", 3, "12", "C"},
        // Nothing of the string before survives an empty one.
        {"", 0, "", ""},
        {"7D", 2, "7", "D"},
        {"5DSC", 4, "5DS", "C"},
        {"1ASSSS", 2, "1", "A"},
        {"3DASS", 2, "3", "D"},
        {"C", 1, "", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permissions.toStdString());
        gStPermisos = c.permissions;
        deriveCompanyAndUserType();
        EXPECT_EQ(gSmPosTipo, c.position) << c.permissions.toStdString();
        EXPECT_EQ(gStCodEmpr, c.company) << c.permissions.toStdString();
        EXPECT_EQ(gStEmprInicial, c.company) << c.permissions.toStdString();
        EXPECT_EQ(gStTipoUsua, c.type) << c.permissions.toStdString();
    }
}

TEST(UserType, AStringWithoutAnUpperCaseTypeLetterIsAnInvalidUserType)
{
    for (const QString permissions : {"12X", "12c", "12d", "99"}) {
        SCOPED_TRACE(permissions.toStdString());
        gStPermisos = permissions;
        // Caught by hand because the message is compared as well as the type; reaching the line
        // after the call means nothing was raised.
        try {
            deriveCompanyAndUserType();
            ADD_FAILURE() << "accepted " << permissions.toStdString();
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8("Tipo de Usuario Inválido"));
        }
    }
}

// The format settings are shared by the whole program, so they are reset before each test and
// again afterwards for whatever runs next.
class SessionDateFormat : public ::testing::Test {
protected:
    void SetUp() override { platform::resetFormatSettings(); }
    void TearDown() override { platform::resetFormatSettings(); }
};

TEST_F(SessionDateFormat, RewritesTheClientDateInTheLoginFormat)
{
    gStFechaCliente = "31/01/2024 10:30:00";
    applySessionShortDateFormat("yyyy/mm/dd");
    EXPECT_EQ(platform::formatSettings().shortDateFormat, QString("yyyy/mm/dd"));
    EXPECT_FALSE(platform::formatSettings().followSystemChanges);
    EXPECT_EQ(gStFechaCliente, QString("2024/01/31 10:30:00"));
}

TEST_F(SessionDateFormat, AClientDateThatDoesNotParseIsKeptAsSent)
{
    gStFechaCliente = "2024-01-31;x";
    applySessionShortDateFormat("mm/dd/yyyy");
    EXPECT_EQ(gStFechaCliente, QString("2024-01-31;x"));
    // The new format stays in force even though the date could not be rewritten with it.
    EXPECT_EQ(platform::formatSettings().shortDateFormat, QString("mm/dd/yyyy"));
}
