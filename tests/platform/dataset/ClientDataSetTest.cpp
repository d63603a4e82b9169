#include "FakeAppServer.h"

#include "platform/dataset/DataSource.h"
#include "platform/dataset/NumberFormat.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace dataset_test;

namespace {

QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(ClientDataSetFields, WithoutDeclaredFieldsThePacketColumnsBecomeFieldsUntilClose)
{
    ServedDataSet data;
    data->open();
    EXPECT_EQ(data->fieldNames(), QStringList({"COD_EMPL", "NOM_EMPL", "SALARIO", "FEC_INGR", "COD_ESCA"}));
    EXPECT_EQ(data->fieldByName(QStringLiteral("nom_empl")).dataType(), FieldType::String);
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).size(), 20);
    EXPECT_TRUE(data->fieldByName(QStringLiteral("COD_EMPL")).key());
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Ana"));
    data->close();
    EXPECT_EQ(data->fieldCount(), 0);
    EXPECT_EQ(data.server->providers, std::vector<QString>{QStringLiteral("DtsPEmple")});
}

TEST(ClientDataSetFields, DeclaredFieldsBindByNameAndHideTheOtherColumns)
{
    ServedDataSet data;
    Field& name = data->addField(QStringLiteral("nom_empl"), FieldType::String, 20);
    name.setDisplayLabel(QStringLiteral("Nombres"));
    Field& salary = data->addField(QStringLiteral("SALARIO"), FieldType::Float);
    data->open();
    EXPECT_EQ(data->fieldCount(), 2);
    EXPECT_EQ(name.asString(), QStringLiteral("Ana"));
    EXPECT_DOUBLE_EQ(salary.asFloat(), 1500.5);
    EXPECT_EQ(data->findField(QStringLiteral("COD_EMPL")), nullptr);
    data->close();
    EXPECT_EQ(data->fieldCount(), 2) << "declared fields outlive the opening";
    EXPECT_TRUE(name.isNull());
}

TEST(ClientDataSetFields, DeclaredFieldWithoutColumnOrOfAnotherKindRefusesToOpen)
{
    ServedDataSet missing;
    missing->addField(QStringLiteral("NO_EXISTE"), FieldType::String, 5);
    EXPECT_EQ(messageOf([&] { missing->open(); }), QStringLiteral("QryEmple: Campo 'NO_EXISTE' no encontrado"));
    EXPECT_FALSE(missing->active());

    ServedDataSet mismatched;
    mismatched->addField(QStringLiteral("NOM_EMPL"), FieldType::Date);
    EXPECT_THROW(mismatched->open(), EDatabaseError);
    EXPECT_FALSE(mismatched->active());
}

TEST(ClientDataSetParams, ARepeatedNameIsOneParameterAndTypedSettersTravel)
{
    ServedDataSet data;
    data->setCommandText(QStringLiteral(
        "SELECT * FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA OR FOR_NOTA LIKE :p_for_nota) "
        "AND OBS = ':NO_PARAM' AND X = \"a:b\" AND COD_EMPR = :PSMCOD_EMPR AND Y::int = 1"));
    ASSERT_EQ(data->params().count(), 2);
    EXPECT_EQ(data->params()[0].name(), QStringLiteral("P_FOR_NOTA"));
    EXPECT_EQ(data->params()[1].name(), QStringLiteral("PSMCOD_EMPR"));
    data->paramByName(QStringLiteral("p_for_nota")).setAsString(QStringLiteral("FRMPSLISTA"));
    data->paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(7);
    data->open();
    ASSERT_EQ(data.server->requests.size(), 1U);
    const ProviderRequest& request = data.server->requests.front();
    ASSERT_EQ(request.params.size(), 2U);
    EXPECT_EQ(request.params[0], (Param{QStringLiteral("P_FOR_NOTA"), ParamType::String, ParamDirection::Input,
                                        Variant(u"FRMPSLISTA")}));
    EXPECT_EQ(request.params[1], (Param{QStringLiteral("PSMCOD_EMPR"), ParamType::SmallInt, ParamDirection::Input,
                                        Variant(qint16{7})}));
    EXPECT_EQ(messageOf([&] { data->paramByName(QStringLiteral("OTRO")); }),
              QStringLiteral("QryEmple: Parámetro 'OTRO' no encontrado"));

    // A new text keeps the values of the names it still uses and closes the dataset.
    data->setCommandText(QStringLiteral("SELECT 1 WHERE COD_EMPR = :PSMCOD_EMPR"));
    EXPECT_FALSE(data->active());
    ASSERT_EQ(data->params().count(), 1);
    EXPECT_EQ(data->params()[0].asSmallInt(), 7);
}

TEST(ClientDataSetParams, ExecuteSendsTheStatementAndReturnsTheCount)
{
    ServedDataSet data;
    data.server->executeResult = 3;
    data->setCommandText(QStringLiteral("DELETE FROM T WHERE A = :A"));
    data->paramByName(QStringLiteral("A")).setAsInteger(5);
    EXPECT_EQ(data->execute(), 3);
    EXPECT_EQ(data.server->requests.back().commandText, QStringLiteral("DELETE FROM T WHERE A = :A"));
}

TEST(ClientDataSetNavigation, EdgesFollowTheToolkitsBofAndEofRules)
{
    ServedDataSet data;
    data->open();
    Field& code = data->fieldByName(QStringLiteral("COD_EMPL"));
    EXPECT_TRUE(data->bof());
    EXPECT_FALSE(data->eof());
    EXPECT_EQ(data->recNo(), 1);
    EXPECT_EQ(data->recordCount(), 4);

    data->prior();
    EXPECT_TRUE(data->bof());
    EXPECT_EQ(code.asInteger(), 1);
    data->next();
    EXPECT_FALSE(data->bof());
    EXPECT_EQ(code.asInteger(), 2);

    EXPECT_EQ(data->moveBy(10), 2) << "moves as far as there are rows";
    EXPECT_TRUE(data->eof());
    EXPECT_EQ(data->recNo(), 4);
    data->next();
    EXPECT_TRUE(data->eof());
    EXPECT_EQ(code.asInteger(), 4);
    EXPECT_EQ(data->moveBy(-2), -2);
    EXPECT_FALSE(data->eof());
    EXPECT_EQ(code.asInteger(), 2);

    data->last();
    EXPECT_TRUE(data->eof());
    data->first();
    EXPECT_TRUE(data->bof());
    data->setRecNo(3);
    EXPECT_EQ(code.asInteger(), 3);

    int visited = 0;
    for (data->first(); !data->eof(); data->next())
        ++visited;
    EXPECT_EQ(visited, 4);
}

TEST(ClientDataSetNavigation, AnEmptyDatasetIsBothBofAndEofAndReadsNull)
{
    DataPacket empty = employeesPacket();
    empty.cells.clear();
    ServedDataSet data(empty);
    data->open();
    EXPECT_TRUE(data->isEmpty());
    EXPECT_TRUE(data->bof());
    EXPECT_TRUE(data->eof());
    EXPECT_EQ(data->recNo(), -1);
    EXPECT_TRUE(data->fieldByName(QStringLiteral("NOM_EMPL")).isNull());
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 0);
    EXPECT_EQ(messageOf([&] { data->deleteRecord(); }),
              QStringLiteral("QryEmple: No se puede realizar esta operación en un conjunto de datos vacío"));
}

TEST(ClientDataSetEditing, EditPostCancelAndInsertPlacement)
{
    ServedDataSet data;
    data->open();
    Field& name = data->fieldByName(QStringLiteral("NOM_EMPL"));
    EXPECT_EQ(messageOf([&] { name.setAsString(QStringLiteral("x")); }),
              QStringLiteral("QryEmple: El conjunto de datos no está en modo de edición o inserción"));

    data->edit();
    name.setAsString(QStringLiteral("Anabel"));
    EXPECT_TRUE(data->modified());
    EXPECT_EQ(name.asString(), QStringLiteral("Anabel"));
    data->cancel();
    EXPECT_EQ(data->state(), DataSetState::Browse);
    EXPECT_EQ(name.asString(), QStringLiteral("Ana"));
    EXPECT_EQ(data->changeCount(), 0);

    data->edit();
    name.setAsString(QStringLiteral("Un nombre mucho más largo que veinte"));
    data->post();
    EXPECT_EQ(name.asString(), QStringLiteral("Un nombre mucho más ")) << "cut to the field's 20 characters";
    EXPECT_EQ(data->changeCount(), 1);

    data->next(); // on Bruno
    data->insert();
    EXPECT_EQ(data->recNo(), -1);
    EXPECT_EQ(data->recordCount(), 4);
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(9);
    name.setAsString(QStringLiteral("Nuevo"));
    data->post();
    EXPECT_EQ(data->recNo(), 2) << "insert places the record at the current position";
    data->next();
    EXPECT_EQ(name.asString(), QStringLiteral("Bruno"));

    data->append();
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(10);
    data->post();
    EXPECT_EQ(data->recNo(), 6);
    EXPECT_EQ(data->recordCount(), 6);

    // Moving while editing posts the pending change first.
    data->first();
    data->edit();
    name.setAsString(QStringLiteral("Ana María"));
    data->next();
    EXPECT_EQ(data->state(), DataSetState::Browse);
    data->first();
    EXPECT_EQ(name.asString(), QStringLiteral("Ana María"));
}

TEST(ClientDataSetEditing, RequiredFieldsAreCheckedAfterBeforePost)
{
    ServedDataSet data;
    data->open();
    data->append();
    EXPECT_EQ(messageOf([&] { data->post(); }), QStringLiteral("QryEmple: El campo 'COD_EMPL' debe tener un valor"));
    EXPECT_EQ(data->state(), DataSetState::Insert);
    data->beforePost = [](ClientDataSet& dataSet) {
        if (dataSet.fieldByName(QStringLiteral("COD_EMPL")).isNull())
            dataSet.fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(77);
    };
    data->post();
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 77);
}

TEST(ClientDataSetEditing, EventsRunInOrderAndOnNewRecordFillsDefaults)
{
    ServedDataSet data;
    QStringList events;
    const auto record = [&events](const char* name) { return [&events, name](ClientDataSet&) { events << name; }; };
    data->beforeOpen = record("beforeOpen");
    data->afterOpen = record("afterOpen");
    data->afterScroll = record("afterScroll");
    data->beforePost = record("beforePost");
    data->afterPost = record("afterPost");
    data->beforeDelete = record("beforeDelete");
    data->afterDelete = record("afterDelete");
    data->onNewRecord = [&events](ClientDataSet& dataSet) {
        events << "onNewRecord";
        dataSet.fieldByName(QStringLiteral("COD_ESCA")).setAsString(QStringLiteral("N"));
    };
    data->open();
    data->append();
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_ESCA")).asString(), QStringLiteral("N"));
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(5);
    int changes = 0;
    data->fieldByName(QStringLiteral("NOM_EMPL")).onChange = [&changes](Field&) { ++changes; };
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Eva"));
    EXPECT_EQ(changes, 1);
    data->post();
    data->deleteRecord();
    EXPECT_EQ(events, QStringList({"beforeOpen", "afterOpen", "afterScroll", "onNewRecord", "afterScroll",
                                   "beforePost", "afterPost", "beforeDelete", "afterDelete", "afterScroll"}));
}

TEST(ClientDataSetCalculated, EachRowCarriesItsOwnValuesAlsoWithControlsDisabled)
{
    ServedDataSet data;
    data->addField(QStringLiteral("COD_EMPL"), FieldType::Integer);
    data->addField(QStringLiteral("NOM_EMPL"), FieldType::String, 20);
    Field& label = data->addField(QStringLiteral("DtfEtiqueta"), FieldType::String, 6, FieldKind::Calculated);
    int calculations = 0;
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
    EXPECT_EQ(scrolls, 2);

    // A row read in place gets its own values, not those of the current row.
    data->first();
    QString third;
    data->readRecord(2, [&] { third = label.asString(); });
    EXPECT_EQ(third, QStringLiteral("3-Carm"));
    EXPECT_EQ(label.asString(), QStringLiteral("1-Ana"));
    EXPECT_GT(calculations, 0);

    // Editing recalculates from the values being edited.
    data->edit();
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Zoe"));
    EXPECT_EQ(label.asString(), QStringLiteral("1-Zoe"));
    data->cancel();
    EXPECT_EQ(label.asString(), QStringLiteral("1-Ana"));
}

TEST(ClientDataSetLookup, LookUpFieldsFindTheirValueByKeyAndAreEmptyOtherwise)
{
    DataPacket states;
    states.fields = {{QStringLiteral("cod_esca"), FieldType::String, 5, true, false, true},
                     {QStringLiteral("nom_esca"), FieldType::String, 40, false, false, false}};
    states.cells = {Variant(u"A"), Variant(u"Activo"), Variant(u"B"), Variant(u"Baja")};
    ClientDataSet lookupTable;
    ServedDataSet data;
    data->addField(QStringLiteral("COD_EMPL"), FieldType::Integer);
    data->addField(QStringLiteral("COD_ESCA"), FieldType::String, 5);
    Field& stateName = data->addLookupField(QStringLiteral("DtfNmbEsca"), FieldType::String, 40, &lookupTable,
                                            QStringLiteral("COD_ESCA"), QStringLiteral("cod_esca"),
                                            QStringLiteral("nom_esca"));
    data->open();
    EXPECT_TRUE(stateName.isNull()) << "the look-up dataset is still closed";
    lookupTable.setData(states);
    QStringList names;
    for (data->first(); !data->eof(); data->next())
        names << (stateName.isNull() ? QStringLiteral("<null>") : stateName.asString());
    EXPECT_EQ(names, QStringList({"Activo", "Baja", "<null>", "<null>"}));
    EXPECT_EQ(lookupTable.recNo(), 1) << "looking up does not move the look-up dataset";

    // The look-up follows new rows of the look-up dataset.
    lookupTable.last();
    lookupTable.edit();
    lookupTable.fieldByName(QStringLiteral("nom_esca")).setAsString(QStringLiteral("Retirado"));
    lookupTable.post();
    data->setRecNo(2);
    EXPECT_EQ(stateName.asString(), QStringLiteral("Retirado"));
    EXPECT_TRUE(stateName.isCalculated());
}

TEST(ClientDataSetFilter, FilteredRowsDisappearAndComeBack)
{
    ServedDataSet data;
    data->open();
    data->setFilter([](ClientDataSet& dataSet) {
        return dataSet.fieldByName(QStringLiteral("SALARIO")).asFloat() >= 1500;
    });
    EXPECT_EQ(data->recordCount(), 4) << "not filtered yet";
    data->setFiltered(true);
    EXPECT_EQ(data->recordCount(), 3);
    QStringList names;
    for (data->first(); !data->eof(); data->next())
        names << data->fieldByName(QStringLiteral("NOM_EMPL")).asString();
    EXPECT_EQ(names, QStringList({"Ana", "Bruno", "Carmen"}));

    // A posted row that no longer passes leaves the visible rows.
    data->first();
    data->edit();
    data->fieldByName(QStringLiteral("SALARIO")).setAsFloat(100);
    data->post();
    EXPECT_EQ(data->recordCount(), 2);
    data->setFiltered(false);
    EXPECT_EQ(data->recordCount(), 4);
}

TEST(ClientDataSetBookmarks, BookmarksReturnToTheirRowAndDieWithIt)
{
    ServedDataSet data;
    data->open();
    data->setRecNo(3);
    const Bookmark carmen = data->bookmark();
    data->first();
    data->deleteRecord(); // Ana goes: Carmen is now the second row
    ASSERT_TRUE(data->bookmarkValid(carmen));
    data->gotoBookmark(carmen);
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Carmen"));
    EXPECT_EQ(data->recNo(), 2);
    data->deleteRecord();
    EXPECT_FALSE(data->bookmarkValid(carmen));
    EXPECT_THROW(data->gotoBookmark(carmen), EDatabaseError);
    EXPECT_FALSE(data->bookmarkValid(Bookmark{}));
}

TEST(ClientDataSetLocate, LocateMovesToTheMatchingRowByTypedValues)
{
    ServedDataSet data;
    data->open();
    EXPECT_TRUE(data->locate(QStringLiteral("COD_EMPL"), {Variant(qint16{3})}));
    EXPECT_EQ(data->recNo(), 3);
    EXPECT_TRUE(data->locate(QStringLiteral("NOM_EMPL;SALARIO"), {Variant(u"bru"), Variant(u"2300")},
                             LocateOptions{true, true}));
    EXPECT_EQ(data->recNo(), 2);
    EXPECT_FALSE(data->locate(QStringLiteral("NOM_EMPL"), {Variant(u"bru")}));
    EXPECT_EQ(data->recNo(), 2) << "no match: no move";
    EXPECT_TRUE(data->locate(QStringLiteral("COD_ESCA"), {Variant::null()}));
    EXPECT_EQ(data->recNo(), 3);
    EXPECT_EQ(data->lookup(QStringLiteral("COD_EMPL"), {Variant(4)}, QStringLiteral("NOM_EMPL")), Variant(u"Daniel"));
    EXPECT_EQ(data->recNo(), 3);
}

TEST(ClientDataSetDisplay, DisplayAndEditTextFollowTheFormats)
{
    resetFormatSettings();
    ServedDataSet data;
    data->open();
    Field& salary = data->fieldByName(QStringLiteral("SALARIO"));
    Field& date = data->fieldByName(QStringLiteral("FEC_INGR"));
    EXPECT_EQ(salary.displayText(), QStringLiteral("1500,5"));
    salary.setDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(salary.displayText(), QStringLiteral("1.500,50"));
    EXPECT_EQ(salary.text(), QStringLiteral("1.500,50")) << "without an edit format the display format edits";
    salary.setEditFormat(QStringLiteral("0.##"));
    EXPECT_EQ(salary.text(), QStringLiteral("1500,5"));
    EXPECT_EQ(date.displayText(), dateToStr(45000));
    date.setDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(date.displayText(), QStringLiteral("2023-03-15"));
    EXPECT_EQ(date.text(), dateToStr(45000)) << "dates edit in the short date format";
    data->setRecNo(3);
    EXPECT_EQ(data->fieldByName(QStringLiteral("COD_ESCA")).displayText(), QString());
}

TEST(NumberFormat, FormatsLikeTheToolkit)
{
    resetFormatSettings();
    struct Case {
        const char* name;
        const char16_t* format;
        double value;
        const char16_t* expected;
    };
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
    for (const Case& row : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf16(row.format), row.value), QString::fromUtf16(row.expected)) << row.name;
}
