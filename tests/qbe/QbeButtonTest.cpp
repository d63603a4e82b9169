// The query-by-example button on real queries of the in-process application server: the
// command text it composes, the rows that come back, the fields it offers the dialog, and
// what a click does with the dialog's answer. The dialog itself is scripted here the way
// a user answers it.

#include "qbe/QbeButton.h"

#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "platform/errors/errors.h"
#include "support/QtPrinters.h"
#include "resources/SuiteResources.h"
#include "support/Failures.h"
#include "support/server/DemoServerSuite.h"

#include <QImage>
#include <QMetaProperty>
#include <QWidget>

#include <gtest/gtest.h>

using test_support::failureOf;
#include <sqlite3.h>

#include <memory>
#include <optional>


namespace {

// What the scripted user types and chooses, and what the button showed the dialog.
struct DialogScript {
    // False plays a cancelled dialog: what was shown is still recorded, but nothing is written
    // back.
    bool accept = true;
    // Criterion typed per column name; the other rows are left as shown.
    QHash<QString, QString> criteria;
    // Entries have the form "NOM_EMPL - ASC": a column as the dialog lists it, then the direction.
    QStringList ordering;
    bool contractFilters = false;
    bool employeeFilters = false;
    qbe::AdditionalFilterValues filterValues;
    QString statusLetters;

    // Counts openings, cancelled ones included; compared with freed, it tells whether a dialog was
    // left behind.
    int shown = 0;
    int freed = 0;
    QWidget* owner = nullptr;
    // A copy, so it can be examined after the click has ended and the dialog is gone. The next
    // opening overwrites it.
    std::vector<TArCampos> offered;
    bool opensWhere = false;
    QString table;
};

// Answers as the dialog does: the rows' criteria go back into the field list and the
// criteria text is built from them.
class ScriptedQbeDialog : public QbeDialog {
public:
    // Keeps a reference to the fixture's script, which therefore has to outlive the dialog; the
    // counts in it survive from one dialog to the next.
    explicit ScriptedQbeDialog(DialogScript& script) : script_(script) {}
    ~ScriptedQbeDialog() override { ++script_.freed; }

    // Records what the button passed in, then answers from the script. The record comes first, so
    // that it shows the fields as offered and not as filled in.
    bool FboGn_LlamarQBE(QbeDialogCall& call) override
    {
        ++script_.shown;
        script_.offered = call.gArCampos;
        script_.opensWhere = call.AbreWhere;
        script_.table = call.FStTabla;
        // Leaves before anything in the call is touched, so a test of cancelling sees only what
        // the button itself does.
        if (!script_.accept)
            return false;
        // A column missing from the script keeps the value it was shown with, which is how a
        // criterion remembered from an earlier click passes through unchanged.
        for (TArCampos& campo : call.gArCampos)
            campo.lStValoCampo = script_.criteria.value(campo.lStNombCampo, campo.lStValoCampo);
        // Runs after the loop above because the text is built from the values just stored. With
        // "M%" for NOM_EMPL it yields " and (UPPER(BI_EMPLE.NOM_EMPL) like UPPER('M%'))", or
        // "where" in place of "and" when the criteria open the clause.
        call.Criterios += qbe::criteriaText(call.gArCampos, script_.ordering,
                                            {.opensWhere = call.AbreWhere,
                                             .qualifier = qbe::criteriaQualifier(call.FStTabla, call.gArCampos),
                                             .datePlaceholder = call.FormatoFecha});
        // The additional filters travel beside the criteria text; it is the button that turns them
        // into joins.
        call.FBoFiltroAdicionalContr = script_.contractFilters;
        call.FBoFiltroAdicionalEmple = script_.employeeFilters;
        call.FiltrosAdicionales = script_.filterValues;
        call.FStValorIndicador = script_.statusLetters;
        return true;
    }

private:
    DialogScript& script_;
};

QStringList namesOf(const std::vector<TArCampos>& fields)
{
    QStringList names;
    for (const TArCampos& field : fields)
        names << field.lStNombCampo;
    return names;
}

// Gives each test a query on the in-process server, a button on a form and a dialog that follows
// script_. Tests set the query up with prepare(), open it with Kquery, change the script and
// click; rowsOf then supplies the expected counts by a separate route.
class QbeButton : public test_support::DemoServerSuite {
protected:

    void SetUp() override
    {
        connection_ = server_->connect();
        query_ = std::make_unique<SClientDataSet>();
        query_->setObjectName(QStringLiteral("QryPrueba"));
        query_->setRemoteServer(connection_->appServer());
        query_->setProviderName(QStringLiteral("DtsPTemporal"));
        button_ = std::make_unique<TKSDBQbe>(&form_);
        // The factory is set globally and captures this fixture, so it must not stay in place
        // after the test; TearDown clears it.
        setQbeDialogFactory([this](QWidget* owner) {
            script_.owner = owner;
            return std::make_unique<ScriptedQbeDialog>(script_);
        });
    }

    void TearDown() override { setQbeDialogFactory({}); }

    // As a form does it: the query's SQL lines, the dataset, Inicializar, the company.
    void prepare(const QString& baseText, int tag, const QString& company, bool auditor = false)
    {
        // The base text goes in before the button sees the dataset. Tag 0 is used for a text
        // without a WHERE clause, to which the company is added with WHERE; tag 1 for one that has
        // it, extended with AND.
        query_->SetSQL({baseText});
        button_->SetDataset(query_.get());
        button_->SetTag(tag);
        button_->Inicializar(auditor);
        button_->FCodEmpr = company;
    }

    // The same question asked of the database file, past the server.
    qint64 rowsOf(const QString& sql) const
    {
        sqlite3* database = nullptr;
        sqlite3_stmt* statement = nullptr;
        // Stays -1 if opening, preparing or stepping fails, so a broken query is not mistaken for
        // one that counts no rows.
        qint64 count = -1;
        // The file is opened read-only, so that counting cannot alter what the server works on.
        // The conditions stop at the first failure, and the statement and the handle are released
        // below in either case.
        if (sqlite3_open_v2(server_->databasePath().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr)
                == SQLITE_OK
            && sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        // The statement goes before the connection, since SQLite refuses to close a connection
        // with statements still pending. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return count;
    }

    // The command text is kept as the SQL lines; one line when nothing added breaks.
    void expectCommandText(const QString& expected)
    {
        // Comparing the list of lines, and not just the text, also catches a line break added by
        // the composition.
        EXPECT_EQ(query_->SQL().lines(), QStringList{expected});
        EXPECT_EQ(query_->commandText(), query_->SQL().text());
    }

    // Members are destroyed in reverse order, so the button goes before the form and the query,
    // and the query before its connection. If the form went first, Qt would delete a button still
    // parented to it and button_ would delete it again.
    std::unique_ptr<SDCOMConnection> connection_;
    std::unique_ptr<SClientDataSet> query_;
    QWidget form_;
    std::unique_ptr<TKSDBQbe> button_;
    DialogScript script_;
};

TEST_F(QbeButton, IsAFlatSpeedButtonWithTheSuitesPublishedProperties)
{
    EXPECT_EQ(button_->size(), QSize(28, 28));
    EXPECT_TRUE(button_->Flat());
    EXPECT_EQ(button_->toolTip(), QStringLiteral("Query By Example"));
    // The glyph is the suite's QBE picture, whose table header is blue: the button shows it.
    ASSERT_FALSE(button_->icon().isNull());
    // Draws the button off screen, so the check covers what is painted and not merely that an icon
    // is set.
    const QImage shown = button_->grab().toImage();
    bool headerBlue = false;
    for (int x = 0; x < shown.width() && !headerBlue; ++x) {
        for (int y = 0; y < shown.height() && !headerBlue; ++y) {
            const QColor colour(shown.pixel(x, y));
            // Takes a clearly blue pixel: pure blue (0, 0, 255) passes, while a light grey such as
            // (200, 200, 200) fails on its red. One match is enough and ends both loops.
            headerBlue = colour.blue() > 150 && colour.red() < 110 && colour.green() < 160;
        }
    }
    EXPECT_TRUE(headerBlue) << "the glyph is not drawn on the button";
    EXPECT_EQ(button_->Owner(), &form_);

    const QMetaObject& meta = *button_->metaObject();
    QStringList names;
    // Starting at propertyOffset leaves out what the base classes declare. The comparison is of
    // ordered lists, so the order of declaration counts too.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index)
        names << QString::fromLatin1(meta.property(index).name());
    EXPECT_EQ(names, (QStringList{"PermiteFiltro", "FormatoFecha", "Dataset", "Refrescar", "Restingir", "PregTodo",
                                  "SQLUpperCase", "ExcluirCampos"}));
    EXPECT_FALSE(button_->PermiteFiltro() || button_->Refrescar() || button_->Restingir() || button_->PregTodo()
                 || button_->SQLUpperCase());
    EXPECT_TRUE(button_->FormatoFecha().isEmpty() && button_->ExcluirCampos().isEmpty() && !button_->Dataset()
                && !button_->OnSetupParametros() && button_->Tag() == 0 && button_->FCodEmpr.isEmpty());
}

// Covers how the company clause is joined to the base text: the word that introduces it, the alias
// in front of the column and the cases in which it is left out.
TEST_F(QbeButton, KqueryWritesTheCompanyClauseBetweenBaseTextAndCriterion)
{
    struct Case {
        const char* name;
        QString baseText;
        int tag;
        QString company;
        QString criterion;
        QString expected;
        QString countSql;
    };
    // countSql asks for the rows that the composed text should find. Cases whose criterion is
    // never true use "SELECT 0", which counts none.
    const std::vector<Case> cases = {
        {"Tag 0, opened empty", QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), 0, QStringLiteral("1"),
         QStringLiteral(" And  1=0"), QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 And  1=0"),
         QStringLiteral("SELECT 0")},
        {"Tag 0, every row of the company", QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), 0,
         QStringLiteral("2"), QString(), QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 2"),
         QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 2")},
        {"Tag 1 with an alias", QStringLiteral("SELECT C.COD_EMPL, C.NRO_CONT FROM NM_CONTR C WHERE C.IND_ACTI = 'A'"),
         1, QStringLiteral("5"), QStringLiteral(" and 1 = 0"),
         QStringLiteral("SELECT C.COD_EMPL, C.NRO_CONT FROM NM_CONTR C WHERE C.IND_ACTI = 'A' AND C.COD_EMPR = 5 and 1 = 0"),
         QStringLiteral("SELECT 0")},
        {"Tag 1 without an alias", QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE IND_ACTI = 'A'"), 1,
         QStringLiteral("1"), QStringLiteral(" and (COD_EMPL > 0)"),
         QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE IND_ACTI = 'A' AND COD_EMPR = 1 and (COD_EMPL > 0)"),
         QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE IND_ACTI = 'A' AND COD_EMPR = 1")},
        {"the clause is upper case, alias included", QStringLiteral("select e.cod_empl from bi_emple e"), 0,
         QStringLiteral("1"), QString(), QStringLiteral("select e.cod_empl from bi_emple e WHERE E.COD_EMPR = 1"),
         QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1")},
        {"a join qualifies the company column",
         QStringLiteral("SELECT A.COD_EMPL, B.NRO_CONT FROM BI_EMPLE A, NM_CONTR B "
                        "WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL"),
         1, QStringLiteral("2"), QString(),
         QStringLiteral("SELECT A.COD_EMPL, B.NRO_CONT FROM BI_EMPLE A, NM_CONTR B "
                        "WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL AND A.COD_EMPR = 2"),
         QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 2")},
        {"company 0 writes no clause", QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), 0, QStringLiteral("0"),
         QStringLiteral(" where  (COD_EMPL > 0)"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE where  (COD_EMPL > 0)"),
         QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE")},
        {"no company writes no clause", QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), 0, QStringLiteral(" "),
         QString(), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The same button and query serve all the cases, so a leftover from one composition would
        // show up in the next.
        prepare(each.baseText, each.tag, each.company);
        button_->Kquery(each.criterion);
        expectCommandText(each.expected);
        ASSERT_TRUE(query_->active());
        EXPECT_EQ(query_->recordCount(), rowsOf(each.countSql));
        // The fields have to be there even when no row comes back, because the dialog's list is
        // made from them.
        EXPECT_GT(query_->fieldCount(), 0);
    }
}

// Runs two queries in a row: the second must not carry the first one's " and 1 = 0", and the
// owner's handler must get its turn in both.
TEST_F(QbeButton, EveryQueryStartsFromTheBaseTextAndLetsTheOwnerSetParametersFirst)
{
    prepare(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = :PSMCOD_EMPR"), 1,
            QStringLiteral("2"));
    QStringList seen;
    button_->SetOnSetupParametros([&] {
        // The text seen here already has the company clause but not the criterion, which is added
        // after the handler returns. The parameter set on the next line is in time for the
        // opening.
        seen << query_->commandText().trimmed();
        query_->paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(2);
    });
    button_->Kquery(QStringLiteral(" and 1 = 0"));
    button_->Kquery(QStringLiteral(" and (COD_EMPL > 0)"));

    const QString withCompany = QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = :PSMCOD_EMPR"
                                               " AND COD_EMPR = 2");
    EXPECT_EQ(seen, (QStringList{withCompany, withCompany}));
    expectCommandText(withCompany + QStringLiteral(" and (COD_EMPL > 0)"));
    EXPECT_EQ(query_->recordCount(), rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 2")));
}

TEST_F(QbeButton, ADatabaseErrorTellsTheClerkInSpanishWithTheEngineAndTheCommandTextAsDetail)
{
    // Letters in the company code are written upper-cased, and the server has no such column.
    prepare(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), 0, QStringLiteral("x1"));
    // The exception ends with its handler, so a copy is kept for the checks. The optional stays
    // empty if nothing is thrown, and the assertion below then ends the test.
    std::optional<platform::Exception> raised;
    try {
        button_->Kquery(QStringLiteral(" and (COD_EMPL > 0)"));
    } catch (const platform::Exception& error) {
        raised = error;
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className(), QStringLiteral("Exception"));
    EXPECT_EQ(raised->message(), QStringLiteral("La base de datos no aceptó la consulta con los criterios escritos. "
                                                "Revise los valores de la búsqueda y vuelva a intentarlo."));
    // The message for the clerk stays general; the technical detail is held in the exception and
    // can be asked of the button afterwards.
    EXPECT_EQ(raised->detail(), button_->MensajeError());
    expectCommandText(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = X1 and (COD_EMPL > 0)"));
    // The detail is the engine's message followed by this heading and the composed text, separated
    // by carriage returns.
    const QString suffix = QStringLiteral("\rCriterio de Busqueda :\r") + query_->commandText();
    // Has to be an assertion: chopped() below requires that the detail be at least as long as the
    // suffix.
    ASSERT_TRUE(raised->detail().endsWith(suffix)) << raised->detail().toStdString();
    EXPECT_FALSE(raised->detail().chopped(suffix.size()).isEmpty()) << "the engine's own words come first";
    EXPECT_FALSE(query_->active());
}

// Only errors about the query itself are reworded. A refused call keeps its own class and text,
// and the button records no message for it.
TEST_F(QbeButton, OtherErrorsPassUnchanged)
{
    prepare(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), 0, QStringLiteral("1"));
    // A session on which nobody logged in: the server refuses the call itself.
    server_->launchAs(QStringLiteral("DEMO"), QString());
    SDCOMConnection stranger;
    stranger.ConfigurarDesdeSesion();
    // The query and the button are the ones already prepared; only the server behind them changes,
    // so the error cannot come from the text.
    query_->setRemoteServer(stranger.appServer());

    QString className;
    const QString message = failureOf([&] { button_->Kquery(QString()); }, &className);
    EXPECT_EQ(className, QStringLiteral("EOleError"));
    EXPECT_FALSE(message.contains(QStringLiteral("Criterio de Busqueda")));
    EXPECT_TRUE(button_->MensajeError().isEmpty());
}

// A query whose fields are declared as a form declares them: a calculated field, a
// look-up field and an invisible one beside the data columns.
void declareEmployeeFields(SClientDataSet& query, SClientDataSet& lookup)
{
    using platform::FieldType;
    // The declarations cover the grounds for leaving a field out: the company, the audit columns,
    // an invisible field, a calculated one and a look-up. The display labels are what the dialog
    // shows as descriptions.
    query.addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
    query.addField(QStringLiteral("COD_EMPL"), FieldType::Float).setDisplayLabel(QStringLiteral("Identificación"));
    query.addField(QStringLiteral("NOM_EMPL"), FieldType::String, 25).setDisplayLabel(QStringLiteral("Nombres"));
    query.addField(QStringLiteral("FEC_NACI"), FieldType::Date).setDisplayLabel(QStringLiteral("Nacimiento"));
    query.addField(QStringLiteral("SEX_EMPL"), FieldType::String, 1).setVisible(false);
    query.addField(QStringLiteral("CAS_CONT"), FieldType::String, 1);
    query.addField(QStringLiteral("ACT_USUA"), FieldType::String, 25);
    query.addField(QStringLiteral("ACT_HORA"), FieldType::Date);
    query.addField(QStringLiteral("ACT_ESTA"), FieldType::String, 1);
    query.addField(QStringLiteral("ADJ_GUID"), FieldType::String, 40);
    query.addField(QStringLiteral("DtfEdad"), FieldType::Integer, 0, platform::FieldKind::Calculated);
    query.addLookupField(QStringLiteral("NmbEmpresa"), FieldType::String, 80, &lookup, QStringLiteral("COD_EMPR"),
                         QStringLiteral("COD_EMPR"), QStringLiteral("NOM_EMPR"));
}

// The audit columns and CAS_CONT are aliases of ordinary employee columns, so one table fills all
// the declared data fields. The names are what decides whether a field is offered, not what it
// holds.
const QString employeeFieldsText = QStringLiteral(
    "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, FEC_NACI, SEX_EMPL, SEX_EMPL AS CAS_CONT, NOM_EMPL AS ACT_USUA, "
    "FEC_NACI AS ACT_HORA, SEX_EMPL AS ACT_ESTA, APE_EMPL AS ADJ_GUID FROM BI_EMPLE");

// Compares the list given to the dialog under different settings, and also what the button's list
// of excluded fields holds afterwards.
TEST_F(QbeButton, TheDialogIsOfferedOnlyTheSearchableFields)
{
    struct Case {
        const char* name;
        bool auditor;
        bool refresh;
        QStringList excluded;
        bool casContVisible;
        QStringList offered;
        QStringList excludedAfter;
    };
    // Offered in all the cases except the one that excludes NOM_EMPL by name.
    const QStringList searchable = {"COD_EMPL", "NOM_EMPL", "FEC_NACI"};
    const std::vector<Case> cases = {
        {"audit columns, company and the hidden kinds stay out", false, false, {}, true,
         searchable + QStringList{"CAS_CONT"}, {}},
        {"audit columns after Inicializar with the auditor flag", true, false, {}, true,
         searchable + QStringList{"CAS_CONT", "ACT_USUA", "ACT_HORA", "ACT_ESTA"}, {}},
        {"Refrescar offers the company", false, true, {}, true,
         QStringList{"COD_EMPR"} + searchable + QStringList{"CAS_CONT"}, {}},
        {"excluded without regard to case, even the company with Refrescar", false, true, {"cod_empr", "Nom_Empl"},
         true, {"COD_EMPL", "FEC_NACI", "CAS_CONT"}, {"cod_empr", "Nom_Empl"}},
        {"a visible CAS_CONT is offered though excluded", false, false, {"cas_cont"}, true,
         searchable + QStringList{"CAS_CONT"}, {}},
        {"an invisible CAS_CONT joins the excluded fields", false, false, {}, false, searchable, {"CAS_CONT"}},
    };
    SClientDataSet companies;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new query and a new button for each case: a click can add CAS_CONT to the excluded
        // fields, and that must not reach the following case.
        query_ = std::make_unique<SClientDataSet>();
        query_->setRemoteServer(connection_->appServer());
        query_->setProviderName(QStringLiteral("DtsPTemporal"));
        declareEmployeeFields(*query_, companies);
        query_->fieldByName(QStringLiteral("CAS_CONT")).setVisible(each.casContVisible);
        button_ = std::make_unique<TKSDBQbe>(&form_);
        // Both properties are set ahead of prepare(), so they are in force when Inicializar runs.
        button_->SetRefrescar(each.refresh);
        button_->SetExcluirCampos(each.excluded);
        prepare(employeeFieldsText, 0, QStringLiteral("1"), each.auditor);
        // Opens the query without rows: the fields are all that the dialog needs.
        button_->Kquery(QStringLiteral(" And  1=0"));

        // The list is recorded before the dialog answers, so cancelling is enough and no second
        // query runs.
        script_.accept = false;
        button_->Click();
        EXPECT_EQ(namesOf(script_.offered), each.offered);
        // An invisible CAS_CONT is added to the property itself, whereas a visible one leaves the
        // owner's list as it was.
        EXPECT_EQ(button_->ExcluirCampos(), each.excludedAfter);
    }
    // Looks at the last case, whose three fields are the plain searchable ones: the float column
    // is offered as type "I", the string as "S" and the date as "D". The size is asserted first
    // because the elements are read by index.
    ASSERT_GE(script_.offered.size(), 3U);
    EXPECT_EQ((QStringList{script_.offered[0].lStTipoCampo, script_.offered[1].lStTipoCampo,
                           script_.offered[2].lStTipoCampo}),
              (QStringList{"I", "S", "D"}));
    EXPECT_EQ((QStringList{script_.offered[0].lStDescCampo, script_.offered[1].lStDescCampo}),
              (QStringList{QStringLiteral("Identificación"), QStringLiteral("Nombres")}));
}

// Clicks three times for each case: once with a criterion, once with blanks and once with nothing
// typed, to follow what the button remembers between clicks.
TEST_F(QbeButton, AcceptedCriteriaRunTheQueryAndComeBackAtTheNextClick)
{
    struct Case {
        const char* name;
        QString company;
        // How the owner opens the query empty.
        QString noRows;
        // With company 0 no clause is written, so the criteria have to begin with "where"; with
        // company 1 they continue the clause with "and".
        bool opensWhere;
        QString expected;
        QString countSql;
    };
    const std::vector<Case> cases = {
        {"after the company clause", QStringLiteral("1"), QStringLiteral(" And  1=0"), false,
         QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 and "
                        "(UPPER(BI_EMPLE.NOM_EMPL) like UPPER('M%')) order by BI_EMPLE.NOM_EMPL ASC"),
         QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1 AND NOM_EMPL LIKE 'M%'")},
        {"opening the WHERE clause without a company", QStringLiteral("0"), QStringLiteral(" WHERE 1=0"), true,
         QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE where  "
                        "(UPPER(BI_EMPLE.NOM_EMPL) like UPPER('M%')) order by BI_EMPLE.NOM_EMPL ASC"),
         QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE NOM_EMPL LIKE 'M%'")},
    };
    // The dialog qualifies the columns with the main table: the query has an employee code.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new button has no remembered criteria, so the first click of a case starts clean.
        button_ = std::make_unique<TKSDBQbe>(&form_);
        prepare(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), 0, each.company);
        button_->Kquery(each.noRows);

        script_.criteria = {{QStringLiteral("NOM_EMPL"), QStringLiteral("M%")}};
        script_.ordering = {QStringLiteral("NOM_EMPL - ASC")};
        // The ordering goes into the command text after the criteria; rowsOf leaves it out, as it
        // does not change the count.
        button_->Click();
        EXPECT_EQ(script_.opensWhere, each.opensWhere);
        expectCommandText(each.expected);
        EXPECT_EQ(query_->recordCount(), rowsOf(each.countSql));

        // The criterion is shown again; one of blanks is not kept.
        script_.criteria = {{QStringLiteral("NOM_EMPL"), QStringLiteral("   ")}};
        script_.ordering.clear();
        button_->Click();
        // This is the list shown at the second click, before the blanks were typed, so it still
        // carries "M%" from the first.
        ASSERT_EQ(script_.offered.size(), 2U);
        EXPECT_EQ(script_.offered[1].lStValoCampo, QStringLiteral("M%"));
        // With nothing scripted the dialog leaves the rows as shown. The third click therefore
        // reveals what was kept from the second: an empty value and not three blanks.
        script_.criteria.clear();
        button_->Click();
        EXPECT_EQ(script_.offered[1].lStValoCampo, QString());
    }
}

TEST_F(QbeButton, ColumnsAreNamedAsTheBaseTextNamesThem)
{
    // An alias qualifies every column, and the criteria follow the field by its name.
    prepare(QStringLiteral("SELECT E.COD_EMPL, E.NOM_EMPL FROM BI_EMPLE E"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    // The script is looked up by the name the dialog is given, which includes the alias here; a
    // plain NOM_EMPL would match no row.
    script_.criteria = {{QStringLiteral("E.NOM_EMPL"), QStringLiteral("M%")}};
    button_->Click();
    EXPECT_EQ(namesOf(script_.offered), (QStringList{"E.COD_EMPL", "E.NOM_EMPL"}));
    EXPECT_EQ(script_.table, QStringLiteral("E"));
    expectCommandText(QStringLiteral("SELECT E.COD_EMPL, E.NOM_EMPL FROM BI_EMPLE E WHERE E.COD_EMPR = 1 and "
                                     "(UPPER(E.NOM_EMPL) like UPPER('M%'))"));

    // A join names them by its select list, renamed columns included.
    button_ = std::make_unique<TKSDBQbe>(&form_);
    // The second column is renamed in the select list, so it is offered as NOMBRE without a table
    // in front, while the others keep their "A." and "B.".
    prepare(QStringLiteral("SELECT A.COD_EMPL, A.NOM_EMPL AS NOMBRE, B.NRO_CONT FROM BI_EMPLE A, NM_CONTR B "
                           "WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL"),
            1, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" and 1 = 0"));
    script_.accept = false;
    button_->Click();
    EXPECT_EQ(namesOf(script_.offered), (QStringList{"A.COD_EMPL", "NOMBRE", "B.NRO_CONT"}));

    // A select list shorter than the fields ends the click before the dialog shows.
    button_ = std::make_unique<TKSDBQbe>(&form_);
    // "A.*" is a single entry in the select list but brings in all the columns of its table, so
    // the entries run out before the fields do.
    prepare(QStringLiteral("SELECT B.NRO_CONT, A.* FROM BI_EMPLE A, NM_CONTR B "
                           "WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL"),
            1, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" and 1 = 0"));
    // Earlier clicks in this test have already been counted, so the check is for no change and not
    // for zero.
    const int shownBefore = script_.shown;
    QString className;
    failureOf([&] { button_->Click(); }, &className);
    EXPECT_EQ(className, QStringLiteral("EListError"));
    EXPECT_EQ(script_.shown, shownBefore);
}

TEST_F(QbeButton, ACancelledDialogChangesNothing)
{
    prepare(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    script_.criteria = {{QStringLiteral("NOM_EMPL"), QStringLiteral("M%")}};
    button_->Click();
    // The text after an accepted click is the reference that the cancelled one must leave intact.
    const QString accepted = query_->commandText();

    script_.accept = false;
    script_.criteria = {{QStringLiteral("NOM_EMPL"), QStringLiteral("Z%")}};
    // The script holds "Z%" by now, but a cancelled dialog never writes it into the call.
    button_->Click();
    EXPECT_EQ(query_->commandText(), accepted);
    EXPECT_TRUE(query_->active());
    // Also cancelled, and made just to see what is offered: the criterion is still the accepted
    // "M%".
    button_->Click();
    EXPECT_EQ(script_.offered[1].lStValoCampo, QStringLiteral("M%"));
}

TEST_F(QbeButton, WithoutADialogAClickRunsOnlyTheOwnersHandler)
{
    // Takes away the factory installed by SetUp, as in a program that has registered no dialog.
    setQbeDialogFactory({});
    prepare(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    const QString before = query_->commandText();
    int clicks = 0;
    button_->OnClick = [&] { ++clicks; };

    // This is Qt's click(), the way a user's press arrives, whereas the other tests call Click()
    // directly.
    button_->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(query_->commandText(), before);
    EXPECT_TRUE(query_->active());
}

// Makes the query after an accepted dialog fail, and checks that the dialog is freed all the same
// and that the error still reaches the caller.
TEST_F(QbeButton, TheDialogBelongsToTheFormAndIsFreedWhenTheClickEndsEvenOnFailure)
{
    QWidget panel(&form_);
    // Puts a panel between the button and the form, so that the owner passed to the dialog can be
    // told from the button's direct parent.
    button_->setParent(&panel);
    prepare(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    // Changed after the query has opened well, so the failure comes from the click. The code is
    // written into the text as a column name that the table does not have.
    button_->FCodEmpr = QStringLiteral("x");
    script_.criteria = {{QStringLiteral("COD_EMPL"), QStringLiteral("> 0")}};

    const QString message = failureOf([&] { button_->Click(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("La base de datos no aceptó la consulta"))) << message.toStdString();
    EXPECT_EQ(script_.owner, &form_);
    EXPECT_EQ(script_.shown, 1);
    EXPECT_EQ(script_.freed, 1);
    // The panel is local and is destroyed before the fixture. Were the button still its child, Qt
    // would delete it there and button_ would delete it a second time.
    button_->setParent(nullptr);
}

// Follows the two shapes of a filtered query: rows that belong to an employee are limited by a
// subselect, and rows that belong to a contract are joined to the contracts directly.
TEST_F(QbeButton, AdditionalFiltersRebuildTheQueryInJoinMode)
{
    // Positions held by employees with an active or retired contract whose surname starts with G.
    prepare(QStringLiteral("SELECT P.COD_EMPR, P.COD_EMPL, P.RMT_PLAN FROM AC_PLANT P"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    script_.employeeFilters = true;
    // The surname is not a column of the query's own table, so this filter can work only through
    // the employee table that the rebuilt query brings in.
    script_.filterValues[qbe::FApeEmpl] = QStringLiteral("G%");
    // The letters come back sorted in the text: "JA" is written as in ('A','J').
    script_.statusLetters = QStringLiteral("JA");
    // An ordinary criterion as well, to show that it is placed outside the subselect, on the rows
    // of the main table.
    script_.criteria = {{QStringLiteral("P.RMT_PLAN"), QStringLiteral("> 0")}};
    button_->Click();
    // Selects the employees that pass the filters. An employee may have several contracts, so they
    // are taken with DISTINCT and used through IN, which does not repeat the outer rows.
    const QString inner = QStringLiteral(
        "SELECT DISTINCT P.COD_EMPL FROM AC_PLANT P, NM_CONTR, BI_EMPLE  WHERE P.COD_EMPR =1  AND "
        " P.COD_EMPR = NM_CONTR.COD_EMPR AND P.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('A','J') AND "
        " P.COD_EMPR = BI_EMPLE.COD_EMPR AND P.COD_EMPL = BI_EMPLE.COD_EMPL"
        " AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER ('G%'))");
    EXPECT_EQ(query_->commandText().trimmed(),
              QStringLiteral("SELECT P.*  FROM AC_PLANT P  WHERE P.COD_EMPR =1  AND P.COD_EMPL IN ( ") + inner
                  + QStringLiteral("\r\n)  and (P.RMT_PLAN > 0)"));
    EXPECT_EQ(query_->recordCount(),
              rowsOf(QStringLiteral(
                  "SELECT COUNT(*) FROM AC_PLANT P WHERE P.COD_EMPR = 1 AND P.RMT_PLAN > 0 AND P.COD_EMPL IN "
                  "(SELECT C.COD_EMPL FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPR = 1 AND E.COD_EMPR = 1 "
                  "AND E.COD_EMPL = C.COD_EMPL AND C.IND_ACTI IN ('A','J') AND E.APE_EMPL LIKE 'G%')")));
    // Without this, two empty results would agree and the comparison above would prove nothing.
    EXPECT_GT(query_->recordCount(), 0);

    // Rows that are contracts join on the contract number and keep their own columns.
    button_ = std::make_unique<TKSDBQbe>(&form_);
    prepare(QStringLiteral("SELECT N.COD_EMPL, N.NRO_CONT, N.SEC_ENCA FROM NM_ENCAR N"), 0, QStringLiteral("1"));
    button_->Kquery(QStringLiteral(" And  1=0"));
    // Starts from a blank script again: the earlier filters, criteria and counts are dropped and
    // the dialog accepts. The status letter set next is then the sole condition.
    script_ = {};
    script_.statusLetters = QStringLiteral("A");
    button_->Click();
    // NM_ENCAR has a contract number, so the expected count joins on it too; matching the employee
    // alone would pair a row with that person's other contracts.
    EXPECT_EQ(query_->recordCount(),
              rowsOf(QStringLiteral("SELECT COUNT(*) FROM NM_ENCAR N, NM_CONTR C WHERE N.COD_EMPR = 1 "
                                    "AND C.COD_EMPR = 1 AND C.COD_EMPL = N.COD_EMPL AND C.NRO_CONT = N.NRO_CONT "
                                    "AND C.IND_ACTI = 'A'")));
    // Selecting N.* keeps the columns of the joined contracts out of the result.
    EXPECT_TRUE(query_->commandText().startsWith(QStringLiteral("SELECT N.* FROM NM_ENCAR N, NM_CONTR  WHERE")));
}

} // namespace
