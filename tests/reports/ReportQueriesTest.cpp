// The report data module's queries as the suite declares them: provider, parameters,
// command text, and every field with its type, label, flags and look-up, compared as
// tables. The command texts of the three report queries must be the ones the server
// tests verify character for character.

#include "support/QtPrinters.h"
#include "support/server/ModuleStatements.h"

#include "data/SDataSource.h"
#include "platform/dataset/Field.h"
#include "reports/ReportDataModule.h"

#include <QStringList>

#include <gtest/gtest.h>

using platform::ClientDataSet;
using platform::Field;
using platform::FieldKind;

namespace {

// Flattens the queries of a live TDtmPsLista into plain strings and compares them with strings
// written by hand. Each row of queryCases names its query by a member pointer, which the
// ReportQuery fixture applies to its own module; paramsOf and fieldsOf then write that query's
// parameters and fields in the row's notation. The lists keep declaration order, so a moved entry
// fails just as a changed one does. The plain tests at the end build their own module and look at
// the report texts, the order of the components and the links of the data sources. The tests only
// read what is declared and open no query.
QString paramTypeName(platform::ParamType type)
{
    switch (type) {
    case platform::ParamType::SmallInt:
        return QStringLiteral("SmallInt");
    case platform::ParamType::Integer:
        return QStringLiteral("Integer");
    case platform::ParamType::Float:
        return QStringLiteral("Float");
    case platform::ParamType::Date:
        return QStringLiteral("Date");
    // A type without a name above prints as its number, for example "type 7", so an unexpected
    // type shows up in the failure message instead of passing for one of the four.
    default:
        return QStringLiteral("type %1").arg(static_cast<int>(type));
    }
}

// Writes each parameter as name, one blank, type, for example "PSMCOD_EMPR SmallInt", which is the
// notation of QueryCase::params. Values and directions are left out, so a change in those goes
// unnoticed here.
QStringList paramsOf(const ClientDataSet& query)
{
    QStringList params;
    for (int index = 0; index < query.params().count(); ++index)
        params << query.params()[index].name() + u' ' + paramTypeName(query.params()[index].type());
    return params;
}

// One field as a line: name, type and size, label (the name when it has none), the flags
// that are set, where a look-up field's value comes from, and the number formats.
QString describe(const Field& field)
{
    // The pieces are appended in a fixed order: required, key, hidden, calculated or lookup,
    // formats. The expected strings must follow it, so "key required" would fail where "required
    // key" passes.
    QString text = field.fieldName() + u' ' + platform::fieldTypeName(field.dataType());
    // A size of zero is not written: an Integer field reads RMT_PLAN Integer "Id. Planta", while a
    // text field reads NOM_EMPL String 25 "Nombres".
    if (field.size() > 0)
        text += u' ' + QString::number(field.size());
    // The quotes make blanks at the end of a label visible and part of the comparison, as in
    // "Fecha de Ingreso ".
    text += QStringLiteral(" \"%1\"").arg(field.displayLabel());
    if (field.required())
        text += QStringLiteral(" required");
    if (field.key())
        text += QStringLiteral(" key");
    // Only the exception is written: a visible field gets no word, so an expected string without
    // "hidden" also asserts that the field is visible.
    if (!field.visible())
        text += QStringLiteral(" hidden");
    // Kinds other than calculated and look-up add nothing, so a plain data field is recognised by
    // the absence of both words.
    if (field.fieldKind() == FieldKind::Calculated)
        text += QStringLiteral(" calculated");
    // Reads as data set, its key field, this query's own key field, and the field that supplies
    // the value: "lookup QryCodEsca.cod_esca=COD_ESCA->nom_esca" finds the QryCodEsca row whose
    // cod_esca equals COD_ESCA and shows its nom_esca. A field without a look-up data set prints
    // "(none)", which fails with a readable text instead of dereferencing null. The four values go
    // into one arg() call, so a percent sign in one of them is not taken for a place marker.
    if (field.fieldKind() == FieldKind::Lookup)
        text += QStringLiteral(" lookup %1.%2=%3->%4")
                    .arg(field.lookupDataSet() ? field.lookupDataSet()->objectName() : QStringLiteral("(none)"),
                         field.lookupKeyFields(), field.keyFields(), field.lookupResultField());
    // One format is enough to write both, and the one that is not set stays blank after its word.
    // QryLisContr's sue_basi has both and ends in "format #,.#### edit 0.####".
    if (!field.displayFormat().isEmpty() || !field.editFormat().isEmpty())
        text += QStringLiteral(" format %1 edit %2").arg(field.displayFormat(), field.editFormat());
    return text;
}

QStringList fieldsOf(const ClientDataSet& query)
{
    QStringList fields;
    for (const Field* field : query.fields())
        fields << describe(*field);
    return fields;
}

// Ends a one-line command text with the CR LF that the query's text carries: line("SELECT 1")
// gives "SELECT 1" followed by \r\n. Blanks before the line end are part of the expected text, so
// the doubled and trailing blanks in the literals below must stay.
QString line(const char* text) { return QString::fromUtf8(text) + QStringLiteral("\r\n"); }

// What one query is expected to declare. The rows are filled by position, so a new member needs a
// value at the same place in each row, or belongs at the end.
struct QueryCase {
    // Compared with the object name and also used as the suffix of the test name, so it must be
    // unique and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Points to a member of the module class, not to a query, so the table can exist before there
    // is a module. The fixture turns it into the query of its own instance.
    SClientDataSet* TDtmPsLista::*member;
    // Written out because it does not always follow from the query's name: QryBusEmReem uses
    // DtsPBusEmpReem.
    const char* provider;
    // In the notation of paramsOf and in declaration order.
    QStringList params;
    // The complete text with its line ends. QString() stands for a query declared without a text,
    // and it compares equal to an empty string.
    QString commandText;
    // In the notation of describe, in declaration order.
    QStringList fields;
};

// Names are compared with regard to case, so cod_esca and COD_ESCA are different here even where
// they name the same column. The rows also depend on each other: the look-up fields name
// QryCodEsca, QryTipCarg, QryNivCargo and QryMotDeja together with their fields, so renaming one
// of those queries or its fields means changing the rows that look into it as well.
const std::vector<QueryCase> queryCases = {
    {"QryLisPlanta", &TDtmPsLista::QryLisPlanta, "DtsPLisPlanta", {"PSMCOD_EMPR SmallInt"},
     module_statements::QryLisPlanta,
     {
         R"(IND_ACTI String 1 "Indicador de Actividad")",
         R"(COD_EMPR SmallInt "Cod.Empresa" required hidden)",
         R"(RMT_PLAN Integer "Id. Planta" required)",
         R"(COD_EMPL Float "Identificación" required key)",
         R"(NOM_EMPL String 25 "Nombres")",
         R"(APE_EMPL String 40 "Apellidos" required)",
         R"(COD_CARG String 6 "Cód. Cargo")",
         R"(NOM_CARG String 40 "Nombre Cargo" required)",
         R"(COD_ESCA String 5 "Estado del Cargo")",
         R"(TIP_CARG String 3 "Tipo Cargo")",
         R"(COD_NCAR String 2 "Cód. Nivel Cargo")",
         R"(COD_CCOS SmallInt "Centro de Costos")",
         R"(NOM_CCOS String 90 "Nombre Centro de Costos" required)",
         R"(RMT_NIVE Integer "Dependencia")",
         R"(COD_NIVE SmallInt "Cód. Nivel Dependencia" required)",
         R"(NOM_NIVE String 90 "Nombre Dependencia" required)",
         R"(FUN_CARG Memo "Funciones de Cargo")",
         R"(OBS_ERVA String 120 "Observaciones")",
         R"(COD_RTEM Float "Identificación Reemplazo Temporal")",
         R"(SEX_EMPL String 1 "Sexo")",
         R"(FEC_INGR DateTime "Fecha de Ingreso ")",
         R"(DtfNmbEsca String 40 "Nombre Estado Cargo" lookup QryCodEsca.cod_esca=COD_ESCA->nom_esca)",
         R"(DtfNmbTipCar String 40 "Tipo de Cargo" lookup QryTipCarg.tip_carg=TIP_CARG->nom_tipc)",
         R"(DtfNmbNivCarg String 40 "Nombre Nivel del Cargo" lookup QryNivCargo.cod_nive=COD_NCAR->nom_nive)",
         R"(DtfNomRtem String 40 "Nombre de Temporal" calculated)",
         R"(DtfApeRTem String 40 "Apellidos de Temporal" calculated)",
         R"(DtfNomEmRe String 40 "Nombre de Reemplazo" calculated)",
         R"(DtfApeEmRe String 40 "Apellido de Reemplazo" calculated)",
         R"(DtfIdEmRe Float "Identificacion de Reemplazo" calculated)",
     }},
    {"QryEmaReem", &TDtmPsLista::QryEmaReem, "DtsPEmaReem", {"PCOD_EMPR SmallInt", "PCOD_EMRE Float"},
     line(" select  enc.COD_EMRE, a.nom_empl, a.ape_empl, enc.cod_carr, c.nom_carg, enc.SUE_BASI, enc.SUE_BASR  "
          "from bi_emple A, nm_contr B, nm_encar enc, bi_cargo C  where  ( A.cod_empr = B.cod_empr AND   A.cod_empl "
          "= B.cod_empl ) AND   ( B.cod_empr = enc.cod_empr AND   B.cod_empl = enc.cod_emre ) AND    ( C.cod_empr = "
          "enc.cod_empr AND    C.cod_carg = enc.cod_carr ) AND  enc.cod_empr = :PCOD_EMPR AND  enc.cod_emre = "
          ":PCOD_EMRE "),
     {
         R"(COD_EMRE Float "COD_EMRE" required)",
         R"(nom_empl String 25 "nom_empl")",
         R"(ape_empl String 40 "ape_empl" required)",
         R"(cod_carr String 6 "cod_carr")",
         R"(nom_carg String 40 "nom_carg" required)",
         R"(SUE_BASI Float "SUE_BASI" required)",
         R"(SUE_BASR Float "SUE_BASR" required)",
     }},
    {"QryRepGnEmpre", &TDtmPsLista::QryRepGnEmpre, "DtsPRepGnEmpre", {"P_COD_EMPR SmallInt"},
     line("SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE (COD_EMPR = :P_COD_EMPR)"),
     {
         R"(NOM_EMPR String 80 "NOM_EMPR" required)",
         R"(NIT_EMPR Float "NIT_EMPR" required)",
         R"(BMP_REPO Blob "BMP_REPO")",
     }},
    {"QryCodEsca", &TDtmPsLista::QryCodEsca, "DtsPCodEsca", {"PSMCOD_EMPR SmallInt"},
     line("SELECT cod_esca, nom_esca    FROM nm_escar WHERE cod_empr = :PSMCOD_EMPR "),
     {R"(cod_esca String 5 "cod_esca" required key)", R"(nom_esca String 40 "nom_esca")"}},
    {"QryTipCarg", &TDtmPsLista::QryTipCarg, "DtsPTipCarg", {"PSMCOD_EMPR SmallInt"},
     line("select tip_carg, nom_tipc from ac_tipca where cod_empr = :PSMCOD_EMPR"),
     {R"(tip_carg String 3 "tip_carg" required key)", R"(nom_tipc String 50 "nom_tipc" required)"}},
    {"QryNivCargo", &TDtmPsLista::QryNivCargo, "DtsPNivCargo", {"PSMCOD_EMPR SmallInt"},
     line("select cod_nive, nom_nive  from ac_nivel  where cod_empr = :PSMCOD_EMPR "),
     {R"(cod_nive String 2 "cod_nive" required key)", R"(nom_nive String 40 "nom_nive")"}},
    {"QryMotDeja", &TDtmPsLista::QryMotDeja, "DtsPMotDeja", {"PSMCOD_EMPR SmallInt"},
     line("select cod_mdej, nom_mdej  from nm_mdeja   where cod_empr = :PSMCOD_EMPR  "),
     {R"(cod_mdej String 5 "cod_mdej" required)", R"(nom_mdej String 40 "nom_mdej")"}},
    {"QryBusNomRtem", &TDtmPsLista::QryBusNomRtem, "DtsPBusNomRtem", {"PSMCOD_EMPR SmallInt", "PFLCOD_EMPL Float"},
     QString(),
     {
         R"(cod_empl Float "cod_empl" required key)",
         R"(nom_empl String 25 "nom_empl")",
         R"(ape_empl String 40 "ape_empl" required)",
     }},
    {"QryBusEmReem", &TDtmPsLista::QryBusEmReem, "DtsPBusEmpReem",
     {"PFEC_INIC Date", "PFEC_FINA Date", "PSMCOD_EMPR SmallInt", "PFLCOD_EMPL Float"}, QString(),
     {
         R"(COD_EMRE Float "COD_EMRE" required key)",
         R"(nom_empl String 25 "nom_empl")",
         R"(ape_empl String 40 "ape_empl" required)",
     }},
    {"QryLisEncar", &TDtmPsLista::QryLisEncar, "DtsPLisEncar", {"PFEC_INIC Date", "PFEC_FINA Date", "PSMCOD_EMPR SmallInt"},
     module_statements::QryLisEncar,
     {
         R"(cod_empr SmallInt "Empresa" required key)",
         R"(TIP_ENCA String 1 "Codigo de Tipo Encargo " required)",
         R"(rmt_plan Integer "Id Planta" required)",
         R"(cod_empl Float "Identificación" required key)",
         R"(nom_empl String 25 "Nombres ")",
         R"(ape_empl String 40 "Apellidos " required)",
         R"(tip_cont String 1 "Tipo de Contrato")",
         R"(cod_carg String 6 "Código de Cargo ")",
         R"(nom_carg String 40 "Nombre Cargo" required)",
         R"(cod_esca String 5 "Código Estado Cargo")",
         R"(COD_EMRE Float "Código Empleado Reemplazo" required)",
         R"(COD_CARR String 6 "Código Cargo a Reemplazar")",
         R"(RMT_PLAR Integer "Id Planta Reemplazo" required)",
         R"(fec_inic DateTime "Fecha Inicial" required)",
         R"(FEC_FINA DateTime "Fecha Final " required)",
         R"(IND_ESTA String 1 "Indicador de Estado" required)",
         R"(sue_basi Float "Sueldo básico del Empleado")",
         R"(SUE_BASR Float "Sueldo básico del Reemplazo" required)",
         R"(rmt_nive Integer "Secuencial Dependencia")",
         R"(cod_nive SmallInt "Código Dependencia" required)",
         R"(nom_nive String 90 "Nombre Dependencia" required)",
         R"(ind_acti String 1 "Indicador de Actividad")",
         R"(DtfNomEmaReem String 20 "Nombre Empleado a Reemplazar" calculated)",
         R"(DtfApeEmaReem String 20 "Apellidos Empleado a Reemplazar" calculated)",
         R"(DtfNomCarEmaReem String 20 "Nombre Cargo a Reemplazar" calculated)",
         R"(DtfNmbTipEnca String 40 "Tipo de Encargo" calculated)",
         R"(DtfNmbCodEsca String 40 "Nombre Estado del Cargo" lookup QryCodEsca.cod_esca=cod_esca->nom_esca)",
     }},
    {"QryLisContr", &TDtmPsLista::QryLisContr, "DtsPLisContr", {"PFEC_INIC Date", "PFEC_FINA Date", "PSMCOD_EMPR SmallInt"},
     module_statements::QryLisContr,
     {
         R"(cod_empr SmallInt "Empresa" required key hidden)",
         R"(cod_empl Float "Identificación" required key)",
         R"(nro_cont String 12 "Nro.Contrato" required)",
         R"(nom_empl String 25 "Nombres")",
         R"(ape_empl String 40 "Apellidos" required)",
         R"(tip_cont String 1 "Tipo Contrato")",
         R"(cod_carg String 6 "Cod Cargo")",
         R"(nom_carg String 40 "Nombre Cargo" required)",
         R"(cod_esca String 5 "Codigo Estado Cargo")",
         R"(cod_ccos SmallInt "Codigo Centro Costo")",
         R"(nom_ccos String 90 "Nombre Centro Costo" required)",
         R"(cod_mdej String 5 "Codigo Motivo Dejación")",
         R"(fec_cont DateTime "Fecha Contrato")",
         R"(fec_ingr DateTime "Fecha Ingreso")",
         R"(fec_venc DateTime "Fecha vencimiento")",
         R"(rmt_nive Integer "Secuencial Dependencia")",
         R"(cod_nive SmallInt "Codigo Dependencia" required)",
         R"(nom_nive String 90 "Nombre Dependencia" required)",
         R"(RMT_PLAN Integer "Id Planta")",
         R"(sue_basi Float "Sueldo Básico" format #,.#### edit 0.####)",
         R"(ind_sind String 1 "Indicador Sindicalizado")",
         R"(obs_erva String 120 "Observaciones ")",
         R"(ind_acti String 1 "Indicador de Actividad")",
         R"(DtfNmbCodEsca String 40 "Nombre Estado Cargo" lookup QryCodEsca.cod_esca=cod_esca->nom_esca)",
         R"(DtfNmbMotDeja String 40 "Nombre Motivo Dejación" lookup QryMotDeja.cod_mdej=cod_mdej->nom_mdej)",
     }},
};

// GoogleTest builds a new fixture for each test, so the eleven rows and two parameterized tests
// make 22 separate modules, and nothing one test does to a module reaches another.
class ReportQuery : public ::testing::TestWithParam<QueryCase> {
protected:
    TDtmPsLista module;
    // GetParam().member is evaluated first, then .* fetches that pointer from this module, and the
    // outer star dereferences it. The parentheses are needed because a unary star binds tighter
    // than .* does. The module must have created the query, since the pointer is not checked.
    SClientDataSet& query() { return *(module.*GetParam().member); }
};

TEST_P(ReportQuery, SendsItsTextWithItsParametersToItsProvider)
{
    // Expectations rather than assertions, so one run reports every property of the query that
    // differs.
    const QueryCase& expected = GetParam();
    EXPECT_EQ(query().objectName(), QString::fromUtf8(expected.name));
    EXPECT_EQ(query().providerName(), QString::fromUtf8(expected.provider));
    EXPECT_EQ(paramsOf(query()), expected.params);
    EXPECT_EQ(query().commandText(), expected.commandText);
    // The same text seen as a list of lines. For the queries without a text this demands a list
    // with no line at all, since a single empty line would already read as a line end.
    EXPECT_EQ(query().SQL().text(), expected.commandText);
    // These last three values are the same for all the queries and therefore stand here instead of
    // in the table. A query that has to differ needs a member in QueryCase for it.
    EXPECT_EQ(query().Company(), 0);
    EXPECT_TRUE(query().SAuditFields());
    EXPECT_TRUE(query().readOnly());
}

TEST_P(ReportQuery, DeclaresItsFieldsInOrderWithTypesLabelsAndFlags)
{
    // The whole lists are compared at once, so a missing, added or moved field fails too.
    EXPECT_EQ(fieldsOf(query()), GetParam().fields);
}

// The name function makes a test read DtmPsLista/ReportQuery.…/QryLisPlanta instead of ending in
// the row's index, so a filter keeps selecting the same query when rows are inserted.
INSTANTIATE_TEST_SUITE_P(DtmPsLista, ReportQuery, ::testing::ValuesIn(queryCases),
                         [](const ::testing::TestParamInfo<QueryCase>& each) { return std::string(each.param.name); });

// Compares with the shared constants directly, so the tie to the server tests holds even if a row
// of queryCases is changed to a text of its own.
TEST(DtmPsLista, ReportTextsAreTheOnesTheServerTestsVerify)
{
    const TDtmPsLista module;
    EXPECT_EQ(module.QryLisPlanta->commandText(), module_statements::QryLisPlanta);
    EXPECT_EQ(module.QryLisContr->commandText(), module_statements::QryLisContr);
    EXPECT_EQ(module.QryLisEncar->commandText(), module_statements::QryLisEncar);
}

TEST(DtmPsLista, ComponentsAreDeclaredInTheSuitesOrderAndTheSourcesShowTheirQueries)
{
    const TDtmPsLista module;
    EXPECT_EQ(module.objectName(), QStringLiteral("DtmPsLista"));
    QStringList components;
    // A QObject lists its children in the order they were added, which makes the order of creation
    // in the module testable.
    for (const QObject* child : module.children()) {
        // Other kinds of children are skipped, so they may stand anywhere between the data sets
        // and sources without failing the test.
        if (qobject_cast<const ClientDataSet*>(child) || qobject_cast<const platform::DataSource*>(child))
            components << child->objectName();
    }
    // The order is not always query before source: DsLisContr comes ahead of QryLisContr, the
    // query it shows.
    const QStringList suiteComponents = {
        QStringLiteral("QryLisPlanta"),  QStringLiteral("QryEmaReem"),    QStringLiteral("QryRepGnEmpre"),
        QStringLiteral("QryCodEsca"),    QStringLiteral("QryTipCarg"),    QStringLiteral("QryNivCargo"),
        QStringLiteral("QryMotDeja"),    QStringLiteral("QryBusNomRtem"), QStringLiteral("QryBusEmReem"),
        QStringLiteral("QryLisEncar"),   QStringLiteral("DsLisEncar"),    QStringLiteral("DsLisContr"),
        QStringLiteral("QryLisContr"),
    };
    // Only the first 13 names are compared. Data sets or sources added after them are accepted,
    // while one inserted among them, or one that is missing, fails.
    EXPECT_EQ(components.mid(0, suiteComponents.size()), suiteComponents);
    // Compares addresses: the source must show this module's own query, not one that merely has
    // the same name.
    EXPECT_EQ(module.DsLisEncar->dataSet(), module.QryLisEncar);
    EXPECT_EQ(module.DsLisContr->dataSet(), module.QryLisContr);
}

} // namespace
