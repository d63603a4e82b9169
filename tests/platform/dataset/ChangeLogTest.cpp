#include "FakeAppServer.h"

#include "platform/errors/errors.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace dataset_test;

namespace {

// Bruno's row as the server holds it now, changed by someone else meanwhile.
std::vector<Variant> brunoOnServer()
{
    return {Variant(2), Variant(u"Bruno S."), Variant(2400.0), Variant::fromDate(45100), Variant(u"B")};
}

ApplyResult refuseAll(const Delta& delta, const std::vector<Variant>& current)
{
    ApplyResult result;
    for (std::size_t row = 0; row < delta.rows.size(); ++row)
        result.refusals.push_back(RowRefusal{row, QStringLiteral("Registro cambiado por otro usuario"), 7, current});
    result.errorCount = static_cast<int>(result.refusals.size());
    return result;
}

void renameCurrent(ClientDataSet& dataSet, const QString& name)
{
    dataSet.edit();
    dataSet.fieldByName(QStringLiteral("NOM_EMPL")).setAsString(name);
    dataSet.post();
}

} // namespace

TEST(ChangeLog, DeltaCarriesEachKindOfChangeInOrder)
{
    ServedDataSet data;
    data->open();
    data->setRecNo(2);
    renameCurrent(*data, QStringLiteral("Beto"));
    renameCurrent(*data, QStringLiteral("Beto 2")); // still one change for the row
    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(5);
    data->post();
    data->first();
    data->deleteRecord();
    EXPECT_EQ(data->changeCount(), 3);

    const Delta delta = data->delta();
    ASSERT_EQ(delta.rows.size(), 3U);
    EXPECT_EQ(delta.fields, employeesPacket().fields);
    EXPECT_EQ(delta.rows[0].kind, UpdateKind::Modify);
    EXPECT_EQ(delta.rows[0].oldValues[1], Variant(u"Bruno"));
    EXPECT_EQ(delta.rows[0].newValues,
              (std::vector<Variant>{Variant(), Variant(u"Beto 2"), Variant(), Variant(), Variant()}));
    EXPECT_EQ(delta.rows[1].kind, UpdateKind::Insert);
    EXPECT_TRUE(delta.rows[1].oldValues.empty());
    EXPECT_EQ(delta.rows[1].newValues[0], Variant(5));
    EXPECT_TRUE(delta.rows[1].newValues[1].isNull());
    EXPECT_EQ(delta.rows[2].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.rows[2].oldValues[1], Variant(u"Ana"));
    EXPECT_TRUE(delta.rows[2].newValues.empty());
}

TEST(ChangeLog, InsertedThenDeletedLeavesNothingAndModifiedThenDeletedSendsTheOriginal)
{
    ServedDataSet data;
    data->open();
    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(5);
    data->post();
    data->deleteRecord();
    EXPECT_EQ(data->changeCount(), 0);

    data->first();
    renameCurrent(*data, QStringLiteral("Anita"));
    data->deleteRecord();
    const Delta delta = data->delta();
    ASSERT_EQ(delta.rows.size(), 1U);
    EXPECT_EQ(delta.rows[0].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.rows[0].oldValues[1], Variant(u"Ana"));
}

TEST(ChangeLog, AcceptedChangesLeaveTheLog)
{
    ServedDataSet data;
    data->open();
    renameCurrent(*data, QStringLiteral("Anita"));
    data->last();
    data->deleteRecord();
    EXPECT_EQ(data->applyUpdates(-1), 0);
    ASSERT_EQ(data.server->deltas.size(), 1U);
    EXPECT_EQ(data.server->providers.back(), QStringLiteral("DtsPEmple"));
    EXPECT_EQ(data.server->maxErrors.back(), -1);
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->recordCount(), 3);
    EXPECT_EQ(data->applyUpdates(-1), 0);
    EXPECT_EQ(data.server->deltas.size(), 1U) << "nothing to send";
}

struct ReconcileCase {
    const char* name;
    ReconcileAction action;
    int changesAfter;
    const char16_t* nameAfter;
    double salaryAfter;
};

class ReconcileActions : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(ReconcileActions, EachActionLeavesTheRowAsTheToolkitDoes)
{
    const ReconcileCase& expected = GetParam();
    ServedDataSet data;
    data.server->applyAnswers = {[](const Delta& delta) { return refuseAll(delta, brunoOnServer()); }};
    data->open();
    data->setRecNo(2);
    renameCurrent(*data, QStringLiteral("Beto"));
    data->first();

    std::vector<ReconcileError> seen;
    data->onReconcileError = [&](ClientDataSet& dataSet, const ReconcileError& error, UpdateKind kind) {
        seen.push_back(error);
        EXPECT_EQ(kind, UpdateKind::Modify);
        EXPECT_EQ(dataSet.fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 2) << "positioned on the row";
        if (expected.action == ReconcileAction::Correct) {
            dataSet.edit();
            dataSet.fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Beto corregido"));
        }
        return expected.action;
    };
    EXPECT_EQ(data->applyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].message, QStringLiteral("Registro cambiado por otro usuario"));
    EXPECT_EQ(seen[0].errorCode, 7);
    EXPECT_EQ(seen[0].currentValues, brunoOnServer());
    EXPECT_EQ(seen[0].newValues[1], Variant(u"Beto"));

    EXPECT_EQ(data->changeCount(), expected.changesAfter);
    ASSERT_TRUE(data->locate(QStringLiteral("COD_EMPL"), {Variant(2)}));
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QString::fromUtf16(expected.nameAfter));
    EXPECT_DOUBLE_EQ(data->fieldByName(QStringLiteral("SALARIO")).asFloat(), expected.salaryAfter);
    EXPECT_EQ(data->recNo(), 2);
    if (expected.action == ReconcileAction::Correct) {
        ASSERT_EQ(data.server->deltas.size(), 2U) << "the corrected row is sent again";
        EXPECT_EQ(data.server->deltas[1].rows.at(0).newValues[1], Variant(u"Beto corregido"));
    } else {
        EXPECT_EQ(data.server->deltas.size(), 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClientDataSet, ReconcileActions,
    ::testing::Values(ReconcileCase{"Skip", ReconcileAction::Skip, 1, u"Beto", 2300},
                      ReconcileCase{"Abort", ReconcileAction::Abort, 1, u"Beto", 2300},
                      ReconcileCase{"Merge", ReconcileAction::Merge, 0, u"Beto", 2400},
                      ReconcileCase{"Correct", ReconcileAction::Correct, 0, u"Beto corregido", 2300},
                      ReconcileCase{"Cancel", ReconcileAction::Cancel, 0, u"Bruno", 2300},
                      ReconcileCase{"Refresh", ReconcileAction::Refresh, 0, u"Bruno S.", 2400}),
    [](const ::testing::TestParamInfo<ReconcileCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ChangeLogReconcile, AbortKeepsTheRemainingRefusalsWithoutAskingAndAcceptedRowsStillLeave)
{
    ServedDataSet data;
    data.server->applyAnswers = {[](const Delta&) {
        ApplyResult result;
        result.refusals = {RowRefusal{0, QStringLiteral("uno"), 1, {}}, RowRefusal{2, QStringLiteral("tres"), 1, {}}};
        result.errorCount = 2;
        return result;
    }};
    data->open();
    renameCurrent(*data, QStringLiteral("A1"));
    data->next();
    renameCurrent(*data, QStringLiteral("B1"));
    data->next();
    renameCurrent(*data, QStringLiteral("C1"));
    int asked = 0;
    data->onReconcileError = [&asked](ClientDataSet&, const ReconcileError&, UpdateKind) {
        ++asked;
        return ReconcileAction::Abort;
    };
    EXPECT_EQ(data->applyUpdates(-1), 2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(data->changeCount(), 2) << "the accepted second row left the log";
}

TEST(ChangeLogReconcile, CancelOfARefusedInsertRemovesItAndOfARefusedDeleteBringsTheRowBack)
{
    ServedDataSet data;
    data.server->applyAnswers = {[](const Delta& delta) { return refuseAll(delta, {}); }};
    data->open();
    data->deleteRecord(); // Ana
    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(8);
    data->post();
    data->onReconcileError = [](ClientDataSet&, const ReconcileError&, UpdateKind) { return ReconcileAction::Cancel; };
    EXPECT_EQ(data->applyUpdates(0), 2);
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->recordCount(), 4);
    EXPECT_TRUE(data->locate(QStringLiteral("NOM_EMPL"), {Variant(u"Ana")}));
    EXPECT_FALSE(data->locate(QStringLiteral("COD_EMPL"), {Variant(8)}));
}

TEST(ChangeLogReconcile, RowsAfterTheErrorLimitStayInTheLog)
{
    ServedDataSet data;
    data.server->applyAnswers = {[](const Delta&) {
        ApplyResult result;
        result.refusals = {RowRefusal{1, QStringLiteral("clave duplicada"), 1, {}}};
        result.errorCount = 1;
        return result;
    }};
    data->open();
    for (int row = 0; row < 3; ++row) {
        renameCurrent(*data, QStringLiteral("N%1").arg(row));
        data->next();
    }
    data->onReconcileError = [](ClientDataSet&, const ReconcileError&, UpdateKind) { return ReconcileAction::Skip; };
    EXPECT_EQ(data->applyUpdates(0), 1);
    EXPECT_EQ(data->changeCount(), 2) << "the refused row and the one the provider never tried";
}

TEST(ChangeLogReconcile, WithoutAHandlerTheFirstRefusalIsRaisedAndTheChangeKept)
{
    ServedDataSet data;
    data.server->applyAnswers = {[](const Delta& delta) { return refuseAll(delta, brunoOnServer()); }};
    data->open();
    renameCurrent(*data, QStringLiteral("Anita"));
    try {
        data->applyUpdates(-1);
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Registro cambiado por otro usuario"));
    }
    EXPECT_EQ(data->changeCount(), 1);
}

TEST(ChangeLog, CancelUpdatesUndoesEverythingAndMergeForgetsTheLog)
{
    ServedDataSet data;
    data->open();
    renameCurrent(*data, QStringLiteral("Anita"));
    data->next();
    data->deleteRecord();
    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(9);
    data->post();
    data->cancelUpdates();
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->data().cells, employeesPacket().cells);

    data->first();
    renameCurrent(*data, QStringLiteral("Anita"));
    data->last();
    data->deleteRecord();
    data->mergeChangeLog();
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->recordCount(), 3);
    data->first();
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Anita"));
    EXPECT_EQ(data->updateStatus(), UpdateStatus::Unmodified);
}

TEST(ChangeLog, RefreshIsRefusedWithPendingChanges)
{
    ServedDataSet data;
    data->open();
    renameCurrent(*data, QStringLiteral("Anita"));
    EXPECT_THROW(data->refresh(), EDatabaseError);
    data->cancelUpdates();
    data->setRecNo(3);
    data->refresh();
    EXPECT_EQ(data->recNo(), 3);
    EXPECT_EQ(data.server->requests.size(), 2U);
}
