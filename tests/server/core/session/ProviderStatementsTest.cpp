// Every statement the module sends, exactly as it sends it, through the real in-process
// server: the provider the dataset names, the parameters with the types the dataset gives
// them, and the columns its fields expect. The demo data must give rows to every statement
// that reads what the demo holds.

#include "support/server/ModuleStatements.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"
#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using module_statements::QryLisContr;
using module_statements::QryLisEncar;
using module_statements::QryLisPlanta;
using module_statements::selectionText;
using module_statements::sqlLines;
using platform::DataPacket;
using platform::FieldType;
using platform::Param;
using platform::ParamDirection;
using platform::ParamType;
using platform::ProviderRequest;
using platform::Variant;
using platform::VariantArray;

namespace {

// Builds a 16-bit input parameter. The four helpers beside it differ in the ParamType they declare
// and the value they carry, so picking one fixes the type the server sees: the company number goes
// out as SmallInt for DtsGnEmpre but as Integer for DtsPRepGnEmpre.
Param smallInt(const char* name, int value)
{
    // The cast picks the 16-bit Variant, so the value's own type agrees with the declared
    // SmallInt. A value outside -32768 to 32767 would not survive it; the callers pass company,
    // document, year, month and country numbers, the largest being 2024.
    return {QString::fromLatin1(name), ParamType::SmallInt, ParamDirection::Input, Variant(static_cast<qint16>(value))};
}

// Used where the dataset declares a 32-bit parameter, such as the note numbers, whose field
// RMT_NOTA is listed as "integer 32".
Param integer(const char* name, int value)
{
    return {QString::fromLatin1(name), ParamType::Integer, ParamDirection::Input, Variant(static_cast<qint32>(value))};
}

// Employee codes travel through this helper, because COD_EMPL and COD_EMRE are float fields in the
// expected columns, not integers.
Param floating(const char* name, double value)
{
    return {QString::fromLatin1(name), ParamType::Float, ParamDirection::Input, Variant(value)};
}

// Sends a calendar day declared as Date, with no time part given. The columns it is used with,
// such as FEC_INIC and FEC_FINA, are date-time fields, so the parameter type and the field type
// differ on purpose in the tables below.
Param date(const char* name, int year, int month, int day)
{
    return {QString::fromLatin1(name), ParamType::Date, ParamDirection::Input,
            Variant::fromDate(platform::encodeDate(year, month, day))};
}

// The value is sent as given, with no trimming or change of case. A caller whose SQL compares
// against UPPER(column) has to pass upper case itself, as the note statements do with toUpper().
Param text(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), ParamType::String, ParamDirection::Input, Variant(value)};
}

// A field as the dataset tables write it: name, then "string n", "integer 16", "float", ...
std::string describe(const platform::FieldDescriptor& field)
{
    // Only String adds its size, so a String field cod_usua of size 8 becomes "COD_USUA string 8"
    // while a memo is just "memo". A changed length therefore fails the comparison just as a
    // changed type does.
    const auto kind = [&]() -> std::string {
        // There is no default label, so a compiler that checks enum switches can point out a
        // FieldType added later without a text here.
        switch (field.type) {
        case FieldType::String: return "string " + std::to_string(field.size);
        case FieldType::SmallInt: return "integer 16";
        case FieldType::Integer: return "integer 32";
        case FieldType::LargeInt: return "integer 64";
        case FieldType::Boolean: return "boolean";
        case FieldType::Float: return "float";
        case FieldType::Currency: return "currency";
        case FieldType::Date: return "date";
        case FieldType::Time: return "time";
        case FieldType::DateTime: return "date-time";
        case FieldType::Memo: return "memo";
        case FieldType::Blob: return "blob";
        }
        // Reached only by a type that has no case above. The "?" matches no expected text, so such
        // a field shows up as a mismatch.
        return "?";
    };
    // Fields are bound by name without regard to case, as the datasets bind them.
    return field.name.toUpper().toStdString() + ' ' + kind();
}

// Tells the test loop how to judge the rows. PositiveNumber exists because COUNT and MAX without
// GROUP BY answer one row even when nothing matches, so a row count alone would prove nothing: a
// count of 0 still arrives as one row.
enum class Outcome {
    Rows,           // the demo data gives rows
    NoRows,         // opened for its fields only
    PositiveNumber, // one row whose first column is a number above 0 (counts, maxima)
};

// One line of the table that moduleStatements builds. The entries are brace-initialised by
// position, so reordering these members means reordering every entry.
struct Statement {
    const char* dataset; // the module's dataset, and what the statement is for
    QString provider;
    QString commandText; // empty for the providers that hold their own query
    // Each parameter is listed once, even where the SQL text repeats its marker several times, as
    // :cod_empr in the counter query.
    std::vector<Param> params;
    Outcome outcome;
    // Compared as a whole with the described fields of the answer, so the number and the order of
    // the columns matter, not just their names and types.
    std::vector<std::string> fields;
};

// Keys that only the data can give, read from the demo file before any connection opens it.
struct DemoKeys {
    double replacedInMarch = 0;  // an employee replaced by an assignment that touches March 2024
    double standIn = 0;          // the temporary replacement named by a position
    QString recordNoteAuthor;    // a note filed under one employee record, and its keys
    QString recordNoteField;
    QString recordNoteValue;
    QString formNoteAuthor;      // a note of the whole form
    // Comes from the same row as formNoteAuthor. The statement for one note of the user filters on
    // both, so taking them from different rows could leave it without a result.
    int formNoteNumber = 0;
    int noteWithFiles = 0;
    int linkedNote = 0;          // a note linked to an employee
    // Comes from the same row as linkedNote and feeds QryValidar, which joins bi_emple and
    // nm_contr; the employee needs a row in both tables for that statement to answer.
    double linkedEmployee = 0;
};

// Runs a query and returns the columns of its first row, text as QString and anything else as a
// double. Later rows are never stepped to, which is why the callers add ORDER BY: it keeps the
// chosen key the same from run to run. When there is no row, it records a test failure and returns
// an empty vector.
std::vector<QVariant> firstRow(sqlite3* database, const char* sql)
{
    // Starts as null so that the finalize below is valid even when prepare fails; SQLite treats
    // finalizing a null statement as a no-op.
    sqlite3_stmt* statement = nullptr;
    std::vector<QVariant> row;
    // A statement that does not prepare and one that finds nothing both leave the row empty, and
    // both end in the same failure message.
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // Numbers are read as double whatever their storage, so integer keys are narrowed
            // later with toInt(). A NULL column also lands in the other branch and is read as 0,
            // which is why the queries filter with IS NOT NULL where a key may be absent.
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
            else
                row.emplace_back(sqlite3_column_double(statement, column));
        }
    }
    // The text pointers SQLite hands out die with the statement. That does no harm here because
    // fromUtf8 has already copied the characters into the row.
    sqlite3_finalize(statement);
    // ADD_FAILURE does not stop anything by itself. The stop comes in readDemoKeys, where at(0) on
    // the empty vector throws std::out_of_range.
    if (row.empty())
        ADD_FAILURE() << "the demo data has no row for: " << sql;
    return row;
}

// Collects the keys in one pass over a private connection. Each query picks a row that the
// matching entry of moduleStatements must later find through the server, so its filter has to stay
// in step with that entry: same company 1, same month, same form.
DemoKeys readDemoKeys(const QString& path)
{
    sqlite3* database = nullptr;
    // Read-only, so looking up keys cannot change the data under test, and a wrong path does not
    // create an empty database file.
    sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    DemoKeys keys;
    // Two periods overlap when each starts no later than the other ends. An assignment from 15
    // February to 10 March passes, since it starts before the 31st and ends after the 1st; one
    // ending on 28 February does not. The bounds repeat periodStart and periodEnd of
    // moduleStatements, and changing the month in one place requires changing it in the other.
    auto row = firstRow(database, "SELECT COD_EMRE FROM nm_encar WHERE COD_EMPR = 1 AND FEC_INIC <= '2024-03-31 00:00:00' "
                                  "AND FEC_FINA >= '2024-03-01 00:00:00' ORDER BY COD_EMRE");
    keys.replacedInMarch = row.at(0).toDouble();
    // A position without a temporary replacement has no COD_RTEM, so those rows are skipped before
    // the first is taken.
    keys.standIn = firstRow(database, "SELECT COD_RTEM FROM AC_PLANT WHERE COD_EMPR = 1 AND COD_RTEM IS NOT NULL "
                                      "ORDER BY RMT_PLAN").at(0).toDouble();
    // CAM_NOTA tells the two kinds of note apart: filled in, the note belongs to one record; NULL,
    // as in the next query, it belongs to the form as a whole. The author, field and value must
    // come from a single row because the record statements filter on all three together.
    row = firstRow(database, "SELECT USU_NOTA, CAM_NOTA, CON_CAMP FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPsLista' "
                             "AND CAM_NOTA IS NOT NULL ORDER BY RMT_NOTA");
    keys.recordNoteAuthor = row.at(0).toString();
    keys.recordNoteField = row.at(1).toString();
    keys.recordNoteValue = row.at(2).toString();
    // The number is read together with its author, so that both can later be used in one
    // condition.
    row = firstRow(database, "SELECT USU_NOTA, RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPsLista' AND CAM_NOTA IS NULL "
                             "ORDER BY RMT_NOTA");
    keys.formNoteAuthor = row.at(0).toString();
    keys.formNoteNumber = row.at(1).toInt();
    keys.noteWithFiles = firstRow(database, "SELECT RMT_NOTA FROM GN_NFILE WHERE FOR_NOTA = 'FrmPsLista' ORDER BY RMT_NOTA").at(0).toInt();
    // Note and employee are taken from one link row; the first is used to open QryGnConot and the
    // second to check the employee with QryValidar.
    row = firstRow(database, "SELECT RMT_NOTA, COD_EMPL FROM GN_CONOT WHERE FOR_NOTA = 'FrmPsLista' ORDER BY RMT_NOTA");
    keys.linkedNote = row.at(0).toInt();
    keys.linkedEmployee = row.at(1).toDouble();
    // SQLite refuses to close a connection that still has open statements; firstRow has finalized
    // each of its own by now.
    sqlite3_close(database);
    return keys;
}

// Expected of DtsPLisPlanta both when it is opened empty and when it lists rows, so the columns
// may not depend on data being present. COD_NIVE is a 16-bit integer here, whereas QryNivCargo
// expects a string of 2 under the same name, from the table ac_nivel.
const std::vector<std::string> staffFields = {
    "IND_ACTI string 1", "COD_EMPR integer 16", "RMT_PLAN integer 32", "COD_EMPL float", "NOM_EMPL string 25",
    "APE_EMPL string 40", "COD_CARG string 6", "NOM_CARG string 40", "COD_ESCA string 5", "TIP_CARG string 3",
    "COD_NCAR string 2", "COD_CCOS integer 16", "NOM_CCOS string 90", "RMT_NIVE integer 32", "COD_NIVE integer 16",
    "NOM_NIVE string 90", "FUN_CARG memo", "OBS_ERVA string 120", "COD_RTEM float", "SEX_EMPL string 1",
    "FEC_INGR date-time"};

// Shared by the empty and the full opening of DtsPLisContr. A column changed here therefore
// changes what both entries demand.
const std::vector<std::string> contractFields = {
    "COD_EMPR integer 16", "COD_EMPL float", "NRO_CONT string 12", "NOM_EMPL string 25", "APE_EMPL string 40",
    "TIP_CONT string 1", "COD_CARG string 6", "NOM_CARG string 40", "COD_ESCA string 5", "COD_CCOS integer 16",
    "NOM_CCOS string 90", "COD_MDEJ string 5", "FEC_CONT date-time", "FEC_INGR date-time", "FEC_VENC date-time",
    "RMT_NIVE integer 32", "COD_NIVE integer 16", "NOM_NIVE string 90", "RMT_PLAN integer 32", "SUE_BASI float",
    "IND_SIND string 1", "OBS_ERVA string 120", "IND_ACTI string 1"};

// Shared by both openings of DtsPLisEncar. COD_EMPL and COD_EMRE are separate columns, as are
// SUE_BASI and SUE_BASR, so a swap within either pair fails on the name even though the types
// agree.
const std::vector<std::string> assignmentFields = {
    "COD_EMPR integer 16", "TIP_ENCA string 1", "RMT_PLAN integer 32", "COD_EMPL float", "NOM_EMPL string 25",
    "APE_EMPL string 40", "TIP_CONT string 1", "COD_CARG string 6", "NOM_CARG string 40", "COD_ESCA string 5",
    "COD_EMRE float", "COD_CARR string 6", "RMT_PLAR integer 32", "FEC_INIC date-time", "FEC_FINA date-time",
    "IND_ESTA string 1", "SUE_BASI float", "SUE_BASR float", "RMT_NIVE integer 32", "COD_NIVE integer 16",
    "NOM_NIVE string 90", "IND_ACTI string 1"};

// Follows the column list of noteColumns one for one, in the same order. Adding, removing or
// moving a column in either needs the same change in the other.
const std::vector<std::string> noteFields = {
    "FOR_NOTA string 20", "RMT_NOTA integer 32", "CAM_NOTA string 8", "CON_CAMP string 255", "ALE_NOTA string 1",
    "TIP_ALER string 1", "FEC_ALER date-time", "CUM_ALER string 1", "TEM_NOTA string 50", "PRI_ALER string 1",
    "COR_ALER string 1", "USU_NOTA string 8", "USU_ALTE string 8", "FEC_NOTA date-time", "DES_NOT1 string 50",
    "DES_NOT2 string 50", "DES_NOT3 string 50", "DES_NOT4 string 50", "DES_NOT5 string 50", "MOS_NOTA string 1",
    "LIT_NOTA memo", "ACT_USUA string 8", "ACT_HORA date-time", "ACT_ESTA string 1"};

// Ends in "WHERE " so that an entry completes it by appending a condition. Naming the columns
// fixes their order, which a SELECT * would leave to the table.
const QString noteColumns = QStringLiteral(
    "SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, PRI_ALER, COR_ALER, "
    "USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, "
    "ACT_HORA, ACT_ESTA FROM GN_NOTAS WHERE ");

// The counter of a document in the period, as the sequence numbers read it (they take a
// number through the server's own statement, which sends no text).
const QString counterOfDocument = QStringLiteral(
    " select c.num_cons, 0 as max_cons from gn_conse c, gn_docum d"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and upper(c.per_cons) = \"P\""
    " union "
    " select p.num_cons, p.max_cons from gn_conse c, gn_docum d, gn_perco p"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and c.cod_cons = p.cod_cons and"
    "         upper(c.per_cons) = \"A\" and p.ano_peri = :ano_peri and p.mes_peri = 0"
    " union "
    " select p.num_cons, p.max_cons from gn_conse c, gn_docum d, gn_perco p"
    "  where  d.con_line = \"S\" and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr and"
    "         d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and c.cod_cons = p.cod_cons and"
    "         upper(c.per_cons) = \"M\" and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri ");

// Builds the table afresh from the demo keys. Opening a dataset empty is written as a separate
// entry with a condition such as 1=0, which can match no row but must still bring back the
// columns.
std::vector<Statement> moduleStatements(const DemoKeys& keys)
{
    // Shared by the entries whose SQL names the marker PSMCOD_EMPR. Others spell the company
    // parameter differently, for example PSM_COD_EMPR or PCOD_EMPR, and build their own, since the
    // name must match the text.
    const Param company = smallInt("PSMCOD_EMPR", 1);
    const Param periodStart = date("PFEC_INIC", 2024, 3, 1);
    const Param periodEnd = date("PFEC_FINA", 2024, 3, 31);
    // Gives the same period, March 2024, for whichever document is asked. Which branch of the
    // union answers depends on per_cons: "P" ignores the period and reports 0 as max_cons, "A"
    // looks for the year with mes_peri = 0, and "M" looks for year 2024 with mes_peri = 3.
    const auto counter = [](int document) {
        return std::vector<Param>{smallInt("COD_EMPR", 1), smallInt("COD_DOCU", document), smallInt("ANO_PERI", 2024),
                                  smallInt("MES_PERI", 3)};
    };
    // Two alternatives joined by OR: the notes of the given author on this field and value, or
    // notes of anyone there whose TIP_ALER equals the parameter, sent as "G". The columns are
    // wrapped in UPPER, so the values must be sent in upper case.
    const QString notesOfRecord = QStringLiteral(
        "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA "
        "AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE "
        ":PST_FOR_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP)");
    // The form's notes have no field, and a LIKE against NULL is never true, so they need IS NULL.
    // That is why the field and value parameters are absent from the entry that uses this
    // condition.
    const QString notesOfForm = QStringLiteral(
        "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND CAM_NOTA IS NULL) OR "
        "(UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(CAM_NOTA) IS NULL)");
    // The counting twin of notesOfRecord. 'G' is written into the text here instead of being a
    // parameter, so its entry sends four parameters where the listing sends five.
    const QString countOfRecord = QStringLiteral(
        "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA) "
        "AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND "
        "UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)");
    // The counting twin of notesOfForm, again with 'G' in the text, which leaves only the form and
    // the author to send.
    const QString countOfForm = QStringLiteral(
        "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND CAM_NOTA IS NULL) OR "
        "(TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND CAM_NOTA IS NULL)");
    // For the conditions that wrap FOR_NOTA in UPPER. The entries for the next note number and for
    // GN_CONOT compare the bare column, so they send "FrmPsLista" as it is stored.
    const QString formKey = QStringLiteral("FRMPSLISTA");

    // An entry gives, in order, dataset, provider, text, parameters, outcome and fields. The {} in
    // place of the text for DtsPBusNomRtem and DtsPBusEmpReem is an empty QString, not a forgotten
    // query.
    return {
        // The process form: user companies, the company row, the main query opened empty,
        // the program's digiflags.
        {"QryGnUempr", "DtsPGnUempr", "select * from gn_uempr where cod_usua  = :P_COD_USUA",
         {text("P_COD_USUA", "DEMO")}, Outcome::Rows, {"COD_USUA string 8", "COD_EMPR integer 16"}},
        {"CdsGnEmpre", "DtsGnEmpre",
         "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR",
         {smallInt("PSM_COD_EMPR", 1)}, Outcome::Rows,
         {"COD_EMPR integer 16", "INI_EMPR string 10", "NOM_EMPR string 80", "BMP_REPO blob", "NIT_EMPR float",
          "PAI_EMPR integer 16"}},
        {"QryLisPlanta opened empty by KSDBQbe1", "DtsPLisPlanta", selectionText(QryLisPlanta, 1, " And  1=0"), {company},
         Outcome::NoRows, staffFields},
        {"CdsTemporal: digiflags of the program", "DtsPTemporal",
         sqlLines({"SELECT COD_VARI FROM GN_DDIGI", "WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"}),
         {text("P_COD_PROG", "KPSLISTA")}, Outcome::Rows, {"COD_VARI string 8"}},

        // Sequence numbers: documents 1 to 3 of company 1 use a permanent, a yearly and a
        // monthly counter; document 4 is not numbered and has none.
        {"CdsTemporal: document numbered on line", "DtsPTemporal",
         " select con_line from gn_docum    where  cod_empr = :cod_empr and         cod_docu = :cod_docu     ",
         {smallInt("COD_EMPR", 1), smallInt("COD_DOCU", 1)}, Outcome::Rows, {"CON_LINE string 1"}},
        {"CdsTemporal: permanent counter", "DtsPTemporal", counterOfDocument, counter(1), Outcome::Rows,
         {"NUM_CONS integer 32", "MAX_CONS integer 32"}},
        {"CdsTemporal: yearly counter", "DtsPTemporal", counterOfDocument, counter(2), Outcome::Rows,
         {"NUM_CONS integer 32", "MAX_CONS integer 32"}},
        {"CdsTemporal: monthly counter", "DtsPTemporal", counterOfDocument, counter(3), Outcome::Rows,
         {"NUM_CONS integer 32", "MAX_CONS integer 32"}},

        // Digiflags dialog.
        {"QryTemporal: company of the digiflags", "DtsPTemporal", "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR",
         {smallInt("CODEMPR", 1)}, Outcome::Rows,
         {"COD_EMPR integer 16", "INI_EMPR string 10", "NOM_EMPR string 80", "NIT_EMPR float", "PAI_EMPR integer 16",
          "BMP_REPO blob"}},
        {"QryGnDigif", "DtsPTemporal",
         QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = "
                        "0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))")
             + " AND (COD_VARI = 'PLAFECCO' " + " OR COD_VARI = 'PLAVACAN' " + " OR COD_VARI = 'CONDIAVE')",
         {smallInt("EMPVARI", 1), smallInt("PAIVARI", 1)}, Outcome::Rows,
         {"COD_VARI string 8", "DES_VARI memo", "VAL_VARI string 20"}},

        // The report data module.
        {"QryLisPlanta", "DtsPLisPlanta", QryLisPlanta, {company}, Outcome::Rows, staffFields},
        {"QryRepGnEmpre", "DtsPRepGnEmpre",
         "SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE (COD_EMPR = :P_COD_EMPR)", {integer("P_COD_EMPR", 1)},
         Outcome::Rows, {"NOM_EMPR string 80", "NIT_EMPR float", "BMP_REPO blob"}},
        {"QryCodEsca", "DtsPCodEsca", "SELECT cod_esca, nom_esca    FROM nm_escar WHERE cod_empr = :PSMCOD_EMPR ",
         {company}, Outcome::Rows, {"COD_ESCA string 5", "NOM_ESCA string 40"}},
        {"QryTipCarg", "DtsPTipCarg", "select tip_carg, nom_tipc from ac_tipca where cod_empr = :PSMCOD_EMPR",
         {company}, Outcome::Rows, {"TIP_CARG string 3", "NOM_TIPC string 50"}},
        {"QryNivCargo", "DtsPNivCargo", "select cod_nive, nom_nive  from ac_nivel  where cod_empr = :PSMCOD_EMPR ",
         {company}, Outcome::Rows, {"COD_NIVE string 2", "NOM_NIVE string 40"}},
        {"QryBusNomRtem", "DtsPBusNomRtem", {}, {company, floating("PFLCOD_EMPL", keys.standIn)}, Outcome::Rows,
         {"COD_EMPL float", "NOM_EMPL string 25", "APE_EMPL string 40"}},
        {"QryBusEmReem", "DtsPBusEmpReem", {},
         {periodStart, periodEnd, company, floating("PFLCOD_EMPL", keys.replacedInMarch)}, Outcome::Rows,
         {"COD_EMRE float", "NOM_EMPL string 25", "APE_EMPL string 40"}},
        {"QryLisContr opened empty by KSDBQbe2", "DtsPLisContr", selectionText(QryLisContr, 1, " and 1 = 0"),
         {periodStart, periodEnd, company}, Outcome::NoRows, contractFields},
        {"QryLisContr", "DtsPLisContr", QryLisContr, {periodStart, periodEnd, company}, Outcome::Rows, contractFields},
        {"QryMotDeja", "DtsPMotDeja", "select cod_mdej, nom_mdej  from nm_mdeja   where cod_empr = :PSMCOD_EMPR  ",
         {company}, Outcome::Rows, {"COD_MDEJ string 5", "NOM_MDEJ string 40"}},
        {"QryLisEncar opened empty by KSDBQbe3", "DtsPLisEncar", selectionText(QryLisEncar, 1, " and 1 = 0"),
         {periodStart, periodEnd, company}, Outcome::NoRows, assignmentFields},
        {"QryLisEncar", "DtsPLisEncar", QryLisEncar, {periodStart, periodEnd, company}, Outcome::Rows, assignmentFields},
        {"QryEmaReem", "DtsPEmaReem",
         " select  enc.COD_EMRE, a.nom_empl, a.ape_empl, enc.cod_carr, c.nom_carg, enc.SUE_BASI, enc.SUE_BASR  from "
         "bi_emple A, nm_contr B, nm_encar enc, bi_cargo C  where  ( A.cod_empr = B.cod_empr AND   A.cod_empl = "
         "B.cod_empl ) AND   ( B.cod_empr = enc.cod_empr AND   B.cod_empl = enc.cod_emre ) AND    ( C.cod_empr = "
         "enc.cod_empr AND    C.cod_carg = enc.cod_carr ) AND  enc.cod_empr = :PCOD_EMPR AND  enc.cod_emre = :PCOD_EMRE ",
         {smallInt("PCOD_EMPR", 1), floating("PCOD_EMRE", keys.replacedInMarch)}, Outcome::Rows,
         {"COD_EMRE float", "NOM_EMPL string 25", "APE_EMPL string 40", "COD_CARR string 6", "NOM_CARG string 40",
          "SUE_BASI float", "SUE_BASR float"}},

        // Notes of the report form.
        {"QryGnNotas: notes of a record", "DtsPGnNotas", noteColumns + notesOfRecord,
         {text("PST_FOR_NOTA", formKey), text("PST_USU_NOTA", keys.recordNoteAuthor.toUpper()),
          text("PST_CAM_NOTA", keys.recordNoteField.toUpper()), text("PST_CON_CAMP", keys.recordNoteValue.toUpper()),
          text("PST_TIP_ALER", "G")},
         Outcome::Rows, noteFields},
        {"QryGnNotas: notes of the form", "DtsPGnNotas", noteColumns + notesOfForm,
         {text("PST_FOR_NOTA", formKey), text("PST_USU_NOTA", keys.formNoteAuthor.toUpper()), text("PST_TIP_ALER", "G")},
         Outcome::Rows, noteFields},
        {"QryExiste: notes of a record", "DtsPExiste", "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE " + countOfRecord,
         {text("P_FOR_NOTA", formKey), text("P_USU_NOTA", keys.recordNoteAuthor.toUpper()),
          text("P_CAM_NOTA", keys.recordNoteField.toUpper()), text("P_CON_CAMP", keys.recordNoteValue.toUpper())},
         Outcome::PositiveNumber, {"EXISTE integer 32"}},
        {"QryExiste: notes of the form", "DtsPExiste", "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE " + countOfForm,
         {text("P_FOR_NOTA", formKey), text("P_USU_NOTA", keys.formNoteAuthor.toUpper())}, Outcome::PositiveNumber,
         {"EXISTE integer 32"}},
        {"QryGnNotas: one note of the user", "DtsPGnNotas",
         noteColumns + "UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND RMT_NOTA = :P_RMT_NOTA",
         {text("P_FOR_NOTA", formKey), text("P_USU_NOTA", keys.formNoteAuthor.toUpper()),
          integer("P_RMT_NOTA", keys.formNoteNumber)},
         Outcome::Rows, noteFields},
        {"QryGnNotas: note by number", "DtsPGnNotas", noteColumns + "UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA",
         {text("FOR_NOTA", formKey), integer("RMT_NOTA", keys.formNoteNumber)}, Outcome::Rows, noteFields},
        {"QryTemporal: next note number", "DtsPTemporal",
         "SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA)",
         {text("P_FOR_NOTA", "FrmPsLista")}, Outcome::PositiveNumber, {"RMT_NOTA integer 32"}},
        {"QryUsuarios", "DtsPGnUsuar", "select cod_usua,nom_usua from gn_usuar", {}, Outcome::Rows,
         {"COD_USUA string 8", "NOM_USUA string 60"}},
        {"QryGnConot", "DtsPGnConot", "SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA",
         {text("FOR_NOTA", "FrmPsLista"), integer("RMT_NOTA", keys.linkedNote)}, Outcome::Rows,
         {"ACT_USUA string 8", "ACT_HORA date-time", "ACT_ESTA string 1", "FOR_NOTA string 20", "RMT_NOTA integer 32",
          "COD_EMPR integer 16", "COD_EMPL float"}},
        {"QryValidar", "DtsPTemporal",
         "select a.cod_empr, a.cod_empl, a.nom_empl, a.ape_empl, ind_acti from bi_emple a, nm_contr b where a.cod_empr = "
         "b.cod_empr and a.cod_empl = b.cod_empl and a.cod_empl = :P_COD_EMPL",
         {floating("P_COD_EMPL", keys.linkedEmployee)}, Outcome::Rows,
         {"COD_EMPR integer 16", "COD_EMPL float", "NOM_EMPL string 25", "APE_EMPL string 40", "IND_ACTI string 1"}},
        {"QryGnNfile", "DtsPGnNfile",
         "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM GN_NFILE WHERE "
         "UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = :PIN_RMT_NOTA",
         {text("PST_FOR_NOTA", formKey), integer("PIN_RMT_NOTA", keys.noteWithFiles)}, Outcome::Rows,
         {"ACT_USUA string 8", "ACT_HORA date-time", "ACT_ESTA string 1", "FOR_NOTA string 20", "RMT_NOTA integer 32",
          "RUT_FILE string 250", "DES_FILE string 255"}},

        // The note's e-mail: the sender's and the recipient's mailbox.
        {"QryTemporal: sender of the note's e-mail", "DtsPTemporal",
         " SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) ",
         {text("P_COD_USUA", "DEMO")}, Outcome::Rows, {"NOM_USUA string 60", "USU_MBOX string 120", "PAS_MBOX string 120"}},
        {"QryTemporal: recipient of the note's e-mail", "DtsPTemporal",
         " select usu_mbox  from gn_usuar  where (cod_usua = :P_COD_USUA) ", {text("P_COD_USUA", "MGOMEZ")}, Outcome::Rows,
         {"USU_MBOX string 120"}},
    };
}

// Server, keys and connection are created once and shared by the tests of the suite, so a change
// one test made to the data or to the server's state would be visible to the next.
class ProviderStatements : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the server supplies the database path, the keys are read from that
        // file and closed again, and only then is the connection made.
        server_ = new test_support::DemoServer();
        keys_ = new DemoKeys(readDemoKeys(server_->databasePath()));
        // release() hands over ownership, so TearDownTestSuite has to delete the connection.
        connection_ = server_->connect().release();
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of creation, so the connection goes while its server still
        // exists.
        delete connection_;
        delete keys_;
        delete server_;
    }

    // Static because the suite-level set-up has no fixture object to store into, and pointers
    // because the objects must be built in SetUpTestSuite rather than at program start.
    static inline test_support::DemoServer* server_ = nullptr;
    static inline DemoKeys* keys_ = nullptr;
    static inline SDCOMConnection* connection_ = nullptr;
};

TEST_F(ProviderStatements, EveryStatementRunsAsSentAndAnswersTheFieldsOfItsDataset)
{
    // The same server handle is kept for the whole test, so the company assigned below and the
    // statements that follow go through one session.
    const auto server = connection_->appServer();
    // The process form tells the server its company before it opens anything.
    std::vector<Variant> company{Variant(VariantArray::of({Variant(static_cast<qint32>(1))}))};
    server->invoke(QStringLiteral("AsignaEmpresa"), company);

    for (const Statement& statement : moduleStatements(*keys_)) {
        // All entries share the same assertion lines, so without the trace a failure would not say
        // which statement it belongs to.
        SCOPED_TRACE(statement.dataset);
        // Made anew for each entry so that no parameter of the previous statement is carried over.
        ProviderRequest request;
        request.commandText = statement.commandText;
        request.params = statement.params;
        // Caught inside the loop, so a refused statement is reported and the remaining ones still
        // run. Exceptions of other types are not handled here.
        try {
            const DataPacket packet = server->getRecords(statement.provider, request);
            std::vector<std::string> fields;
            for (const platform::FieldDescriptor& field : packet.fields)
                fields.push_back(describe(field));
            // Checked before the rows and for every outcome, which is the whole point of the
            // entries opened empty. EXPECT lets the row check run even when the fields differ.
            EXPECT_EQ(fields, statement.fields);
            switch (statement.outcome) {
            case Outcome::Rows:
                EXPECT_GT(packet.rowCount(), 0U) << "the demo data gives this statement no row";
                break;
            case Outcome::NoRows:
                EXPECT_EQ(packet.rowCount(), 0U);
                break;
            case Outcome::PositiveNumber:
                // Fatal because the next line reads cell (0, 0), which needs a row to exist.
                // ASSERT returns from the test body, so a failure here also ends the loop.
                ASSERT_EQ(packet.rowCount(), 1U);
                EXPECT_GT(packet.cell(0, 0).toDouble(), 0.0);
                break;
            }
        } catch (const platform::Exception& error) {
            ADD_FAILURE() << "refused: " << error.message().toStdString();
        }
    }
}

// The table above checks only that this provider gives rows of the right shape; this test checks
// that the row is the right one.
TEST_F(ProviderStatements, TheTemporaryReplacementsNameComesFromThatEmployeesOwnRow)
{
    ProviderRequest request;
    request.params = {smallInt("PSMCOD_EMPR", 1), floating("PFLCOD_EMPL", keys_->standIn)};
    // No command text is set, since DtsPBusNomRtem holds its own query and needs just the two
    // parameters.
    const DataPacket rows = connection_->appServer()->getRecords(QStringLiteral("DtsPBusNomRtem"), request);
    // Exactly one row: a second would mean that the name could come from someone else.
    ASSERT_EQ(rows.rowCount(), 1U);
    // The key was read from AC_PLANT.COD_RTEM and the answer is the employee's own COD_EMPL, so
    // equality shows that the lookup followed the code. Both are doubles compared without
    // tolerance, as codes must match exactly.
    EXPECT_EQ(rows.cell(0, 0).toDouble(), keys_->standIn);
}

} // namespace
