#include "support/server/DemoDatabase.h"

#include "auth/Credential.h"
#include "platform/errors/errors.h"
#include "schema/DemoData.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <map>

namespace {

using test_support::DatabaseFile;

// ----------------------------------------------------------------------------------------
// The module's statements, as it sends them, run on a generated demo database.

const char* const staffEstablishment =
    "SELECT B.IND_ACTI, P.COD_EMPR, P.RMT_PLAN, P.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, P.COD_CARG, C.NOM_CARG, P.COD_ESCA, P.TIP_CARG, C.COD_NIVE AS COD_NCAR,\r\n"
    "       P.COD_CCOS, D.NOM_CCOS, P.RMT_NIVE, E.COD_NIVE, F.NOM_NIVE, P.FUN_CARG, P.OBS_ERVA, P.COD_RTEM, A.SEX_EMPL, B.FEC_INGR\r\n"
    "  FROM BI_EMPLE A, NM_CONTR B, AC_PLANT P, BI_CARGO C , GN_CCOST D, GN_ANIVE E, GN_NIVEL F\r\n"
    "  WHERE (A.COD_EMPR = P.COD_EMPR) AND\r\n"
    "        (A.COD_EMPL = P.COD_EMPL) AND\r\n"
    "        (P.COD_EMPR = B.COD_EMPR) AND\r\n"
    "        (P.COD_EMPL = B.COD_EMPL) AND\r\n"
    "        (P.RMT_PLAN = B.RMT_PLAN) AND\r\n"
    "        (C.COD_EMPR = P.COD_EMPR) AND\r\n"
    "        (C.COD_CARG = P.COD_CARG) AND\r\n"
    "        (P.COD_EMPR = D.COD_EMPR) AND\r\n"
    "        (P.COD_CCOS = D.COD_CCOS) AND\r\n"
    "        (P.COD_EMPR = E.COD_EMPR) AND\r\n"
    "        (P.COD_ARBO = E.COD_ARBO) AND\r\n"
    "        (P.IDE_ARBO = E.IDE_ARBO) AND\r\n"
    "        (P.RMT_NIVE = E.RMT_ANIV) AND\r\n"
    "        (E.COD_EMPR = F.COD_EMPR) AND\r\n"
    "        (E.COD_ARBO = F.COD_ARBO) AND\r\n"
    "        (E.IDE_ARBO = F.IDE_ARBO) AND\r\n"
    "        (E.COD_NIVE = F.COD_NIVE) AND\r\n"
    "        (E.NUM_NIVE = F.NUM_NIVE) AND\r\n"
    "        (E.IDE_NIVE = F.IDE_NIVE) AND\r\n"
    "        (P.COD_EMPR= :PSMCOD_EMPR)\r\n";

const char* const contracts =
    "Select B.cod_empr, B.cod_empl, B.nro_cont, a.nom_empl, a.ape_empl, \r\n"
    "B.tip_cont, B.cod_carg, c.nom_carg, B.cod_esca, B.cod_ccos, D.nom_ccos, \r\n"
    "B.cod_mdej, B.fec_cont, B.fec_ingr, B.fec_venc, B.rmt_nive, E.cod_nive,\r\n"
    " F.nom_nive, B.RMT_PLAN, B.sue_basi, B.ind_sind, p.obs_erva, B.ind_acti \r\n"
    "From bi_emple A, nm_contr B, ac_plant P, bi_cargo C , gn_ccost D ,\r\n"
    " gn_anive E, gn_nivel F Where (A.cod_empr = P.cod_empr) \r\n"
    "AND (A.cod_empl = P.cod_empl) AND (P.COD_EMPR = B.COD_EMPR) \r\n"
    "AND (P.COD_EMPL = B.COD_EMPL) AND (P.RMT_PLAN = B.RMT_PLAN) \r\n"
    "AND (B.cod_empr = C.cod_empr) AND (B.cod_carg = C.cod_carg) \r\n"
    "AND (B.cod_empr = D.cod_empr) AND (B.cod_ccos = D.cod_ccos) \r\n"
    "AND (B.cod_empr = E.cod_empr) AND (B.cod_arbo = E.cod_arbo)\r\n"
    "AND (B.ide_arbo = E.ide_arbo)  AND (B.rmt_nive = E.rmt_aniv) \r\n"
    "AND (E.cod_empr = F.cod_empr) AND (E.cod_arbo = F.cod_arbo) \r\n"
    "AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = F.cod_nive) \r\n"
    "AND (E.num_nive = F.num_nive) AND (E.IDE_NIVE = F.IDE_NIVE) \r\n"
    "AND (((B.fec_ingr >= :PFEC_INIC) \r\n"
    "AND (B.fec_ingr <= :PFEC_FINA)) OR ((B.fec_venc >= :PFEC_INIC) \r\n"
    "AND (B.fec_venc <= :PFEC_FINA)) OR ((B.fec_ingr <= :PFEC_INIC) \r\n"
    "AND (B.fec_venc >= :PFEC_FINA))) AND (B.cod_empr= :PSMCOD_EMPR)\r\n";

const char* const actingAssignments =
    "Select B.cod_empr, enc.TIP_ENCA, enc.rmt_plan,  B.cod_empl, a.nom_empl, \r\n"
    "a.ape_empl, B.tip_cont, B.cod_carg, c.nom_carg, enc.cod_esca, enc.COD_EMRE, \r\n"
    "enc.COD_CARR, enc.RMT_PLAR, enc.fec_inic, enc.FEC_FINA, enc.IND_ESTA,\r\n"
    " b.sue_basi, enc.SUE_BASR, B.rmt_nive, E.cod_nive, F.nom_nive,\r\n"
    " B.ind_acti \r\n"
    "From bi_emple A, nm_contr B, nm_encar enc, bi_cargo C , gn_ccost D , gn_anive E, gn_nivel F Where (A.cod_empr = "
    "B.cod_empr) AND (A.cod_empl = B.cod_empl ) AND (B.cod_empr = enc.cod_empr) AND (B.cod_empl = enc.cod_empl )  AND "
    "(B.nro_cont = enc.nro_cont )  AND (C.cod_empr = enc.cod_empr) AND (C.cod_carg = enc.cod_carg ) AND (B.cod_empr = "
    "D.cod_empr) AND (B.cod_ccos = D.cod_ccos) AND (B.cod_empr = E.cod_empr) AND (B.cod_arbo = E.cod_arbo) AND "
    "(B.ide_arbo = E.ide_arbo) AND (B.rmt_nive = E.rmt_aniv ) AND (E.cod_empr = F.cod_empr) AND (E.cod_arbo = "
    "F.cod_arbo) AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = F.cod_nive) AND (E.num_nive = F.num_nive) AND "
    "(E.IDE_NIVE = F.IDE_NIVE ) AND (((enc.fec_inic >= :PFEC_INIC) AND (enc.fec_inic <= :PFEC_FINA)) OR ((enc.fec_fina "
    ">= :PFEC_INIC) AND (enc.fec_fina <= :PFEC_FINA)) OR ((enc.fec_inic <= :PFEC_INIC) AND (enc.fec_fina >= "
    ":PFEC_FINA))) AND (enc.cod_empr = :PSMCOD_EMPR)   \r\n";

const char* const replacedEmployee =
    " select  enc.COD_EMRE, a.nom_empl, a.ape_empl, enc.cod_carr, c.nom_carg, enc.SUE_BASI, enc.SUE_BASR  from bi_emple "
    "A, nm_contr B, nm_encar enc, bi_cargo C  where  ( A.cod_empr = B.cod_empr AND   A.cod_empl = B.cod_empl ) AND   ( "
    "B.cod_empr = enc.cod_empr AND   B.cod_empl = enc.cod_emre ) AND    ( C.cod_empr = enc.cod_empr AND    C.cod_carg = "
    "enc.cod_carr ) AND  enc.cod_empr = :PCOD_EMPR AND  enc.cod_emre = :PCOD_EMRE ";

struct ModuleQuery {
    const char* name;
    QString sql;
    // Expected result columns, written as the field tables of the reports give them.
    std::vector<std::pair<const char*, const char*>> fields;
};

const std::vector<ModuleQuery>& moduleQueries()
{
    static const std::vector<ModuleQuery> queries = {
        {"staff establishment", QString::fromUtf8(staffEstablishment),
         {{"IND_ACTI", "string 1"}, {"COD_EMPR", "integer 16"}, {"RMT_PLAN", "integer 32"}, {"COD_EMPL", "float"},
          {"NOM_EMPL", "string 25"}, {"APE_EMPL", "string 40"}, {"COD_CARG", "string 6"}, {"NOM_CARG", "string 40"},
          {"COD_ESCA", "string 5"}, {"TIP_CARG", "string 3"}, {"COD_NCAR", "string 2"}, {"COD_CCOS", "integer 16"},
          {"NOM_CCOS", "string 90"}, {"RMT_NIVE", "integer 32"}, {"COD_NIVE", "integer 16"}, {"NOM_NIVE", "string 90"},
          {"FUN_CARG", "memo"}, {"OBS_ERVA", "string 120"}, {"COD_RTEM", "float"}, {"SEX_EMPL", "string 1"},
          {"FEC_INGR", "date-time"}}},
        {"contracts", QString::fromUtf8(contracts),
         {{"cod_empr", "integer 16"}, {"cod_empl", "float"}, {"nro_cont", "string 12"}, {"nom_empl", "string 25"},
          {"ape_empl", "string 40"}, {"tip_cont", "string 1"}, {"cod_carg", "string 6"}, {"nom_carg", "string 40"},
          {"cod_esca", "string 5"}, {"cod_ccos", "integer 16"}, {"nom_ccos", "string 90"}, {"cod_mdej", "string 5"},
          {"fec_cont", "date-time"}, {"fec_ingr", "date-time"}, {"fec_venc", "date-time"}, {"rmt_nive", "integer 32"},
          {"cod_nive", "integer 16"}, {"nom_nive", "string 90"}, {"RMT_PLAN", "integer 32"}, {"sue_basi", "float"},
          {"ind_sind", "string 1"}, {"obs_erva", "string 120"}, {"ind_acti", "string 1"}}},
        {"acting assignments", QString::fromUtf8(actingAssignments),
         {{"cod_empr", "integer 16"}, {"TIP_ENCA", "string 1"}, {"rmt_plan", "integer 32"}, {"cod_empl", "float"},
          {"nom_empl", "string 25"}, {"ape_empl", "string 40"}, {"tip_cont", "string 1"}, {"cod_carg", "string 6"},
          {"nom_carg", "string 40"}, {"cod_esca", "string 5"}, {"COD_EMRE", "float"}, {"COD_CARR", "string 6"},
          {"RMT_PLAR", "integer 32"}, {"fec_inic", "date-time"}, {"FEC_FINA", "date-time"}, {"IND_ESTA", "string 1"},
          {"sue_basi", "float"}, {"SUE_BASR", "float"}, {"rmt_nive", "integer 32"}, {"cod_nive", "integer 16"},
          {"nom_nive", "string 90"}, {"ind_acti", "string 1"}}},
        {"replaced employee", QString::fromUtf8(replacedEmployee),
         {{"COD_EMRE", "float"}, {"nom_empl", "string 25"}, {"ape_empl", "string 40"}, {"cod_carr", "string 6"},
          {"nom_carg", "string 40"}, {"SUE_BASI", "float"}, {"SUE_BASR", "float"}}},
        {"company header", QStringLiteral("SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE (COD_EMPR = :P_COD_EMPR)"),
         {{"NOM_EMPR", "string 80"}, {"NIT_EMPR", "float"}, {"BMP_REPO", "blob"}}},
        {"company row", QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"),
         {{"COD_EMPR", "integer 16"}, {"INI_EMPR", "string 10"}, {"NOM_EMPR", "string 80"}, {"NIT_EMPR", "float"},
          {"PAI_EMPR", "integer 16"}, {"BMP_REPO", "blob"}}},
        {"position states", QStringLiteral("SELECT cod_esca, nom_esca    FROM nm_escar WHERE cod_empr = :PSMCOD_EMPR "),
         {{"cod_esca", "string 5"}, {"nom_esca", "string 40"}}},
        {"position types", QStringLiteral("select tip_carg, nom_tipc from ac_tipca where cod_empr = :PSMCOD_EMPR"),
         {{"tip_carg", "string 3"}, {"nom_tipc", "string 50"}}},
        {"position levels", QStringLiteral("select cod_nive, nom_nive  from ac_nivel  where cod_empr = :PSMCOD_EMPR "),
         {{"cod_nive", "string 2"}, {"nom_nive", "string 40"}}},
        {"leaving reasons", QStringLiteral("select cod_mdej, nom_mdej  from nm_mdeja   where cod_empr = :PSMCOD_EMPR  "),
         {{"cod_mdej", "string 5"}, {"nom_mdej", "string 40"}}},
        {"digiflags of the program",
         QStringLiteral("SELECT COD_VARI FROM GN_DDIGI\r\nWHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG\r\n"),
         {{"COD_VARI", "string 8"}}},
        {"digiflag values",
         QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = "
                        "0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0)) AND (COD_VARI = 'PLAVACAN'  OR COD_VARI "
                        "= 'CONDIAVE' )"),
         {{"COD_VARI", "string 8"}, {"DES_VARI", "memo"}, {"VAL_VARI", "string 20"}}},
        {"user companies", QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA"),
         {{"COD_USUA", "string 8"}, {"COD_EMPR", "integer 16"}}},
        {"users", QStringLiteral("select cod_usua,nom_usua from gn_usuar"), {{"cod_usua", "string 8"}, {"nom_usua", "string 60"}}},
        {"sender mailbox",
         QStringLiteral(" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) "),
         {{"NOM_USUA", "string 60"}, {"USU_MBOX", "string 120"}, {"PAS_MBOX", "string 120"}}},
        {"notes of a form",
         QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, "
                        "PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, "
                        "MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE "
                        ":PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = "
                        ":PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(CAM_NOTA) IS NULL)"),
         {{"FOR_NOTA", "string 20"}, {"RMT_NOTA", "integer 32"}, {"CAM_NOTA", "string 8"}, {"CON_CAMP", "string 255"},
          {"ALE_NOTA", "string 1"}, {"TIP_ALER", "string 1"}, {"FEC_ALER", "date-time"}, {"CUM_ALER", "string 1"},
          {"TEM_NOTA", "string 50"}, {"PRI_ALER", "string 1"}, {"COR_ALER", "string 1"}, {"USU_NOTA", "string 8"},
          {"USU_ALTE", "string 8"}, {"FEC_NOTA", "date-time"}, {"DES_NOT1", "string 50"}, {"DES_NOT2", "string 50"},
          {"DES_NOT3", "string 50"}, {"DES_NOT4", "string 50"}, {"DES_NOT5", "string 50"}, {"MOS_NOTA", "string 1"},
          {"LIT_NOTA", "memo"}, {"ACT_USUA", "string 8"}, {"ACT_HORA", "date-time"}, {"ACT_ESTA", "string 1"}}},
        {"note attachments",
         QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM GN_NFILE WHERE "
                        "UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = :PIN_RMT_NOTA"),
         {{"ACT_USUA", "string 8"}, {"ACT_HORA", "date-time"}, {"ACT_ESTA", "string 1"}, {"FOR_NOTA", "string 20"},
          {"RMT_NOTA", "integer 32"}, {"RUT_FILE", "string 250"}, {"DES_FILE", "string 255"}}},
        {"note employees", QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA"),
         {{"ACT_USUA", "string 8"}, {"ACT_HORA", "date-time"}, {"ACT_ESTA", "string 1"}, {"FOR_NOTA", "string 20"},
          {"RMT_NOTA", "integer 32"}, {"COD_EMPR", "integer 16"}, {"COD_EMPL", "float"}}},
        {"linked employee names",
         QStringLiteral("select a.cod_empr, a.cod_empl, a.nom_empl, a.ape_empl, ind_acti from bi_emple a, nm_contr b where "
                        "a.cod_empr = b.cod_empr and a.cod_empl = b.cod_empl and a.cod_empl = :P_COD_EMPL"),
         {{"cod_empr", "integer 16"}, {"cod_empl", "float"}, {"nom_empl", "string 25"}, {"ape_empl", "string 40"},
          {"ind_acti", "string 1"}}},
        {"document numbering", QStringLiteral(" select con_line from gn_docum    where  cod_empr = :cod_empr and         cod_docu = :cod_docu     "),
         {{"con_line", "string 1"}}},
        // The counter statements, with the dialect's double-quoted constants and outer
        // joins written the way SQLite reads them.
        {"counters",
         QStringLiteral("select c.num_cons, 0 as max_cons from gn_conse c, gn_docum d where d.con_line = 'S' and d.cod_empr = "
                        ":cod_empr and c.cod_empr = :cod_empr and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and "
                        "c.per_cons = 'P' union select p.num_cons, p.max_cons from gn_conse c, gn_docum d, gn_perco p where "
                        "d.con_line = 'S' and d.cod_empr = :cod_empr and c.cod_empr = :cod_empr and p.cod_empr = :cod_empr "
                        "and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and c.cod_cons = p.cod_cons and c.per_cons "
                        "= 'M' and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri"),
         {{"num_cons", "integer 32"}, {"max_cons", "untyped"}}},
        {"counter kind",
         QStringLiteral(" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d left join gn_conse c on d.cod_empr = "
                        "c.cod_empr and d.cod_cons = c.cod_cons where d.cod_empr = 1 and d.cod_docu = 3"),
         {{"con_line", "string 1"}, {"cod_cons", "integer 16"}, {"per_cons", "string 1"}}},
    };
    return queries;
}

// The field type a client sees for a declared column type.
std::string fieldType(const char* declared)
{
    if (!declared)
        return "untyped";
    const QString type = QString::fromLatin1(declared).toUpper();
    static const QRegularExpression text(QStringLiteral("^(VAR)?CHAR\\((\\d+)\\)$"));
    if (const auto match = text.match(type); match.hasMatch())
        return "string " + match.captured(2).toStdString();
    static const std::map<QString, std::string> others = {
        {QStringLiteral("SMALLINT"), "integer 16"}, {QStringLiteral("INTEGER"), "integer 32"},
        {QStringLiteral("FLOAT"), "float"},         {QStringLiteral("DATETIME"), "date-time"},
        {QStringLiteral("TEXT"), "memo"},           {QStringLiteral("BLOB"), "blob"},
        {QStringLiteral("DATE"), "date"},
    };
    const auto found = others.find(type);
    return found == others.end() ? "unknown " + type.toStdString() : found->second;
}

class DemoDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database_ = new DatabaseFile();
        options_ = new server::schema::DemoDataOptions(test_support::demoOptions());
        summary_ = new server::schema::DemoDataSummary(server::schema::generateDemoData(database_->handle(), *options_));
    }
    static void TearDownTestSuite()
    {
        delete summary_;
        delete options_;
        delete database_;
    }

    // Runs a statement with its named parameters bound from the map (names without the
    // colon, upper case); returns the rows and, through `declared`, the result types.
    static std::vector<std::vector<QVariant>> run(const QString& sql, const QMap<QString, QVariant>& parameters,
                                                  std::vector<std::pair<std::string, std::string>>* declared = nullptr)
    {
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(database_->handle(), utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(database_->handle());
            return {};
        }
        for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index) {
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(statement, index)).mid(1).toUpper();
            const QVariant value = parameters.value(name);
            EXPECT_TRUE(value.isValid()) << "no value for :" << name.toStdString();
            if (value.typeId() == QMetaType::QString)
                sqlite3_bind_text(statement, index, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else if (value.typeId() == QMetaType::Double)
                sqlite3_bind_double(statement, index, value.toDouble());
            else
                sqlite3_bind_int64(statement, index, value.toLongLong());
        }
        if (declared) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                // Field names are matched without regard to case, as SQLite names a plain column
                // sometimes as written and sometimes as declared.
                declared->emplace_back(QString::fromUtf8(sqlite3_column_name(statement, column)).toUpper().toStdString(),
                                       fieldType(sqlite3_column_decltype(statement, column)));
        }
        std::vector<std::vector<QVariant>> rows;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL: row.emplace_back(); break;
                case SQLITE_INTEGER: row.emplace_back(static_cast<qint64>(sqlite3_column_int64(statement, column))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, column)); break;
                default:
                    row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
                }
            }
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(result, SQLITE_DONE) << sqlite3_errmsg(database_->handle());
        sqlite3_finalize(statement);
        return rows;
    }

    static QMap<QString, QVariant> marchOfDemoCompany()
    {
        return {
            {QStringLiteral("PSMCOD_EMPR"), 1},
            {QStringLiteral("P_COD_EMPR"), 1},
            {QStringLiteral("PCOD_EMPR"), 1},
            {QStringLiteral("CODEMPR"), 1},
            {QStringLiteral("COD_EMPR"), 1},
            {QStringLiteral("COD_DOCU"), 3},
            {QStringLiteral("ANO_PERI"), 2024},
            {QStringLiteral("MES_PERI"), 3},
            {QStringLiteral("EMPVARI"), 1},
            {QStringLiteral("PAIVARI"), 1},
            {QStringLiteral("PFEC_INIC"), QStringLiteral("2024-03-01 00:00:00")},
            {QStringLiteral("PFEC_FINA"), QStringLiteral("2024-03-31 00:00:00")},
            {QStringLiteral("P_COD_PROG"), QStringLiteral("KPSLISTA")},
            {QStringLiteral("P_COD_USUA"), QStringLiteral("MGOMEZ")},
            {QStringLiteral("PST_FOR_NOTA"), QStringLiteral("FRMPSLISTA")},
            {QStringLiteral("PST_USU_NOTA"), QStringLiteral("DEMO")},
            {QStringLiteral("PST_TIP_ALER"), QStringLiteral("G")},
            {QStringLiteral("FOR_NOTA"), QStringLiteral("FrmPsLista")},
        };
    }

    static inline DatabaseFile* database_ = nullptr;
    static inline server::schema::DemoDataOptions* options_ = nullptr;
    static inline server::schema::DemoDataSummary* summary_ = nullptr;
};

TEST_F(DemoDatabase, ModuleStatementsFindTheirColumnsWithTheFieldTypesOfTheReports)
{
    QMap<QString, QVariant> parameters = marchOfDemoCompany();
    // Keys that only the data can give: a replaced employee, a note with attachments and
    // one linked to an employee.
    parameters.insert(QStringLiteral("PCOD_EMRE"), database_->scalar(QStringLiteral("SELECT COD_EMRE FROM nm_encar WHERE COD_EMPR = 1")));
    parameters.insert(QStringLiteral("PIN_RMT_NOTA"), database_->scalar(QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE WHERE FOR_NOTA = 'FrmPsLista'")));
    parameters.insert(QStringLiteral("RMT_NOTA"), database_->scalar(QStringLiteral("SELECT RMT_NOTA FROM GN_CONOT")));
    parameters.insert(QStringLiteral("P_COD_EMPL"), database_->scalar(QStringLiteral("SELECT COD_EMPL FROM GN_CONOT")));

    for (const ModuleQuery& query : moduleQueries()) {
        SCOPED_TRACE(query.name);
        std::vector<std::pair<std::string, std::string>> declared;
        const auto rows = run(query.sql, parameters, &declared);
        EXPECT_FALSE(rows.empty()) << "the demo data gives this statement no row";
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& [name, type] : query.fields)
            expected.emplace_back(QString::fromLatin1(name).toUpper().toStdString(), type);
        EXPECT_EQ(declared, expected);
    }
}

TEST_F(DemoDatabase, StaffEstablishmentListsEveryOccupiedPositionOnce)
{
    // Every occupied position must join to its holder's contract, title, cost centre and
    // organisation node; a broken key in the generator drops rows silently.
    for (int company = 1; company <= 4; ++company) {
        SCOPED_TRACE(company);
        QMap<QString, QVariant> parameters = marchOfDemoCompany();
        parameters[QStringLiteral("PSMCOD_EMPR")] = company;
        const auto rows = run(QString::fromUtf8(staffEstablishment), parameters);
        const qint64 occupied = database_->scalar(
            QStringLiteral("SELECT COUNT(*) FROM AC_PLANT WHERE COD_EMPL IS NOT NULL AND COD_EMPR = %1").arg(company)).toLongLong();
        EXPECT_EQ(static_cast<qint64>(rows.size()), occupied);
        QSet<qint64> positions;
        for (const auto& row : rows)
            positions.insert(row[2].toLongLong());
        EXPECT_EQ(static_cast<qint64>(positions.size()), occupied) << "a position is listed twice";
    }
}

TEST_F(DemoDatabase, ContractsAndAssignmentsTouchTheReferenceMonthInEveryWay)
{
    const QString first = QStringLiteral("2024-03-01 00:00:00");
    const QString last = QStringLiteral("2024-03-31 00:00:00");
    auto kinds = [&](const QString& sql, int startColumn, int endColumn) {
        QSet<QString> seen;
        for (const auto& row : run(sql, marchOfDemoCompany())) {
            const QString starts = row[static_cast<size_t>(startColumn)].toString();
            const QVariant ends = row[static_cast<size_t>(endColumn)];
            if (starts >= first && starts <= last)
                seen.insert(QStringLiteral("starts within"));
            if (!ends.isNull() && ends.toString() >= first && ends.toString() <= last)
                seen.insert(QStringLiteral("ends within"));
            if (starts < first && !ends.isNull() && ends.toString() > last)
                seen.insert(QStringLiteral("covers"));
            if (ends.isNull())
                seen.insert(QStringLiteral("open-ended"));
        }
        return seen;
    };
    EXPECT_EQ(kinds(QString::fromUtf8(contracts), 13, 14),
              (QSet<QString>{"starts within", "ends within", "covers", "open-ended"}));
    EXPECT_EQ(kinds(QString::fromUtf8(actingAssignments), 13, 14), (QSet<QString>{"starts within", "ends within", "covers"}));

    // And the data has what the period must leave out.
    EXPECT_GT(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM nm_encar WHERE COD_EMPR = 1 AND FEC_FINA < '%1'").arg(first)).toLongLong(), 0);
    EXPECT_GT(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 1 AND FEC_VENC < '%1'").arg(first)).toLongLong(), 0);
}

TEST_F(DemoDatabase, EveryCompanyHasEveryKindOfActingAssignment)
{
    const auto rows = database_->rows(QStringLiteral(
        "SELECT COD_EMPR, group_concat(DISTINCT TIP_ENCA) FROM (SELECT COD_EMPR, TIP_ENCA FROM nm_encar ORDER BY TIP_ENCA) "
        "GROUP BY COD_EMPR ORDER BY COD_EMPR"));
    ASSERT_EQ(rows.size(), 4U);
    for (const auto& row : rows)
        EXPECT_EQ(row[1].toString(), QStringLiteral("A,C,D,F,O,P,S,T")) << "company " << row[0].toLongLong();
    // A position whose holder is being replaced today names the stand-in, an employee of the
    // same company acting under a contract that had started by the assignment's start.
    EXPECT_GT(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM AC_PLANT WHERE COD_RTEM IS NOT NULL")).toLongLong(), 0);
    EXPECT_EQ(database_->scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM AC_PLANT p WHERE p.COD_RTEM IS NOT NULL AND NOT EXISTS (SELECT 1 FROM BI_EMPLE a "
                  "WHERE a.COD_EMPR = p.COD_EMPR AND a.COD_EMPL = p.COD_RTEM)")).toLongLong(),
              0);
    EXPECT_EQ(database_->scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM nm_encar e JOIN NM_CONTR b ON b.COD_EMPR = e.COD_EMPR AND b.COD_EMPL = e.COD_EMPL "
                  "AND b.NRO_CONT = e.NRO_CONT WHERE b.FEC_INGR > e.FEC_INIC OR e.COD_EMPL = e.COD_EMRE")).toLongLong(),
              0);
    // Each assignment names a replaced holder with a contract, so its details can be shown.
    EXPECT_EQ(database_->scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM nm_encar e WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR b WHERE b.COD_EMPR = e.COD_EMPR "
                  "AND b.COD_EMPL = e.COD_EMRE AND b.IND_ACTI = 'A')")).toLongLong(),
              0);
}

TEST_F(DemoDatabase, ScaleOneIsASmallButRealisticDemo)
{
    std::map<QString, std::int64_t> rows;
    for (const auto& [table, count] : summary_->rowsPerTable)
        rows[table.toUpper()] = count;
    EXPECT_EQ(summary_->occupiedPositions, 500);
    EXPECT_EQ(rows["GN_EMPRE"], 4);
    EXPECT_GE(rows["BI_EMPLE"], 500);
    EXPECT_LE(rows["BI_EMPLE"], 700);
    EXPECT_GT(rows["AC_PLANT"], summary_->occupiedPositions) << "no vacancies";
    EXPECT_GT(rows["NM_CONTR"], rows["BI_EMPLE"]) << "no earlier contracts";
    EXPECT_GE(rows["NM_ENCAR"], 4 * 8);
    EXPECT_GT(rows["GN_NOTAS"], 10);
    EXPECT_GT(rows["GN_NFILE"], 0);
    EXPECT_GT(rows["GN_CONOT"], 0);
    EXPECT_EQ(rows["SV_USUAR"], server::schema::demoUserCodes().size());

    // Spanish names with their accents and the letter ñ survive the round trip.
    for (const char* letter : {"á", "é", "í", "ó", "ú", "ñ", "Á", "Ñ"}) {
        EXPECT_GT(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE NOM_EMPL || ' ' || APE_EMPL LIKE '%%1%'")
                                        .arg(QString::fromUtf8(letter))).toLongLong(), 0) << letter;
    }
    // The demo company is the first and every company has a logo to print.
    EXPECT_EQ(database_->scalar(QStringLiteral("SELECT INI_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1")).toString(), QStringLiteral("DEMO"));
    EXPECT_EQ(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE substr(BMP_REPO, 1, 2) = CAST('BM' AS BLOB)")).toLongLong(), 4);
}

// The user type of a permission string: the first "C", else the first "D", else the first "A".
QString userType(const QString& permissions)
{
    for (QChar letter : {u'C', u'D', u'A'}) {
        if (permissions.contains(letter))
            return letter;
    }
    return {};
}

TEST_F(DemoDatabase, UsersCoverEveryTypeAndTheirLaunchCompanyIsAllowed)
{
    QSet<QString> types;
    const auto users = database_->rows(QStringLiteral("SELECT COD_USUA, PER_USUA FROM SV_USUAR"));
    for (const auto& user : users) {
        const QString code = user[0].toString();
        const QString permissions = user[1].toString();
        SCOPED_TRACE(code.toStdString());
        const QString type = userType(permissions);
        ASSERT_FALSE(type.isEmpty()) << permissions.toStdString();
        types.insert(type);
        const QString launchCompany = permissions.left(permissions.indexOf(type));
        bool numeric = false;
        launchCompany.toInt(&numeric);
        EXPECT_TRUE(numeric) << permissions.toStdString();

        const auto allowed = database_->rows(QStringLiteral(
            "SELECT u.COD_EMPR FROM GN_UEMPR u JOIN GN_EMPRE e ON e.COD_EMPR = u.COD_EMPR WHERE u.COD_USUA = '%1'").arg(code));
        const qint64 orphaned = database_->scalar(QStringLiteral(
            "SELECT COUNT(*) FROM GN_UEMPR u WHERE u.COD_USUA = '%1' AND NOT EXISTS (SELECT 1 FROM GN_EMPRE e WHERE e.COD_EMPR = u.COD_EMPR)").arg(code)).toLongLong();
        EXPECT_EQ(orphaned, 0);
        if (!allowed.empty()) {
            QSet<qint64> companies;
            for (const auto& row : allowed)
                companies.insert(row[0].toLongLong());
            EXPECT_TRUE(companies.contains(launchCompany.toLongLong()));
        }
        EXPECT_EQ(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = '%1'").arg(code)).toLongLong(), 1);
    }
    EXPECT_EQ(types, (QSet<QString>{"C", "D", "A"}));
}

TEST_F(DemoDatabase, EveryUsersCredentialVerifiesAndNoOtherDoes)
{
    const auto users = database_->rows(QStringLiteral("SELECT COD_USUA, HAS_CRED FROM SV_USUAR"));
    ASSERT_EQ(users.size(), static_cast<size_t>(server::schema::demoUserCodes().size()));
    for (const auto& user : users) {
        const QString code = user[0].toString();
        SCOPED_TRACE(code.toStdString());
        const QString hash = user[1].toString();
        const QString credential = *options_->credentials.credentialFor(code);
        EXPECT_TRUE(server::auth::verifyCredential(credential, hash));
        EXPECT_FALSE(server::auth::verifyCredential(credential + QStringLiteral("0"), hash));
        EXPECT_FALSE(hash.contains(credential)) << "the credential is stored in clear";
    }
}

// ----------------------------------------------------------------------------------------
// Generation as a whole

TEST(DemoDataGeneration, SameSeedGivesTheSameContentAndAnotherSeedDoesNot)
{
    // One credential for all keeps these three runs cheap and still exercises "*".
    auto options = test_support::demoOptions(42);
    options.credentials.perUser.clear();
    options.credentials.everyUser = test_support::randomCredentials().perUser.begin().value();

    DatabaseFile first(QStringLiteral("first.sqlite"));
    DatabaseFile second(QStringLiteral("second.sqlite"));
    DatabaseFile other(QStringLiteral("other.sqlite"));
    server::schema::generateDemoData(first.handle(), options);
    server::schema::generateDemoData(second.handle(), options);
    options.seed = 43;
    server::schema::generateDemoData(other.handle(), options);

    EXPECT_EQ(test_support::contentHash(first.handle()), test_support::contentHash(second.handle()));
    EXPECT_NE(test_support::contentHash(first.handle()), test_support::contentHash(other.handle()));
    // The salted hashes themselves are never repeated.
    EXPECT_NE(first.scalar(QStringLiteral("SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'")),
              second.scalar(QStringLiteral("SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'")));
}

TEST(DemoDataGeneration, AMissingCredentialStopsBeforeAnythingIsWritten)
{
    auto options = test_support::demoOptions();
    options.credentials.perUser.remove(QStringLiteral("AUDITOR"));
    DatabaseFile database;
    try {
        server::schema::generateDemoData(database.handle(), options);
        FAIL() << "generated without a credential for AUDITOR";
    } catch (const platform::EConvertError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("AUDITOR"))) << error.what();
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema")).toLongLong(), 0);

    options.credentials.perUser.insert(QStringLiteral("AUDITOR"), QString());
    EXPECT_THROW(server::schema::generateDemoData(database.handle(), options), platform::EConvertError)
        << "an empty credential was accepted";
}

TEST(DemoDataGeneration, CredentialFileLines)
{
    const QByteArray content = "# demo users\r\n"
                               "\r\n"
                               "mgomez=a=b c \r\n"
                               "*=todos\n"
                               "  DEMO=x#y\n";
    const auto credentials = server::schema::parseCredentialFile(content);
    const struct {
        const char* user;
        const char* expected;
    } cases[] = {
        {"MGOMEZ", "a=b c "},   // after the first '=', as written; the user code in any case
        {"mgomez", "a=b c "},
        {"DEMO", "x#y"},        // '#' only starts a comment at the beginning of a line
        {"AUDITOR", "todos"},   // not named: the credential for every user
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.user);
        EXPECT_EQ(credentials.credentialFor(QString::fromLatin1(each.user)), QString::fromUtf8(each.expected));
    }

    for (const char* bad : {"sin separador\n", "=nadie\n"}) {
        SCOPED_TRACE(bad);
        try {
            server::schema::parseCredentialFile(QByteArray("# first\n") + bad);
            ADD_FAILURE() << "accepted";
        } catch (const platform::EConvertError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("Línea 2"))) << error.what();
        }
    }
}

TEST(DemoDataProgram, CreatesTheDatabaseFromCredentialsInTheEnvironmentOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("demo.sqlite"));
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    const QString credential = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());

    auto runProgram = [&](const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VARSEL_DEMODATA_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(120000));
        return std::make_pair(program.exitCode(), QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError()));
    };
    const QStringList common = {QStringLiteral("--db"), path, QStringLiteral("--reference-date"), QStringLiteral("2024-03-14")};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARSEL_DEMO_CREDENTIAL"));
    const auto [refusedCode, refusedOutput] = runProgram(common, environment);
    EXPECT_NE(refusedCode, 0);
    EXPECT_TRUE(refusedOutput.contains(QStringLiteral("--credential"))) << refusedOutput.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    environment.insert(QStringLiteral("VARSEL_DEMO_CREDENTIAL"), credential);
    const auto [code, output] = runProgram(common + QStringList{QStringLiteral("--credential-env"), QStringLiteral("VARSEL_DEMO_CREDENTIAL")},
                                           environment);
    ASSERT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("plazas ocupadas: 500"))) << output.toStdString();
    EXPECT_FALSE(output.contains(credential));

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const QString hash = QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    EXPECT_TRUE(server::auth::verifyCredential(credential, hash));
}

} // namespace
