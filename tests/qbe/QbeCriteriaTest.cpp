// The texts query by example sends to the server, character by character: the criteria
// text of the dialog's rows, what the base text says about its tables and columns, the
// additional filter conditions and the join-mode statement.

#include "qbe/QbeCriteria.h"

#include "platform/errors/errors.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>

using namespace qbe;

namespace {

// Compares SQL fragments and Spanish refusal messages with exact strings, so a lost blank or a
// moved parenthesis fails a test. Most tests walk a table of named cases and trace the case name,
// which lets one failing case report itself while the rest still run. Criteria rows go through
// criteriaQualifier and then criteriaText, while criterionRefusal is asked for the message that
// criteriaText must throw for the same row. The later tests follow the other route: the analysis
// of a base text, the extra filter conditions, and the JoinQuery that puts a base text, filter
// values and finished criteria together. Tests share no mutable state; they have only the row
// makers and staffRequest in common, and these build a new value on each call.
TArCampos text(const QString& column, const QString& criterion) { return {column, column, QStringLiteral("S"), criterion}; }
// Sets the type letter but not the separate numeric flag. A row built here therefore stays clear
// of the number check that RefusesValuesTheFieldsTypeCannotHold exercises, and that test sets the
// flag itself.
TArCampos number(const QString& column, const QString& criterion) { return {column, column, QStringLiteral("I"), criterion}; }
TArCampos date(const QString& column, const QString& criterion) { return {column, column, QStringLiteral("D"), criterion}; }

// One row of the table below. Members have defaults so that a case names just what matters to it;
// designated initializers must keep the order of declaration, so a new member has to be placed
// with the existing cases in mind.
struct CriteriaCase {
    const char* name;
    std::vector<TArCampos> rows;
    QStringList ordering = {};
    // Decides the word before the first condition written: true expects " where  " with two
    // blanks, false expects " and ". Later conditions are joined by " and " either way.
    bool opensWhere = false;
    // The main table or alias the dialog was given.
    QString table = {};
    // Kept apart from dateFormat because criteriaText takes both: the text an untouched date row
    // shows, and the format in which a typed date is read. A case that changes the format sets the
    // two together.
    QString placeholder = QStringLiteral("dd/mm/yyyy");
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    // The complete result, leading blank included, because the fragment is meant to be glued to
    // the end of a statement. An empty string means that nothing at all may be written, not even
    // an "order by".
    QString expected;
};

// Covers accepted and silently dropped criteria. A dropped row must leave no trace, neither empty
// parentheses nor a stray "and"; rows that raise an error belong to the next test.
TEST(CriteriaText, IsBuiltFromTheRowsAndTheOrderingToTheCharacter)
{
    // An ordering entry has the form "column - direction". The expected text drops the dash and
    // joins entries with a bare comma, so these two become " order by NOM_EMPL ASC,FEC_INGR DESC".
    const QStringList suiteOrdering = {QStringLiteral("NOM_EMPL - ASC"), QStringLiteral("FEC_INGR - DESC")};
    // One row of each type, used with and without opensWhere so that the two expected texts differ
    // just in their opening. The text row is compared through UPPER on both sides, the number row
    // keeps its typed operator, and the bare date gets "= " and quotes.
    const std::vector<TArCampos> suiteRows = {text(QStringLiteral("NOM_EMPL"), QStringLiteral("ana%")),
                                              number(QStringLiteral("COD_CARG"), QStringLiteral("IN (1,2)")),
                                              date(QStringLiteral("FEC_INGR"), QStringLiteral("01/02/2019"))};
    // The qualifier cases need care. With table "E" and a COD_EMPL row, NOM_EMPL becomes
    // E.NOM_EMPL, while C.COD_CARG keeps its own prefix and the DESC entry APE_EMPL stays bare.
    // The COD_EMPL row counts even when its criterion is empty, as the case "an ordering alone
    // with the qualifier" shows. Without that row, or with a table list such as "A, B", no prefix
    // is expected.
    const std::vector<CriteriaCase> cases = {
        {.name = "text, number and date rows opening the WHERE clause",
         .rows = suiteRows,
         .ordering = suiteOrdering,
         .opensWhere = true,
         .expected = QStringLiteral(" where  (UPPER(NOM_EMPL) like UPPER('ana%')) and (COD_CARG IN (1,2)) and "
                                    "(FEC_INGR = '01/02/2019') order by NOM_EMPL ASC,FEC_INGR DESC")},
        {.name = "the same rows after a WHERE clause",
         .rows = suiteRows,
         .ordering = suiteOrdering,
         .expected = QStringLiteral(" and (UPPER(NOM_EMPL) like UPPER('ana%')) and (COD_CARG IN (1,2)) and "
                                    "(FEC_INGR = '01/02/2019') order by NOM_EMPL ASC,FEC_INGR DESC")},
        {.name = "where goes to the first condition written, not the first row",
         .rows = {text(QStringLiteral("NOM_EMPL"), QString()), number(QStringLiteral("COD_CARG"), QStringLiteral("5"))},
         .opensWhere = true,
         .expected = QStringLiteral(" where  (COD_CARG=5)")},
        {.name = "qualifier of the main table when an employee code is offered; dotted names and descending "
                 "entries stay as they are",
         .rows = {number(QStringLiteral("COD_EMPL"), QStringLiteral("= 7")),
                  text(QStringLiteral("NOM_EMPL"), QStringLiteral("ana%")),
                  number(QStringLiteral("C.COD_CARG"), QStringLiteral("5"))},
         .ordering = {QStringLiteral("NOM_EMPL - ASC"), QStringLiteral("APE_EMPL - DESC")},
         .table = QStringLiteral("E"),
         .expected = QStringLiteral(" and (E.COD_EMPL = 7) and (UPPER(E.NOM_EMPL) like UPPER('ana%')) and "
                                    "(C.COD_CARG=5) order by E.NOM_EMPL ASC,APE_EMPL DESC")},
        {.name = "no qualifier without an employee code column",
         .rows = {text(QStringLiteral("NOM_EMPL"), QStringLiteral("ana%"))},
         .ordering = {QStringLiteral("NOM_EMPL - ASC")},
         .table = QStringLiteral("E"),
         .expected = QStringLiteral(" and (UPPER(NOM_EMPL) like UPPER('ana%')) order by NOM_EMPL ASC")},
        {.name = "a list of tables qualifies nothing",
         .rows = {number(QStringLiteral("COD_EMPL"), QStringLiteral("5"))},
         .table = QStringLiteral("A, B"),
         .expected = QStringLiteral(" and (COD_EMPL=5)")},
        {.name = "number rows: digits compare equal, anything else is the operator typed",
         .rows = {number(QStringLiteral("COD_CARG"), QStringLiteral("5")),
                  number(QStringLiteral("COD_CCOS"), QStringLiteral("-5")),
                  number(QStringLiteral("RMT_NIVE"), QStringLiteral("= -5"))},
         .expected = QStringLiteral(" and (COD_CARG=5) and (COD_CCOS -5) and (RMT_NIVE = -5)")},
        {.name = "date rows: digits are quoted, an operator is written as typed",
         .rows = {date(QStringLiteral("FEC_INGR"), QStringLiteral("01/02/2019")),
                  date(QStringLiteral("FEC_VENC"), QStringLiteral("between '01/02/2019' and '28/02/2019'"))},
         .expected = QStringLiteral(" and (FEC_INGR = '01/02/2019') and (FEC_VENC between '01/02/2019' and '28/02/2019')")},
        {.name = "date rows still showing the placeholder or its letters write nothing",
         .rows = {date(QStringLiteral("FEC_INGR"), QStringLiteral("dd/mm/yyyy")),
                  date(QStringLiteral("FEC_VENC"), QStringLiteral("DD/MM/YYYY")),
                  date(QStringLiteral("FEC_NACI"), QStringLiteral("01/mm/2019")),
                  date(QStringLiteral("FEC_CONT"), QStringLiteral("> 01/02/yyyy")),
                  number(QStringLiteral("COD_CARG"), QStringLiteral("5"))},
         .expected = QStringLiteral(" and (COD_CARG=5)")},
        {.name = "a date in a month-name format is a date; format letters without a separator are none",
         .rows = {date(QStringLiteral("FEC_INGR"), QStringLiteral("2019/mar/01")),
                  date(QStringLiteral("FEC_VENC"), QStringLiteral("between '2019/mar/01' and '2019/dic/31'")),
                  date(QStringLiteral("FEC_NACI"), QStringLiteral("yyyymmdd")),
                  date(QStringLiteral("FEC_CONT"), QStringLiteral("yyyy-mm-dd"))},
         .placeholder = QStringLiteral("yyyy/mmm/dd"),
         .dateFormat = QStringLiteral("yyyy/mmm/dd"),
         .expected = QStringLiteral(" and (FEC_INGR = '2019/mar/01') and "
                                    "(FEC_VENC between '2019/mar/01' and '2019/dic/31')")},
        {.name = "NULL operators; lower-case null in a text row is a name to look for",
         .rows = {text(QStringLiteral("NOM_EMPL"), QStringLiteral("IS NULL")),
                  text(QStringLiteral("APE_EMPL"), QStringLiteral("is null")),
                  number(QStringLiteral("COD_CARG"), QStringLiteral("IS NOT NULL")),
                  date(QStringLiteral("FEC_INGR"), QStringLiteral("IS NULL"))},
         .expected = QStringLiteral(" and (UPPER(NOM_EMPL) IS NULL) and (UPPER(APE_EMPL) like UPPER('is null')) and "
                                    "(COD_CARG IS NOT NULL) and (FEC_INGR IS NULL)")},
        {.name = "an apostrophe in a text row is dropped unless the row is an expression",
         .rows = {text(QStringLiteral("APE_EMPL"), QStringLiteral("O'Brien")),
                  text(QStringLiteral("NOM_EMPL"), QStringLiteral("expr(UPPER(APE_EMPL) = 'O''BRIEN')"))},
         .expected = QStringLiteral(" and (UPPER(APE_EMPL) = 'O''BRIEN')")},
        {.name = "expressions lose every expr word; expr inside a word is no expression",
         .rows = {number(QStringLiteral("SUE_BASI"), QStringLiteral("expr(SUE_BASI > 1000)")),
                  text(QStringLiteral("NOM_EMPL"), QStringLiteral("  EXPR (UPPER(NOM_EMPL) = 'ANA')  ")),
                  number(QStringLiteral("COD_CARG"), QStringLiteral("expr(COD_CARG = 1) or expr(COD_CARG = 2)")),
                  text(QStringLiteral("APE_EMPL"), QStringLiteral("expression%"))},
         .expected = QStringLiteral(" and (SUE_BASI > 1000) and (UPPER(NOM_EMPL) = 'ANA') and "
                                    "((COD_CARG = 1) or (COD_CARG = 2)) and (UPPER(APE_EMPL) like UPPER('expression%'))")},
        {.name = "an OR stays inside its own condition's group",
         .rows = {number(QStringLiteral("COD_CARG"), QStringLiteral("= 1 or 1 = 1")),
                  number(QStringLiteral("RMT_NIVE"), QStringLiteral("expr(RMT_NIVE = 1) or (1 = 1)")),
                  text(QStringLiteral("NOM_EMPL"), QStringLiteral("expr(NOM_EMPL = ')') or (1 = 1)")),
                  text(QStringLiteral("APE_EMPL"), QStringLiteral(") or (1=1"))},
         .opensWhere = true,
         .expected = QStringLiteral(" where  (COD_CARG = 1 or 1 = 1) and ((RMT_NIVE = 1) or (1 = 1)) and "
                                    "((NOM_EMPL = ')') or (1 = 1)) and (UPPER(APE_EMPL) like UPPER(') or (1=1'))")},
        {.name = "statement words drop expressions, number and date rows and NULL criteria, not quoted text",
         .rows = {text(QStringLiteral("NOM_EMPL"), QStringLiteral("expr(COD_EMPL IN (SELECT COD_EMPL FROM BI_EMPLE))")),
                  number(QStringLiteral("COD_CARG"), QStringLiteral("= 1 or 1 = 1; drop table NM_CONTR")),
                  date(QStringLiteral("FEC_INGR"), QStringLiteral("> 01/01/2019 Delete")),
                  text(QStringLiteral("APE_EMPL"), QStringLiteral("NULL or UPDATE")),
                  text(QStringLiteral("OBS_ERVA"), QStringLiteral("select%"))},
         .expected = QStringLiteral(" and (UPPER(OBS_ERVA) like UPPER('select%'))")},
        {.name = "blank criteria write nothing; the others are written as typed",
         .rows = {text(QStringLiteral("NOM_EMPL"), QStringLiteral("   ")),
                  text(QStringLiteral("APE_EMPL"), QStringLiteral(" ana ")),
                  number(QStringLiteral("COD_CARG"), QStringLiteral("IN (1) "))},
         .expected = QStringLiteral(" and (UPPER(APE_EMPL) like UPPER(' ana ')) and (COD_CARG IN (1) )")},
        {.name = "an ordering alone",
         .rows = {},
         .ordering = {QStringLiteral("NOM_EMPL - ASC")},
         .opensWhere = true,
         .expected = QStringLiteral(" order by NOM_EMPL ASC")},
        {.name = "an ordering alone with the qualifier",
         .rows = {number(QStringLiteral("COD_EMPL"), QString())},
         .ordering = {QStringLiteral("NOM_EMPL - ASC")},
         .table = QStringLiteral("E"),
         .expected = QStringLiteral(" order by E.NOM_EMPL ASC")},
        {.name = "ordering entries without a direction give nothing",
         .rows = {},
         .ordering = {QStringLiteral("NOM_EMPL"), QStringLiteral("APE_EMPL - ASC")},
         .expected = QStringLiteral(" order by APE_EMPL ASC")},
        {.name = "no condition and no ordering entry: no text at all",
         .rows = {text(QStringLiteral("NOM_EMPL"), QString()), date(QStringLiteral("FEC_INGR"), QStringLiteral("dd/mm/yyyy"))},
         .ordering = {QStringLiteral("NOM_EMPL")},
         .opensWhere = true,
         .expected = QString()},
    };
    for (const CriteriaCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The qualifier is worked out from the case's table and rows instead of being written into
        // the case, so criteriaQualifier and criteriaText are tested as a pair. A change in either
        // one shows up in the same expected string.
        const CriteriaOptions options{.opensWhere = each.opensWhere,
                                      .qualifier = criteriaQualifier(each.table, each.rows),
                                      .datePlaceholder = each.placeholder,
                                      .dateFormat = each.dateFormat};
        EXPECT_EQ(criteriaText(each.rows, each.ordering, options), each.expected);
    }
}

// Criteria that reach the statement without quotes are wrapped in a pair of parentheses, and that
// pair must still enclose the whole criterion afterwards. Otherwise an OR could escape its group
// and widen the result beyond the other conditions.
TEST(CriteriaText, RefusesUnquotedCriteriaThatAreNotWholeGroups)
{
    struct Case {
        const char* name;
        TArCampos row;
        QString reason; // the end of the Spanish message; empty: accepted
    };
    // The three message endings are spelled out here instead of taken from the code under test, so
    // a change of wording the user would see makes the test fail.
    const QString parentheses = QStringLiteral(" no se puede usar: cada paréntesis que abre debe cerrarse dentro de "
                                               "él, y ninguno puede cerrar uno que no abrió.");
    const QString quote = QStringLiteral(" no se puede usar: tiene una comilla sin cerrar.");
    const QString comment =
        QStringLiteral(" no se puede usar: no puede llevar comentarios (-- o /*) ni \";\" fuera de comillas.");
    // Counting parentheses is not enough: "= 1) or (1 = 1" has one of each, yet wrapped it reads
    // (COD_CARG = 1) or (1 = 1), since its first ")" closes a group it did not open. Quotes matter
    // as well: in ')(''' the doubled apostrophe is one character of the text, so the parentheses
    // inside are not counted. The O'Brien row passes because its apostrophe already drops the
    // criterion, which leaves nothing to refuse.
    const std::vector<Case> cases = {
        {"a NULL text criterion closing its group", text("NOM_EMPL", "IS NULL) OR (1=1"), parentheses},
        {"an operator closing its group", number("COD_CARG", "= 1) or (1 = 1"), parentheses},
        {"digits closing the group", number("COD_CARG", "1) or (1=1"), parentheses},
        {"an expression closing the group", number("COD_CARG", "expr(COD_CARG = 1)) or ((1 = 1)"), parentheses},
        {"a group left open", date("FEC_INGR", "IN ('01/02/2019'"), parentheses},
        {"an unfinished quote", number("COD_CARG", "expr(COD_CARG = 'a)"), quote},
        {"a comment hiding the group's end", number("COD_CARG", "= 1 or 1=1 --"), comment},
        {"a block comment", number("COD_CARG", "= 1 /* x */"), comment},
        {"the end of the statement", number("COD_CARG", "= 1; "), comment},
        {"a parenthesis inside quotes is text", number("COD_CARG", "expr(NOM_EMPL = ')(''')"), {}},
        {"a quoted text criterion is never raw", text("NOM_EMPL", "ana) or (1=1"), {}},
        {"a dropped criterion is not refused", text("APE_EMPL", "O'Brien) or (1=1"), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The row makers give column and label the same text, so either one would fit this
        // sentence. The check after the loop uses a row whose label differs, and settles which of
        // them the message must show.
        const QString expected =
            each.reason.isEmpty() ? QString() : QStringLiteral("El criterio de ") + each.row.lStNombCampo + each.reason;
        EXPECT_EQ(criterionRefusal(each.row, {}), expected);
        if (expected.isEmpty())
            continue;
        try {
            // A harmless row goes first to show that one refused row stops the whole text, even
            // after another condition could have been written. The exception must carry the very
            // message criterionRefusal returned.
            criteriaText({text("APE_EMPL", "ana%"), each.row}, {}, {});
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.message(), expected);
        }
    }
    // Told by the label the user sees.
    EXPECT_EQ(criterionRefusal({"COD_CARG", "Cargo", "I", "= 1)"}, {}), QStringLiteral("El criterio de Cargo") + parentheses);
}

// Checks the value itself, where the previous test checked the form. A row flagged numeric may
// hold numbers, operators, lists, ranges and a known column name, but not some other word; a text
// row may not begin as a comparison.
TEST(CriteriaText, RefusesValuesTheFieldsTypeCannotHold)
{
    // Builds the row in two steps because the numeric flag is not among the four values in the
    // braces. The text passes through fromUtf8 since the cases are plain char literals.
    const auto numeric = [](const char* criterion) {
        TArCampos row{QStringLiteral("COD_EMPL"), QStringLiteral("Identificación"), QStringLiteral("I"),
                      QString::fromUtf8(criterion)};
        // This flag, not the type letter, brings on the number check: the HOR_INIC case has the
        // letter "I" and the value "= abc" but leaves the flag alone, and is accepted.
        row.numeric = true;
        return row;
    };
    const auto named = [](const char* criterion) {
        return TArCampos{QStringLiteral("NOM_EMPL"), QStringLiteral("Nombres"), QStringLiteral("S"),
                         QString::fromUtf8(criterion)};
    };
    struct Case {
        const char* name;
        TArCampos row;
        QString refusal; // empty: accepted
    };
    // Shared by four cases, because the message names the offending value alone. "= abc", "abc",
    // "= 'abc'" and "IN (1, abc, 3)" must all report 'abc', without the operator, the list or a
    // second pair of quotes.
    const QString abc = QStringLiteral("'abc' no es un número válido para Identificación");
    // Quotes do not decide whether a value is a number: '17' passes, while 'abc' and the empty ''
    // are refused. Words such as IN, between, and, IS NOT NULL are read as operators, and COD_CARG
    // as a column, so none of them counts as a bad number. An expr(...) criterion is exempt even
    // though it holds abc. For a text row, "= abc" is refused with advice that repeats the word
    // without its sign.
    const std::vector<Case> cases = {
        {"a word after an operator", numeric("= abc"), abc},
        {"a word alone", numeric("abc"), abc},
        {"a number run into letters", numeric("12ab"), QStringLiteral("'12ab' no es un número válido para Identificación")},
        {"a quoted text", numeric("= 'abc'"), abc},
        {"an empty quoted text", numeric("= ''"), QStringLiteral("'' no es un número válido para Identificación")},
        {"one bad value of a list", numeric("IN (1, abc, 3)"), abc},
        {"a number", numeric("79845123"), {}},
        {"a signed decimal after an operator", numeric(">= -12.5"), {}},
        {"a list", numeric("IN (1,2, 3)"), {}},
        {"a range", numeric("between 1 and 5"), {}},
        {"not null", numeric("IS NOT NULL"), {}},
        {"a column of the suite's", numeric("> COD_CARG"), {}},
        {"a quoted number", numeric("= '17'"), {}},
        {"an expression is the clerk's own", numeric("expr(COD_EMPL > abc)"), {}},
        {"a numeric row of another type letter", TArCampos{"HOR_INIC", "Hora", "I", "= abc"}, {}},
        {"a text compared", named("= abc"),
         QStringLiteral("El criterio de Nombres es un texto a buscar, no una comparación: escriba abc sin \"=\" (con % "
                        "en lugar de cualquier parte del texto).")},
        {"a text pattern", named("ana%"), {}},
        {"a text operator", named("IS NULL"), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Both outcomes go through one comparison: an accepted criterion must return an empty
        // string, which is also what a case with {} holds.
        EXPECT_EQ(criterionRefusal(each.row, {}), each.refusal);
    }
}

// Month names make this distinction necessary. In the format yyyy/mmm/dd the date 2019/mar/01
// contains an "m", and 2019-may-01 even "m" and "y", yet neither is a leftover of the placeholder.
// Taking them for one would silently drop the user's condition.
TEST(DateCriterion, ADateInTheDialogsFormatIsNeverFormatLetters)
{
    // The two answers exclude each other in these cases, but both may be false. 31/02/2019 is no
    // existing date and holds no format letters either, and the same goes for a complete "between"
    // condition, whose "and" contains a "d" that must not count.
    struct Case {
        QString format;
        QString text;
        bool date;    // readsAsDate
        bool letters; // holdsDateFormatLetters
    };
    // The formats without separators are read by position. Under yyyyddmm, 20190102 is day 01 of
    // month 02, while 20190213 would need a month 13 and so is no date. A month name may be in
    // capitals and blanks around the date are ignored, as " 2019/MAR/01 " shows; an unknown name
    // such as xyz makes the text neither a date nor letters. Letters are found even in another
    // order than the format's: dd/mm/yyyy is recognised under yyyy-mm-dd.
    const std::vector<Case> cases = {
        {"dd/mm/yyyy", "01/02/2019", true, false},
        {"dd/mm/yyyy", "dd/mm/yyyy", false, true},
        {"dd/mm/yyyy", "01/MM/2019", false, true},
        {"dd/mm/yyyy", "31/02/2019", false, false},
        {"dd/mm/yyyy", "between '01/02/2019' and '28/02/2019'", false, false},
        {"mm/dd/yyyy", "02/01/2019", true, false},
        {"yyyy/mm/dd", "2019/02/01", true, false},
        {"yyyy-mm-dd", "2019-02-01", true, false},
        {"yyyy-mm-dd", "dd/mm/yyyy", false, true},
        {"yyyy/mmm/dd", "2019/mar/01", true, false},
        {"yyyy/mmm/dd", " 2019/MAR/01 ", true, false},
        {"yyyy/mmm/dd", "2019/dic/31", true, false},
        {"yyyy/mmm/dd", "2019/xyz/01", false, false},
        {"yyyy/mmm/dd", "yyyy/mmm/dd", false, true},
        {"yyyy-mmm-dd", "2019-may-01", true, false},
        {"yyyy-mmm-dd", "> '2019-mar-01'", false, false},
        {"yyyymmdd", "20190201", true, false},
        {"yyyymmdd", "yyyymmdd", false, true},
        {"yyyyddmm", "20190102", true, false},
        {"yyyyddmm", "yyyyddmm", false, true},
        {"yyyyddmm", "20190213", false, false},
    };
    for (const Case& each : cases) {
        // These cases have no name, so the format and the text together identify a failure.
        SCOPED_TRACE((each.format + QStringLiteral(" / ") + each.text).toStdString());
        EXPECT_EQ(readsAsDate(each.text, each.format), each.date);
        EXPECT_EQ(holdsDateFormatLetters(each.text, each.format), each.letters);
    }
}

// Fixes what the rest of the dialog can learn from a command text: the name to put before columns,
// whether several tables are joined, which of two particular tables are named, and the columns
// selected.
TEST(BaseText, GivesTheMainTableItsAliasTheJoinAndTheSelectList)
{
    struct Case {
        const char* name;
        QString commandText;
        // Members a case leaves out keep their defaults and are compared too, so a flag that is
        // wrongly set also fails. The empty command text expects a wholly default analysis.
        BaseTextAnalysis expected;
    };
    // An alias replaces the table name as mainTable: "ac_plant p" gives p with hasAlias set. In
    // the join case the select items are reduced to their last word, so "DISTINCT E.COD_EMPL"
    // gives E.COD_EMPL and "E.NOM_EMPL AS NOMBRE" gives NOMBRE, while the item ending in
    // COD_DISTINCT is left out. Just blanks split a table from its alias, so "AC_PLANT\tP" remains
    // one name and hasAlias stays false.
    const std::vector<Case> cases = {
        {"one table", QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE\r\n"),
         {.mainTable = QStringLiteral("BI_EMPLE"), .mentionsBiEmple = true,
          .selectItems = {QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL")}}},
        {"an alias; a comma after WHERE is no join",
         QStringLiteral("select p.cod_empl from ac_plant p where p.cod_empl in (1,2)"),
         {.mainTable = QStringLiteral("p"), .hasAlias = true, .selectItems = {QStringLiteral("p.cod_empl")}}},
        {"a join keeps the last word of every select item but those holding DISTINCT",
         QStringLiteral("SELECT DISTINCT E.COD_EMPL, E.NOM_EMPL AS NOMBRE, E.FEC_NACI AS COD_DISTINCT\r\n"
                        "  FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPL = C.COD_EMPL"),
         {.mainTable = QStringLiteral("E"), .hasAlias = true, .join = true, .mentionsBiEmple = true,
          .mentionsNmContr = true, .selectItems = {QStringLiteral("E.COD_EMPL"), QStringLiteral("NOMBRE")}}},
        {"tables named after WHERE do not count",
         QStringLiteral("SELECT COD_EMPL FROM AC_PLANT WHERE COD_EMPL IN (SELECT COD_EMPL FROM BI_EMPLE)"),
         {.mainTable = QStringLiteral("AC_PLANT"), .selectItems = {QStringLiteral("COD_EMPL")}}},
        {"a tab belongs to the word", QStringLiteral("SELECT X FROM AC_PLANT\tP"),
         {.mainTable = QStringLiteral("AC_PLANT\tP"), .selectItems = {QStringLiteral("X")}}},
        {"no FROM", QString(), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const BaseTextAnalysis analysis = analyseBaseText(each.commandText);
        // Compared member by member so that a failure names the part of the analysis that differs.
        EXPECT_EQ(analysis.mainTable, each.expected.mainTable);
        EXPECT_EQ(analysis.hasAlias, each.expected.hasAlias);
        EXPECT_EQ(analysis.join, each.expected.join);
        EXPECT_EQ(analysis.mentionsBiEmple, each.expected.mentionsBiEmple);
        EXPECT_EQ(analysis.mentionsNmContr, each.expected.mentionsNmContr);
        EXPECT_EQ(analysis.selectItems, each.expected.selectItems);
    }
}

// These conditions follow rules close to those of the dialog rows but not the same, so the two
// must not be merged blindly: here O'Brien is kept with its apostrophe doubled, whereas a dialog
// row holding it is dropped.
TEST(AdditionalFilter, AppendsOneConditionByTheColumnsKind)
{
    struct Case {
        // Used as an index into additionalFilters(), which supplies the column and its kind; the
        // order of that table and of the enumeration must therefore agree.
        FiltroAdicional filter;
        QString value;
        QString expected;
    };
    // The same word can be kept or dropped depending on the column. "select" for the text column
    // TIP_CONT ends up inside quotes and is kept, while a SELECT or a "drop" in a number column
    // would stand unquoted, so nothing is appended. For FFecCont a bare date is quoted after "=",
    // and a value that brings its own operator follows the column as typed.
    const std::vector<Case> cases = {
        {FCodCarg, QStringLiteral("ADM%"), QStringLiteral(" AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('ADM%'))")},
        {FNomEmpl, QStringLiteral("O'Brien"), QStringLiteral(" AND (UPPER (BI_EMPLE.NOM_EMPL) LIKE UPPER ('O''Brien'))")},
        {FTipCont, QStringLiteral("select"), QStringLiteral(" AND (UPPER (NM_CONTR.TIP_CONT) LIKE UPPER ('select'))")},
        {FFecCont, QStringLiteral("01/02/2019"), QStringLiteral(" AND (NM_CONTR.FEC_INGR='01/02/2019')")},
        {FFecCont, QStringLiteral("> '01/02/2019'"), QStringLiteral(" AND (NM_CONTR.FEC_INGR > '01/02/2019')")},
        {FCodCcos, QStringLiteral("12"), QStringLiteral(" AND (NM_CONTR.COD_CCOS=12)")},
        {FCodCcos, QStringLiteral("IN (1,2)"), QStringLiteral(" AND (NM_CONTR.COD_CCOS IN (1,2))")},
        {FFecNaci, QStringLiteral("01/01/1980"), QStringLiteral(" AND (BI_EMPLE.FEC_NACI=01/01/1980)")},
        {FFecNaci, QStringLiteral("= '01/01/1980'"), QStringLiteral(" AND (BI_EMPLE.FEC_NACI = '01/01/1980')")},
        {FRmtNive, QStringLiteral("IN (SELECT RMT_NIVE FROM GN_ANIVE)"), QString()},
        {FCodNiv1, QStringLiteral("1; drop table NM_CONTR"), QString()},
        {FCodCcos, QStringLiteral("   "), QString()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(additionalFilters()[each.filter].column.toStdString() + " " + each.value.toStdString());
        // The starting "X" shows that the function appends: text already collected must survive,
        // and a dropped value must leave exactly "X".
        QString conditions = QStringLiteral("X");
        AgregarCondicion(conditions, additionalFilters()[each.filter], each.value);
        EXPECT_EQ(conditions, QStringLiteral("X") + each.expected);
    }
    // An unquoted value must not close its condition's group.
    QString conditions;
    EXPECT_THROW(AgregarCondicion(conditions, additionalFilters()[FCodCcos], QStringLiteral("= 1) OR (1=1")),
                 platform::Exception);
    // The refusal must come before anything is appended, so a caller that catches the exception
    // does not hold half a condition.
    EXPECT_EQ(conditions, QString());
}

// A valid request that the employee test uses as it is and the refusal test spoils in one place at
// a time. It must stay acceptable to JoinQuery, or the refusal cases would pass for the wrong
// reason.
JoinQueryRequest staffRequest()
{
    // The values are untidy on purpose of comparison: the expected select shows the company " 1 "
    // as "=1", the letters "JA" as ('A','J'), and the base text without its final line break,
    // since more tables follow the alias.
    JoinQueryRequest request{.baseText = QStringLiteral("SELECT P.COD_EMPR, P.COD_EMPL, P.COD_CARG FROM AC_PLANT P\r\n"),
                             .mainTable = QStringLiteral("P"),
                             .companyCode = QStringLiteral(" 1 "),
                             .statusLetters = QStringLiteral("JA"),
                             .datasetHasCompanyColumn = true};
    // Lets the employee values below take part. The contract test leaves this flag unset and
    // expects its FNomEmpl value to be ignored.
    request.employeeFilters = true;
    request.values[FApeEmpl] = QStringLiteral("G%");
    request.values[FFecNaci] = QStringLiteral("> '01/01/1980'");
    return request;
}

// NM_CONTR is joined here although contractFilters is not set, and its IND_ACTI column carries the
// status letters. The joined select returns nothing but distinct employee codes, which
// withCriteria then uses as a subquery.
TEST(JoinQuery, EmployeeRowsArePickedByTheEmployeeCodesTheJoinsLetThrough)
{
    const JoinQuery query(staffRequest());
    // Doubled blanks and the blank before a comma-free join condition are part of the expected
    // text, so reformatting this literal changes the test.
    const QString select = QStringLiteral(
        "SELECT DISTINCT P.COD_EMPL FROM AC_PLANT P, NM_CONTR, BI_EMPLE  WHERE P.COD_EMPR =1  AND "
        " P.COD_EMPR = NM_CONTR.COD_EMPR AND P.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('A','J') AND "
        " P.COD_EMPR = BI_EMPLE.COD_EMPR AND P.COD_EMPL = BI_EMPLE.COD_EMPL"
        " AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER ('G%')) AND (BI_EMPLE.FEC_NACI > '01/01/1980')");
    EXPECT_EQ(query.selectText(), select);
    // The criteria follow the closing parenthesis and so filter the outer rows, where the alias P
    // is still valid. As the outer statement reads AC_PLANT alone, an employee with several
    // matching contracts does not have its rows repeated by the join.
    EXPECT_EQ(query.withCriteria(select, QStringLiteral(" and (P.COD_CARG=5)")),
              QStringLiteral("SELECT P.*  FROM AC_PLANT P  WHERE P.COD_EMPR =1  AND P.COD_EMPL IN ( ") + select
                  + QStringLiteral(")  and (P.COD_CARG=5)"));
}

// Here the rows themselves belong to a contract, so the joined select can return N.* directly and
// needs no subquery around it.
TEST(JoinQuery, ContractRowsJoinOnTheContractNumberAndKeepTheirOwnColumns)
{
    // contractLevel adds the comparison on NRO_CONT; with the employee code alone, a row would
    // match the other contracts of the same employee too. No status letters are given, and the
    // expected text accordingly has no IND_ACTI condition.
    JoinQueryRequest request{.baseText = QStringLiteral("SELECT N.COD_EMPL, N.NRO_CONT FROM NM_ENCAR N"),
                             .mainTable = QStringLiteral("N"),
                             .companyCode = QStringLiteral("2"),
                             .contractFilters = true,
                             .contractLevel = true};
    request.values[FCodCarg] = QStringLiteral("1%");
    request.values[FCodCcos] = QStringLiteral("IN (1,2)");
    // Employee values count only when their flag is set.
    request.values[FNomEmpl] = QStringLiteral("ANA");
    const JoinQuery query(request);
    const QString select = QStringLiteral(
        "SELECT N.* FROM NM_ENCAR N, NM_CONTR  WHERE N.COD_EMPR =2  AND  N.COD_EMPR = NM_CONTR.COD_EMPR AND"
        " N.COD_EMPL = NM_CONTR.COD_EMPL AND N.NRO_CONT = NM_CONTR.NRO_CONT"
        " AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('1%')) AND (NM_CONTR.COD_CCOS IN (1,2))");
    EXPECT_EQ(query.selectText(), select);
    // The select arrives with a line break at its end, as an edited command text may have, and
    // must keep it. The criteria are added after one more blank, which together with their own
    // leading blank gives the two before "order by".
    EXPECT_EQ(query.withCriteria(select + QStringLiteral("\r\n"), QStringLiteral(" order by N.COD_EMPL ASC")),
              select + QStringLiteral("\r\n  order by N.COD_EMPL ASC"));
}

// JoinQuery adds its own tables and WHERE clause after the base text, so a text that already has a
// WHERE or ORDER BY cannot be extended that way. Missing identification, such as a blank or zero
// company or no main table, is refused as well.
TEST(JoinQuery, RefusesBaseTextsOutsideItsForm)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits
        // the request it is handed.
        void (*change)(JoinQueryRequest&);
    };
    // "order  by" has two blanks between its words, so a search for the exact text "order by"
    // would miss it. The company is tested both blank and as "0", since neither names one.
    const std::vector<Case> cases = {
        {"a WHERE of its own", [](JoinQueryRequest& r) { r.baseText += QStringLiteral(" WHERE P.COD_CARG = '1'"); }},
        {"an ORDER BY of its own", [](JoinQueryRequest& r) { r.baseText += QStringLiteral(" order  by P.COD_EMPL"); }},
        {"Tag other than 0", [](JoinQueryRequest& r) { r.tag = 1; }},
        {"no company", [](JoinQueryRequest& r) { r.companyCode = QStringLiteral(" "); }},
        {"company 0", [](JoinQueryRequest& r) { r.companyCode = QStringLiteral("0"); }},
        {"no main table", [](JoinQueryRequest& r) { r.mainTable.clear(); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Built anew for each case, so a change made by one case cannot cause the refusal expected
        // in the next.
        JoinQueryRequest request = staffRequest();
        each.change(request);
        try {
            // The refusal is expected from the constructor itself, so no JoinQuery exists for such
            // a request. If one is built after all, its select text is printed to show what got
            // through.
            JoinQuery query(request);
            ADD_FAILURE() << "built " << query.selectText().toStdString();
        } catch (const platform::Exception& error) {
            // Just the common opening of the message is compared; the reason after it may be
            // reworded without breaking the test, and is printed if the opening differs.
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se pueden aplicar los filtros adicionales: ")))
                << error.message().toStdString();
        }
    }
}

} // namespace
