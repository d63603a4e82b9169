// The client dataset on rows the real application server serves: fields from the
// server's columns, params travelling to its SQL, navigation, editing, events,
// calculated and look-up fields, filter, bookmarks and formats.

#include "ServedData.h"

#include "platform/dataset/NumberFormat.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/FormatSettings.h"
#include "support/Failures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using test_support::failureOf;

using namespace platform;
using namespace dataset_test;

namespace {

// Walks the visible rows from the first, so it follows a filter, and an empty dataset gives an
// empty list. It moves the cursor, which ends at eof on the last row; callers that read a field
// afterwards read that row.
QStringList namesOf(ClientDataSet& data)
{
    QStringList names;
    for (data.first(); !data.eof(); data.next())
        names << data.fieldByName(QStringLiteral("NOM_EMPL")).asString();
    return names;
}

} // namespace

TEST(ClientDataSetFields, WithoutDeclaredFieldsTheServersColumnsBecomeFieldsUntilClose)
{
    const auto data = employees();
    data->open();
    EXPECT_EQ(data->fieldNames(), QStringList({"COD_EMPL", "NOM_EMPL", "SAL_BASI", "FEC_INGR", "COD_ESCA"}));
    // Field names are found without regard to case.
    EXPECT_EQ(data->fieldByName(QStringLiteral("nom_empl")).dataType(), FieldType::String);
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).size(), 20);
    EXPECT_EQ(data->fieldByName(QStringLiteral("SAL_BASI")).dataType(), FieldType::Float);
    EXPECT_EQ(data->fieldByName(QStringLiteral("FEC_INGR")).dataType(), FieldType::Date);
    // The key and required marks come from the server along with the columns; nothing is declared
    // here.
    EXPECT_TRUE(data->fieldByName(QStringLiteral("COD_EMPL")).key());
    EXPECT_TRUE(data->fieldByName(QStringLiteral("COD_EMPL")).required());
    EXPECT_FALSE(data->fieldByName(QStringLiteral("NOM_EMPL")).required());
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Ana"));
    data->close();
    // Fields made from the server's columns go away on closing, so a reference to one must not be
    // used after close. Declared fields behave differently, as the tests below show.
    EXPECT_EQ(data->fieldCount(), 0);
}

TEST(ClientDataSetFields, TheProviderIsAskedByItsName)
{
    const auto data = employees();
    // Setting a wrong name does not fail; the name is resolved when the dataset opens, and the
    // server's reply is what the user reads. A failed opening leaves the dataset closed.
    data->setProviderName(QStringLiteral("DtsPNoExiste"));
    EXPECT_EQ(failureOf([&] { data->open(); }), QStringLiteral("El proveedor DtsPNoExiste no existe en el servidor."));
    EXPECT_FALSE(data->active());
    // The provider name is still wrong, but the missing server is found first. This message comes
    // from the dataset, so it begins with its name.
    data->setRemoteServer(nullptr);
    EXPECT_EQ(failureOf([&] { data->open(); }), QStringLiteral("QryEmple: Falta el servidor remoto"));
}

TEST(ClientDataSetFields, DeclaredFieldsBindByNameAndHideTheOtherColumns)
{
    const auto data = employees();
    // Declared before opening and in lower case: it binds to NOM_EMPL all the same. The reference
    // stays usable through open and close because the field belongs to the declaration, not to the
    // opening.
    Field& name = data->addField(QStringLiteral("nom_empl"), FieldType::String, 20);
    name.setDisplayLabel(QStringLiteral("Nombres"));
    Field& salary = data->addField(QStringLiteral("SAL_BASI"), FieldType::Float);
    data->open();
    EXPECT_EQ(data->fieldCount(), 2);
    EXPECT_EQ(name.asString(), QStringLiteral("Ana"));
    EXPECT_DOUBLE_EQ(salary.asFloat(), 1500.5);
    // Once any field is declared the server's remaining columns are not added, so COD_EMPL cannot
    // be found although the query returns it.
    EXPECT_EQ(data->findField(QStringLiteral("COD_EMPL")), nullptr);
    data->close();
    EXPECT_EQ(data->fieldCount(), 2) << "declared fields outlive the opening";
    // The field remains after closing but has no row to read, so it is null.
    EXPECT_TRUE(name.isNull());
}

TEST(ClientDataSetFields, DeclaredFieldWithoutColumnOrOfAnotherKindRefusesToOpen)
{
    // The missing column is detected on opening and not when the field is first read, and the
    // dataset stays closed.
    const auto missing = employees();
    missing->addField(QStringLiteral("NO_EXISTE"), FieldType::String, 5);
    EXPECT_EQ(failureOf([&] { missing->open(); }), QStringLiteral("QryEmple: Campo 'NO_EXISTE' no encontrado"));
    EXPECT_FALSE(missing->active());

    const auto mismatched = employees();
    // The column is text. The message gives the declared type as the expected one and the column's
    // as the actual one.
    mismatched->addField(QStringLiteral("NOM_EMPL"), FieldType::Date);
    EXPECT_EQ(failureOf([&] { mismatched->open(); }),
              QStringLiteral("QryEmple: Tipo de dato no coincide para el campo 'NOM_EMPL', se esperaba: Date, actual: String"));
    EXPECT_FALSE(mismatched->active());
}

TEST(ClientDataSetParams, NamesAreTakenOnceOutsideQuotesAndCasts)
{
    const auto data = employees();
    // This text is only searched for parameters; it is not run. P_FOR_NOTA appears twice in
    // different case and counts once. The colons inside single quotes, inside double quotes and in
    // the :: cast start no parameter, so two names remain.
    data->setCommandText(QStringLiteral(
        "SELECT * FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA OR FOR_NOTA LIKE :p_for_nota) "
        "AND OBS = ':NO_PARAM' AND X = \"a:b\" AND COD_EMPR = :PSMCOD_EMPR AND Y::int = 1"));
    ASSERT_EQ(data->params().count(), 2);
    // The spelling kept is that of the first appearance, and the order is that of the text.
    EXPECT_EQ(data->params()[0].name(), QStringLiteral("P_FOR_NOTA"));
    EXPECT_EQ(data->params()[1].name(), QStringLiteral("PSMCOD_EMPR"));
    EXPECT_EQ(failureOf([&] { data->paramByName(QStringLiteral("OTRO")); }),
              QStringLiteral("QryEmple: Parámetro 'OTRO' no encontrado"));

    // A new text keeps the values of the names it still uses and closes the dataset.
    data->paramByName(QStringLiteral("psmcod_empr")).setAsSmallInt(7);
    // P_FOR_NOTA is no longer used and drops out, so PSMCOD_EMPR moves to position 0 with its
    // value 7 and its type.
    data->setCommandText(QStringLiteral("SELECT 1 WHERE COD_EMPR = :PSMCOD_EMPR"));
    ASSERT_EQ(data->params().count(), 1);
    EXPECT_EQ(data->params()[0].asSmallInt(), 7);
    EXPECT_EQ(data->params()[0].type(), ParamType::SmallInt);
}

TEST(ClientDataSetParams, OneValueStandsForEveryOccurrenceAndTypedSettersTravel)
{
    // SQLite's typeof() returns the kind of value that reached the server, which shows that a
    // number travels as a number and a text as a text.
    const auto data = servedDataSet(
        QStringLiteral("QryEmple"), QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT NOM_EMPL, typeof(:PSMCOD_EMPR) AS TIP_EMPR, typeof(:P_NOMBRE) AS TIP_NOMB"
                       "  FROM PR_EMPLE"
                       " WHERE (NOM_EMPL = :P_NOMBRE OR NOM_EMPL LIKE :p_nombre) AND FEC_INGR >= :PFEC_INGR"
                       " ORDER BY COD_EMPL"));
    ASSERT_EQ(data->params().count(), 3);
    // The one value serves both comparisons. No name equals "%a%", so the matches come from the
    // LIKE.
    data->paramByName(QStringLiteral("P_NOMBRE")).setAsString(QStringLiteral("%a%"));
    data->paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(7);
    data->paramByName(QStringLiteral("PFEC_INGR")).setAsDate(45100);
    data->open();
    EXPECT_EQ(namesOf(*data), QStringList({"Carmen", "Daniel"}))
        << "Ana has an 'a' but joined before the date; Bruno has none";
    // namesOf left the cursor on the last row; the two typeof columns do not depend on the row.
    EXPECT_EQ(data->fieldByName(QStringLiteral("TIP_EMPR")).asString(), QStringLiteral("integer"));
    EXPECT_EQ(data->fieldByName(QStringLiteral("TIP_NOMB")).asString(), QStringLiteral("text"));

    // Without a value the parameter travels as NULL, which matches no row.
    data->close();
    // Both = and LIKE give NULL when compared with NULL, so the condition is not met for any
    // employee.
    data->paramByName(QStringLiteral("P_NOMBRE")).clear();
    data->open();
    EXPECT_TRUE(data->isEmpty());

    // A new text closes the dataset; a name it still uses keeps its value.
    data->setCommandText(QStringLiteral("SELECT COUNT(*) AS NUM_EMPL FROM PR_EMPLE WHERE FEC_INGR >= :PFEC_INGR"));
    EXPECT_FALSE(data->active());
    ASSERT_EQ(data->params().count(), 1);
    data->open();
    // The date set before is still in place: of the four employees, Ana joined earlier and is left
    // out, hence 3.
    EXPECT_EQ(data->fieldByName(QStringLiteral("NUM_EMPL")).asInteger(), 3);
}

TEST(ClientDataSetParams, ExecuteRunsTheStatementOnTheServerAndReturnsTheCount)
{
    // Takes the code of a counter that exists, so the UPDATE below finds its row and the expected
    // count of 1 does not depend on a fixed code.
    const qint64 counter = database().value(QStringLiteral("SELECT MIN(COD_CONS) FROM GN_CONSE WHERE COD_EMPR = 1")).toLongLong();
    const auto data = servedDataSet(QStringLiteral("QryConse"), QStringLiteral("DtsPTemporal"),
                                    QStringLiteral("UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :A AND COD_CONS = :B"));
    data->paramByName(QStringLiteral("A")).setAsInteger(1);
    data->paramByName(QStringLiteral("B")).setAsInteger(static_cast<qint32>(counter));
    EXPECT_EQ(data->execute(), 1);

    // The server, not the dataset, decides what a statement may change.
    data->setCommandText(QStringLiteral("DELETE FROM PR_EMPLE"));
    // The refusal arrives as an exception, and the count read from the database confirms that no
    // employee was deleted before it was raised.
    EXPECT_THROW(data->execute(), EDatabaseError);
    EXPECT_EQ(database().value(QStringLiteral("SELECT COUNT(*) FROM PR_EMPLE")).toLongLong(), 4);
}

TEST(ClientDataSetNavigation, EdgesFollowTheToolkitsBofAndEofRules)
{
    const auto data = employees();
    data->open();
    // The reference follows the cursor: after each move it reads the new current row, so it shows
    // where the dataset is.
    Field& code = data->fieldByName(QStringLiteral("COD_EMPL"));
    EXPECT_TRUE(data->bof());
    EXPECT_FALSE(data->eof());
    EXPECT_EQ(data->recNo(), 1);
    EXPECT_EQ(data->recordCount(), 4);

    // Stepping back from the first row stays on it and keeps bof set.
    data->prior();
    EXPECT_TRUE(data->bof());
    EXPECT_EQ(code.asInteger(), 1);
    data->next();
    EXPECT_FALSE(data->bof());
    EXPECT_EQ(code.asInteger(), 2);

    // From row 2 of 4 there are two rows to go: the result is the distance actually moved, and
    // running short sets eof.
    EXPECT_EQ(data->moveBy(10), 2) << "moves as far as there are rows";
    EXPECT_TRUE(data->eof());
    EXPECT_EQ(data->recNo(), 4);
    // At the end next() does not leave the last row, so fields can still be read there.
    data->next();
    EXPECT_TRUE(data->eof());
    EXPECT_EQ(code.asInteger(), 4);
    // Two rows back from row 4; moving away from the edge clears eof.
    EXPECT_EQ(data->moveBy(-2), -2);
    EXPECT_FALSE(data->eof());
    EXPECT_EQ(code.asInteger(), 2);

    // last() sets eof at once, while reaching the last row with next() does not: the step after it
    // does. Loops of the form "until eof" depend on that to include the last row, as Daniel in the
    // list below shows.
    data->last();
    EXPECT_TRUE(data->eof());
    data->first();
    EXPECT_TRUE(data->bof());
    data->setRecNo(3);
    EXPECT_EQ(code.asInteger(), 3);
    EXPECT_EQ(namesOf(*data), QStringList({"Ana", "Bruno", "Carmen", "Daniel"}));
}

TEST(ClientDataSetNavigation, AnEmptyResultIsBothBofAndEofAndReadsNull)
{
    // The condition holds for no row but the query is valid, so the opening succeeds and the
    // dataset is active without a current record.
    const auto data = employees(QStringLiteral("1 = 0"));
    data->open();
    EXPECT_EQ(data->fieldCount(), 5) << "the columns come without rows";
    EXPECT_TRUE(data->isEmpty());
    EXPECT_TRUE(data->bof());
    EXPECT_TRUE(data->eof());
    // -1 stands for no current record; row numbers start at 1.
    EXPECT_EQ(data->recNo(), -1);
    EXPECT_TRUE(data->fieldByName(QStringLiteral("NOM_EMPL")).isNull());
    // A null number reads as 0, so isNull is what distinguishes the two.
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 0);
    // Deleting needs a current record and raises an error instead of doing nothing.
    EXPECT_EQ(failureOf([&] { data->deleteRecord(); }),
              QStringLiteral("QryEmple: No se puede realizar esta operación en un conjunto de datos vacío"));
}

TEST(ClientDataSetEditing, EditPostCancelAndInsertPlacement)
{
    const auto data = employees();
    data->open();
    Field& name = data->fieldByName(QStringLiteral("NOM_EMPL"));
    // A value can be set only after edit, insert or append; in browse state the assignment is
    // refused.
    EXPECT_EQ(failureOf([&] { name.setAsString(QStringLiteral("x")); }),
              QStringLiteral("QryEmple: El conjunto de datos no está en modo de edición o inserción"));

    data->edit();
    name.setAsString(QStringLiteral("Anabel"));
    EXPECT_TRUE(data->modified());
    // While editing, the field reads the new value; cancel drops it and brings back "Ana". The log
    // is not touched, since a change enters it on posting.
    EXPECT_EQ(name.asString(), QStringLiteral("Anabel"));
    data->cancel();
    EXPECT_EQ(data->state(), DataSetState::Browse);
    EXPECT_EQ(name.asString(), QStringLiteral("Ana"));
    EXPECT_EQ(data->changeCount(), 0);

    data->edit();
    // Characters are counted, not bytes: the accented letter is one, and the twentieth is the
    // space after "más", which is kept.
    name.setAsString(QStringLiteral("Un nombre mucho más largo que veinte"));
    data->post();
    EXPECT_EQ(name.asString(), QStringLiteral("Un nombre mucho más ")) << "cut to the column's 20 characters";
    EXPECT_EQ(data->changeCount(), 1);

    data->next(); // on Bruno
    data->insert();
    // The new record has no number and is not counted until it is posted.
    EXPECT_EQ(data->recNo(), -1);
    EXPECT_EQ(data->recordCount(), 4);
    // COD_EMPL is required, so without it the post would be refused.
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(9);
    name.setAsString(QStringLiteral("Nuevo"));
    data->post();
    EXPECT_EQ(data->recNo(), 2) << "insert places the record at the current position";
    data->next();
    // The new record took place 2 and pushed Bruno to 3.
    EXPECT_EQ(name.asString(), QStringLiteral("Bruno"));

    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(10);
    data->post();
    // append goes to the end whatever the current row: four fetched, one inserted and this one
    // make 6.
    EXPECT_EQ(data->recNo(), 6);
    EXPECT_EQ(data->recordCount(), 6);

    // Moving while editing posts the pending change first.
    data->first();
    // There is no post here: next() does it, and the way back shows that the new name was kept and
    // not cancelled.
    data->edit();
    name.setAsString(QStringLiteral("Ana María"));
    data->next();
    EXPECT_EQ(data->state(), DataSetState::Browse);
    data->first();
    EXPECT_EQ(name.asString(), QStringLiteral("Ana María"));
    EXPECT_EQ(database().value(QStringLiteral("SELECT NOM_EMPL FROM PR_EMPLE WHERE COD_EMPL = 1")).toString(),
              QStringLiteral("Ana")) << "edits stay in the client until they are applied";
}

TEST(ClientDataSetEditing, TheServersNotNullColumnIsCheckedAfterBeforePost)
{
    const auto data = employees();
    data->open();
    data->append();
    // The refused post leaves the record in insert state, so the user can fill in the value and
    // post again, which is what happens below.
    EXPECT_EQ(failureOf([&] { data->post(); }), QStringLiteral("QryEmple: El campo 'COD_EMPL' debe tener un valor"));
    EXPECT_EQ(data->state(), DataSetState::Insert);
    // This runs before the required columns are checked, so a code assigned here is in time. With
    // the check first, the second post would fail as the first one did.
    data->beforePost = [](ClientDataSet& dataSet) {
        if (dataSet.fieldByName(QStringLiteral("COD_EMPL")).isNull())
            dataSet.fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(77);
    };
    data->post();
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 77);
}

TEST(ClientDataSetEditing, EventsRunInOrderAndOnNewRecordFillsDefaults)
{
    const auto data = employees();
    QStringList events;
    // Makes a handler that adds its own name to the shared list. The name is copied into the
    // handler, since it outlives the call that made it.
    const auto record = [&events](const char* name) { return [&events, name](ClientDataSet&) { events << name; }; };
    data->beforeOpen = record("beforeOpen");
    data->afterOpen = record("afterOpen");
    data->afterScroll = record("afterScroll");
    data->beforePost = record("beforePost");
    data->afterPost = record("afterPost");
    data->beforeDelete = record("beforeDelete");
    data->afterDelete = record("afterDelete");
    data->beforeClose = record("beforeClose");
    data->afterClose = record("afterClose");
    // Defaults are set while the new record is being prepared, so they are already there when
    // append returns.
    data->onNewRecord = [&events](ClientDataSet& dataSet) {
        events << "onNewRecord";
        dataSet.fieldByName(QStringLiteral("COD_ESCA")).setAsString(QStringLiteral("VACAN"));
    };
    data->open();
    data->append();
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_ESCA")).asString(), QStringLiteral("VACAN"));
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(5);
    int changes = 0;
    // Set after the defaults were filled in and on one field, so the single assignment below gives
    // exactly one call.
    data->fieldByName(QStringLiteral("NOM_EMPL")).onChange = [&changes](Field&) { ++changes; };
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Eva"));
    EXPECT_EQ(changes, 1);
    data->post();
    data->deleteRecord();
    data->close();
    // Opening, appending and deleting each end on another record and are followed by afterScroll;
    // posting and closing are not. onNewRecord comes before the scroll, so a scroll handler
    // already finds the defaults.
    EXPECT_EQ(events, QStringList({"beforeOpen", "afterOpen", "afterScroll", "onNewRecord", "afterScroll",
                                   "beforePost", "afterPost", "beforeDelete", "afterDelete", "afterScroll",
                                   "beforeClose", "afterClose"}));
}

TEST(ClientDataSetCalculated, EachRowCarriesItsOwnValuesAlsoWithControlsDisabled)
{
    const auto data = employees();
    // The two columns have to be declared because the calculated field is: with any declared field
    // the server's others are left out, and the handler below reads both.
    data->addField(QStringLiteral("COD_EMPL"), FieldType::Integer);
    data->addField(QStringLiteral("NOM_EMPL"), FieldType::String, 20);
    Field& label = data->addField(QStringLiteral("DtfEtiqueta"), FieldType::String, 6, FieldKind::Calculated);
    int calculations = 0;
    // Runs in CalcFields state, where the calculated field may be assigned without edit(). It must
    // find the field empty, so that no value from another row remains when a handler assigns
    // nothing.
    data->onCalcFields = [&](ClientDataSet& dataSet) {
        ++calculations;
        EXPECT_EQ(dataSet.state(), DataSetState::CalcFields);
        EXPECT_TRUE(label.isNull()) << "calculated fields start empty";
        label.setAsString(dataSet.fieldByName(QStringLiteral("COD_EMPL")).asString() + u'-'
                          + dataSet.fieldByName(QStringLiteral("NOM_EMPL")).asString());
    };
    int scrolls = 0;
    data->afterScroll = [&scrolls](ClientDataSet&) { ++scrolls; };
    data->open();
    EXPECT_EQ(label.asString(), QStringLiteral("1-Ana"));
    EXPECT_EQ(scrolls, 1);

    QStringList walked;
    // Disabled twice on purpose: the calls are counted, and notices return with the second enable.
    // The walk still has to calculate each label, because code that reads rows in a loop depends
    // on it.
    data->disableControls();
    data->disableControls();
    for (data->first(); !data->eof(); data->next())
        walked << label.asString();
    data->enableControls();
    data->next();
    EXPECT_EQ(scrolls, 1) << "still disabled: one enable for two disables";
    data->enableControls();
    EXPECT_EQ(walked, QStringList({"1-Ana", "2-Brun", "3-Carm", "4-Dani"})) << "cut to the field's 6 characters";
    data->next();
    // One more than before, not one for each row walked: the moves made while disabled are not
    // made up for.
    EXPECT_EQ(scrolls, 2);

    // A row read in place gets its own values, not those of the current row.
    data->first();
    QString third;
    // The index counts from zero, so 2 is the third row, Carmen. Her values hold inside the
    // callback; afterwards the label is again that of the current row.
    data->readRecord(2, [&] { third = label.asString(); });
    EXPECT_EQ(third, QStringLiteral("3-Carm"));
    EXPECT_EQ(label.asString(), QStringLiteral("1-Ana"));
    // The number of calculations is not fixed, only that the handler was called.
    EXPECT_GT(calculations, 0);

    // Editing recalculates from the values being edited.
    data->edit();
    // The label changes before posting, and cancel has to recalculate it from the restored name.
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Zoe"));
    EXPECT_EQ(label.asString(), QStringLiteral("1-Zoe"));
    data->cancel();
    EXPECT_EQ(label.asString(), QStringLiteral("1-Ana"));
}

TEST(ClientDataSetLookup, LookUpFieldsFindTheirValueByKeyAndAreEmptyOtherwise)
{
    // Declared before the employees, so it is destroyed after them: the look-up field is given a
    // plain pointer to it.
    const auto states = servedDataSet(QStringLiteral("QryEscar"), QStringLiteral("DtsPTemporal"),
                                      QStringLiteral("SELECT cod_esca, nom_esca FROM NM_ESCAR"
                                                     " WHERE COD_EMPR = 1 ORDER BY cod_esca"));
    const auto data = employees();
    data->addField(QStringLiteral("COD_EMPL"), FieldType::Integer);
    // The key must be among the declared fields, or the look-up would have no code to search with.
    data->addField(QStringLiteral("COD_ESCA"), FieldType::String, 5);
    // After the dataset come the key field here, the key field there and the field whose value is
    // shown.
    Field& stateName = data->addLookupField(QStringLiteral("DtfNmbEsca"), FieldType::String, 40, states.get(),
                                            QStringLiteral("COD_ESCA"), QStringLiteral("cod_esca"),
                                            QStringLiteral("nom_esca"));
    data->open();
    EXPECT_TRUE(stateName.isNull()) << "the look-up dataset is still closed";
    states->open();
    // Left on its last row, so that a search that moved this dataset would show in the position
    // check below.
    states->last();
    QStringList names;
    for (data->first(); !data->eof(); data->next())
        names << (stateName.isNull() ? QStringLiteral("<null>") : stateName.asString());
    // The two nulls differ in cause: Carmen has no code, while Daniel's is not yet in the look-up
    // dataset.
    EXPECT_EQ(names, QStringList({"Ocupado en propiedad", "Ocupado en provisionalidad", "<null>", "<null>"}));
    EXPECT_EQ(states->recNo(), states->recordCount()) << "looking up does not move the look-up dataset";
    EXPECT_TRUE(stateName.isCalculated());
    // The value comes from the other dataset, so it cannot be assigned.
    EXPECT_THROW(stateName.setAsString(QStringLiteral("x")), EDatabaseError);

    // The look-up follows rows added to the look-up dataset.
    states->append();
    // "RETIR" is the code Daniel has. Posting it in the client is enough for the look-up to find
    // it; nothing is applied to the server.
    states->fieldByName(QStringLiteral("cod_esca")).setAsString(QStringLiteral("RETIR"));
    states->fieldByName(QStringLiteral("nom_esca")).setAsString(QStringLiteral("Retirado"));
    states->post();
    data->last();
    EXPECT_EQ(stateName.asString(), QStringLiteral("Retirado"));
}

TEST(ClientDataSetFilter, FilteredRowsDisappearAndComeBack)
{
    const auto data = employees();
    data->open();
    // Keeps the rows for which it returns true, reading the row under test through the dataset's
    // own fields. It takes effect with setFiltered(true), not before.
    data->setFilter([](ClientDataSet& dataSet) {
        return dataSet.fieldByName(QStringLiteral("SAL_BASI")).asFloat() >= 1500;
    });
    EXPECT_EQ(data->recordCount(), 4) << "not filtered yet";
    data->setFiltered(true);
    // Daniel is the one below 1500; Ana passes by little, with 1500.5.
    EXPECT_EQ(data->recordCount(), 3);
    EXPECT_EQ(namesOf(*data), QStringList({"Ana", "Bruno", "Carmen"}));

    // A posted row that no longer passes leaves the visible rows.
    data->first();
    data->edit();
    // 100 no longer passes, and the row leaves on posting. It is hidden and not deleted: without
    // the filter there are four rows again.
    data->fieldByName(QStringLiteral("SAL_BASI")).setAsFloat(100);
    data->post();
    EXPECT_EQ(data->recordCount(), 2);
    data->setFiltered(false);
    EXPECT_EQ(data->recordCount(), 4);
}

TEST(ClientDataSetBookmarks, BookmarksReturnToTheirRowAndDieWithIt)
{
    const auto data = employees();
    data->open();
    data->setRecNo(3);
    // Identifies the row and not its position: it is taken at row 3 and later leads to row 2.
    const Bookmark carmen = data->bookmark();
    data->first();
    data->deleteRecord(); // Ana goes: Carmen is now the second row
    ASSERT_TRUE(data->bookmarkValid(carmen));
    data->gotoBookmark(carmen);
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Carmen"));
    EXPECT_EQ(data->recNo(), 2);
    data->deleteRecord();
    // The row is deleted, so the bookmark is no longer valid; going to it raises an error instead
    // of landing on a neighbour.
    EXPECT_FALSE(data->bookmarkValid(carmen));
    EXPECT_EQ(failureOf([&] { data->gotoBookmark(carmen); }), QStringLiteral("QryEmple: Registro no encontrado"));
    // A bookmark that was not taken from a dataset is not valid either.
    EXPECT_FALSE(data->bookmarkValid(Bookmark{}));
}

TEST(ClientDataSetLocate, LocateMovesToTheMatchingRowByTypedValues)
{
    const auto data = employees();
    data->open();
    // The value is a 16-bit number and the column a wider one: numbers match by value, not by
    // type.
    EXPECT_TRUE(data->locate(QStringLiteral("COD_EMPL"), {Variant(qint16{3})}));
    EXPECT_EQ(data->recNo(), 3);
    // Two fields separated by a semicolon take two values in the same order. With both options on,
    // "bru" finds Bruno, and the text "2300" matches his numeric salary. The same "bru" without
    // options finds nothing below.
    EXPECT_TRUE(data->locate(QStringLiteral("NOM_EMPL;SAL_BASI"), {Variant(u"bru"), Variant(u"2300")},
                             LocateOptions{true, true}));
    EXPECT_EQ(data->recNo(), 2);
    EXPECT_FALSE(data->locate(QStringLiteral("NOM_EMPL"), {Variant(u"bru")}));
    EXPECT_EQ(data->recNo(), 2) << "no match: no move";
    // Null can be searched for: it stops at the first row without a code, Carmen.
    EXPECT_TRUE(data->locate(QStringLiteral("COD_ESCA"), {Variant::null()}));
    EXPECT_EQ(data->recNo(), 3);
    // lookup returns the value asked for and, unlike locate, leaves the cursor where it was.
    EXPECT_EQ(data->lookup(QStringLiteral("COD_EMPL"), {Variant(4)}, QStringLiteral("NOM_EMPL")), Variant(u"Daniel"));
    EXPECT_EQ(data->recNo(), 3);
}

TEST(ClientDataSetDisplay, DisplayAndEditTextFollowTheFormats)
{
    // The settings are shared by the whole program, so they are put back first; otherwise a test
    // that changed them could alter these texts.
    resetFormatSettings();
    const auto data = employees();
    data->open();
    Field& salary = data->fieldByName(QStringLiteral("SAL_BASI"));
    Field& date = data->fieldByName(QStringLiteral("FEC_INGR"));
    EXPECT_EQ(salary.displayText(), QStringLiteral("1500,5"));
    // In a format the comma always means grouping and the point decimals; the output uses the
    // regional signs, here the other way round.
    salary.setDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(salary.displayText(), QStringLiteral("1.500,50"));
    EXPECT_EQ(salary.text(), QStringLiteral("1.500,50")) << "without an edit format the display format edits";
    // With a format for editing, what the user edits loses the grouping while the display keeps
    // it.
    salary.setEditFormat(QStringLiteral("0.##"));
    EXPECT_EQ(salary.text(), QStringLiteral("1500,5"));
    EXPECT_EQ(date.displayText(), QStringLiteral("15/03/2023"));
    date.setDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(date.displayText(), QStringLiteral("2023-03-15"));
    EXPECT_EQ(date.text(), QStringLiteral("15/03/2023")) << "dates edit in the short date format";
    // Row 3 has no code, and a null shows as an empty text. The formats belong to the field, so
    // they still hold on this row.
    data->setRecNo(3);
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_ESCA")).displayText(), QString());

    // Text typed with the regional decimal separator is read back the same way.
    data->edit();
    salary.setText(QStringLiteral("2750,75"));
    // Read day first, as 1 February. The 31st of February is refused with an error and not moved
    // on to March.
    date.setText(QStringLiteral("01/02/2024"));
    EXPECT_DOUBLE_EQ(salary.asFloat(), 2750.75);
    EXPECT_EQ(date.asDateTime(), strToDate(QStringLiteral("01/02/2024")));
    EXPECT_THROW(date.setText(QStringLiteral("31/02/2024")), EConvertError);
    data->cancel();
}

TEST(NumberFormat, FormatsLikeTheToolkit)
{
    // The expected texts use a decimal comma and a point for thousands, so the settings must be
    // the default ones.
    resetFormatSettings();
    struct Case {
        const char* name;
        const char16_t* format;
        double value;
        const char16_t* expected;
    };
    // Sections are separated by semicolons: positive, negative, zero. -3.5 takes the second one,
    // whose parentheses replace the sign. 0.001 takes the third because it rounds to zero at two
    // decimals. 2.675 must give 2,68 although its binary value lies slightly below, so rounding
    // cannot work on the exact binary value. 9.96 to one decimal carries into a new digit and
    // gives 10,0.
    const Case cases[] = {
        {"thousands and decimals", u"#,##0.00", 1234567.891, u"1.234.567,89"},
        {"rounds half away from zero", u"0.00", 2.675, u"2,68"},
        {"negative sign", u"#,##0.00", -1234.5, u"-1.234,50"},
        {"negative section", u"0.00;(0.00)", -3.5, u"(3,50)"},
        {"zero section", u"0.00;-0.00;'cero'", 0.001, u"cero"},
        {"optional decimals", u"0.##", 3.1, u"3,1"},
        {"whole numbers", u"0", 41.5, u"42"},
        {"minimum digits", u"000", 7, u"007"},
        {"literal text", u"'$ '#,##0", 1500, u"$ 1.500"},
        {"scientific", u"0.00E+00", 12345, u"1,23E+04"},
        {"carry into new digit", u"0.0", 9.96, u"10,0"},
        {"empty format", u"", 0.5, u"0,5"},
    };
    for (const Case& row : cases) {
        // Names the case in any failure raised within this turn, including one that comes from
        // inside formatFloat.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatFloat(QString::fromUtf16(row.format), row.value), QString::fromUtf16(row.expected)) << row.name;
    }
}
