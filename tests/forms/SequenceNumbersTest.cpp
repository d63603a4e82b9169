// The process form's sequence numbers against the real in-process server: every answer of
// reading a counter and of advancing it, on counters of every period kind.

#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServerSuite.h"

#include "forms/ProcessForm.h"
#include "session/Session.h"
#include "platform/app/Application.h"
#include "platform/format/DateTime.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// The counters of these cases, apart from the demo's own (codes 91 on, company 1).
const QString kCounters = QStringLiteral(
    "INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, NOM_CONS, PER_CONS, NUM_CONS) VALUES"
    " (1, 91, 'Permanente', 'P', 7), (1, 92, 'Anual', 'A', 0), (1, 93, 'Mensual sin tope', 'M', 0),"
    " (1, 94, 'En su tope', 'M', 0), (1, 95, 'Agotado', 'M', 0), (1, 96, 'Letra minúscula', 'm', 0),"
    " (1, 97, 'Periodo desconocido', 'X', 0);"
    "INSERT INTO GN_PERCO (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) VALUES"
    " (1, 92, 2030, 0, 5, 9), (1, 93, 2030, 5, 3, 0), (1, 94, 2030, 5, 10, 10), (1, 95, 2030, 5, 11, 10),"
    " (1, 96, 2030, 5, 4, 9);"
    "INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, CON_LINE, COD_CONS) VALUES"
    " (1, 91, 'Permanente', 'S', 91), (1, 92, 'Anual', 'S', 92), (1, 93, 'Mensual', 'S', 93),"
    " (1, 94, 'En su tope', 'S', 94), (1, 95, 'Agotado', 'S', 95), (1, 96, 'Minúscula', 'S', 96),"
    " (1, 97, 'Periodo desconocido', 'S', 97), (1, 98, 'Sin contador', 'S', 90),"
    " (1, 99, 'Manual', 'N', 91)");

// Fixture whose counters are inserted once for the suite and are not put back between tests, so a
// number advanced in one test stays advanced for the next. Every test gets its own form, started
// up before the body runs.
class SequenceNumbers : public test_support::DemoServerSuite {
protected:
    static void SetUpTestSuite()
    {
        DemoServerSuite::SetUpTestSuite();
        // Has to follow the base set-up, because server_ supplies the database path.
        test_support::DatabaseFile::execute(server_->databasePath(), kCounters);
    }

    void SetUp() override
    {
        platform::Application::instance().resetQuitRequest();
        server_->launchAs(QStringLiteral("MGOMEZ"), server_->credential(QStringLiteral("MGOMEZ")),
                          QStringLiteral("2CSSNNNNNN"));
        // Must be set before show(), which starts the form up under this program name.
        gStPrograma = QStringLiteral("KPsLista");
        form_.show();
        // Placed right after show() so that a failed start-up ends the test here and not as a row
        // of wrong counter answers.
        form_.rethrowStartupFailure();
    }

    // Declared before form_, so the scripted answers exist before the form is built and outlive
    // its destruction.
    test_support::ScriptedDialogs dialogs_;
    TFrmFormaProcesos form_;
};

const double kMay2030 = platform::fromQDate(QDate(2030, 5, 10));
// Same year, next month: the yearly counter 92 still finds its row (month 0), while the monthly 93
// has a row for May alone and answers -3.
const double kJune2030 = platform::fromQDate(QDate(2030, 6, 10));

TEST_F(SequenceNumbers, ReadingAndAdvancingAnswerEveryOutcome)
{
    struct Case {
        const char* what;
        qint16 document;
        double date;
        // A positive value is the current number, 0 means not numbered on line, -1 no such
        // document, -2 past the maximum, -3 no usable counter or period.
        qint32 read;     // Leer_Consecutivo before
        // 1 also covers document 99, where there is nothing to advance; 0 means refused.
        qint32 advanced; // Actualizar_Consecutivo
        qint32 after;    // Leer_Consecutivo after
    };
    // Counter 94 shows the limit: 10 of 10 is still readable, advancing stores 11, and 11 > 10
    // then reads as -2. A maximum of 0, as on 93, sets no limit.
    const Case cases[] = {
        {"a permanent counter", 91, kMay2030, 7, 1, 8},
        {"a yearly counter, whatever the month", 92, kJune2030, 5, 1, 6},
        {"a monthly counter without a maximum", 93, kMay2030, 3, 1, 4},
        {"the maximum is the last number handed out", 94, kMay2030, 10, 1, -2},
        {"an exhausted counter does not advance", 95, kMay2030, -2, 0, -2},
        {"a lower-case period letter is monthly", 96, kMay2030, 4, 1, 5},
        {"a month without its period row", 93, kJune2030, -3, 0, -3},
        {"an unknown period kind", 97, kMay2030, -3, 0, -3},
        {"a document whose counter does not exist", 98, kMay2030, -3, 0, -3},
        {"a document not numbered on line", 99, kMay2030, 0, 1, 0},
        {"no such document", 77, kMay2030, -1, 0, -1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(form_.Leer_Consecutivo(1, each.document, each.date), each.read);
        EXPECT_EQ(form_.Actualizar_Consecutivo(1, each.document, each.date), each.advanced);
        EXPECT_EQ(form_.Leer_Consecutivo(1, each.document, each.date), each.after);
    }
    // The document numbered by hand shares counter 91, which it left alone.
    EXPECT_EQ(form_.Leer_Consecutivo(1, 91, kMay2030), 8);
}

TEST_F(SequenceNumbers, TakingHandsOutTheNumberReadAndAdvances)
{
    // Read instead of assumed, since the table test may have moved the counter from 5 to 6. From 6
    // this test takes 6 and 7 and leaves 8, still within the maximum of 9.
    const qint32 current = form_.Leer_Consecutivo(1, 92, kMay2030);
    // A negative answer is a code, and adding 1 or 2 to it would mean nothing.
    ASSERT_GT(current, 0);
    EXPECT_EQ(form_.Tomar_Consecutivo(1, 92, kMay2030), current);
    EXPECT_EQ(form_.Tomar_Consecutivo(1, 92, kMay2030), current + 1);
    EXPECT_EQ(form_.Leer_Consecutivo(1, 92, kMay2030), current + 2);
    // Taking passes the codes of reading through unchanged.
    EXPECT_EQ(form_.Tomar_Consecutivo(1, 95, kMay2030), -2);
    EXPECT_EQ(form_.Tomar_Consecutivo(1, 99, kMay2030), 0);
}

TEST_F(SequenceNumbers, AnotherUsersCompanyIsNoDocumentOfHis)
{
    // Company 3 is not MGOMEZ's: the server does not let him reach its counters.
    const auto counter = [] {
        // Reads the file directly, past the server, which would refuse this user.
        return test_support::DatabaseFile::query(server_->databasePath(),
                                                 QStringLiteral("SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = 3 AND COD_CONS = 1"));
    };
    const auto before = counter();
    // Without this check two empty results would compare equal at the end and prove nothing.
    ASSERT_EQ(before.size(), 1U);
    // The answers equal those for a document that does not exist, 0 and -1.
    EXPECT_EQ(form_.Actualizar_Consecutivo(3, 1, kMay2030), 0);
    EXPECT_EQ(form_.Tomar_Consecutivo(3, 1, kMay2030), -1);
    EXPECT_EQ(counter(), before);
}

} // namespace
