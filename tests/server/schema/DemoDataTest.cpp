/*
 * Checks the generated demo database and the program that writes it. The first group of tests
 * shares one database, generated once, and queries it for keys that join, dates around the
 * reference month, users and credentials. The DemoDataGeneration tests call the generator and the
 * credential parser directly, on databases of their own. The last group runs the program as a
 * child process in a temporary folder and looks at its exit code, its output and the file it
 * leaves.
 */
#include "support/server/DemoDatabase.h"

#include "auth/Credential.h"
#include "platform/errors/errors.h"
#include "schema/DemoData.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <map>

#include <sys/stat.h>

namespace {

using test_support::DatabaseFile;

// Generates once for the whole suite and keeps the results in static members, because
// SetUpTestSuite runs before any fixture object exists. The tests only run SELECT statements, so
// their order does not matter; a test that wrote rows would change what later ones see.
class DemoDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database_ = new DatabaseFile();
        // Kept beside the database because the database holds only hashes, and the credential test
        // needs the plain values to verify them.
        options_ = new server::schema::DemoDataOptions(test_support::demoOptions());
        summary_ = new server::schema::DemoDataSummary(server::schema::generateDemoData(database_->handle(), *options_));
    }
    static void TearDownTestSuite()
    {
        delete summary_;
        delete options_;
        delete database_;
    }

    static inline DatabaseFile* database_ = nullptr;
    static inline server::schema::DemoDataOptions* options_ = nullptr;
    static inline server::schema::DemoDataSummary* summary_ = nullptr;
};

// The inner query counts the joined rows of one occupied position: 0 means a key that leads
// nowhere, 2 a key that matches twice. The outer query counts the positions where that number is
// not 1, so it has to give 0. Positions without COD_EMPL are not examined.
TEST_F(DemoDatabase, EveryOccupiedPositionJoinsOnceToItsHoldersContractTitleCostCentreAndNode)
{
    // The staff reports list an occupied position once, joined to its holder, the holder's
    // contract for that position, the title, the cost centre and the organisation node with
    // its level; a broken key in the generator drops positions or lists them twice.
    EXPECT_EQ(database_->scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM AC_PLANT P WHERE P.COD_EMPL IS NOT NULL AND 1 <> ("
                  "SELECT COUNT(*) FROM BI_EMPLE A, NM_CONTR B, BI_CARGO C, GN_CCOST D, GN_ANIVE E, GN_NIVEL F"
                  " WHERE A.COD_EMPR = P.COD_EMPR AND A.COD_EMPL = P.COD_EMPL"
                  " AND B.COD_EMPR = P.COD_EMPR AND B.COD_EMPL = P.COD_EMPL AND B.RMT_PLAN = P.RMT_PLAN"
                  " AND C.COD_EMPR = P.COD_EMPR AND C.COD_CARG = P.COD_CARG"
                  " AND D.COD_EMPR = P.COD_EMPR AND D.COD_CCOS = P.COD_CCOS"
                  " AND E.COD_EMPR = P.COD_EMPR AND E.COD_ARBO = P.COD_ARBO AND E.IDE_ARBO = P.IDE_ARBO"
                  " AND E.RMT_ANIV = P.RMT_NIVE AND F.COD_EMPR = E.COD_EMPR AND F.COD_ARBO = E.COD_ARBO"
                  " AND F.IDE_ARBO = E.IDE_ARBO AND F.COD_NIVE = E.COD_NIVE AND F.NUM_NIVE = E.NUM_NIVE"
                  " AND F.IDE_NIVE = E.IDE_NIVE)")).toLongLong(),
              0);
    // An empty AC_PLANT would also give 0 above; this makes sure that there are occupied
    // positions, and in four companies.
    EXPECT_EQ(database_->scalar(QStringLiteral("SELECT COUNT(DISTINCT COD_EMPR) FROM AC_PLANT WHERE COD_EMPL IS NOT NULL")).toLongLong(), 4);
}

// Each kind is a condition appended to an unfinished query or a query of its own, and at least one
// row has to match it.
TEST_F(DemoDatabase, ContractsAndAssignmentsTouchTheReferenceMonthInEveryWay)
{
    // Company 1 in March 2024, the month around the reference date: every way a contract of
    // a held position or an acting assignment can touch the period, and what it leaves out.
    const QString contracts = QStringLiteral(
        "SELECT COUNT(*) FROM NM_CONTR B JOIN AC_PLANT P ON P.COD_EMPR = B.COD_EMPR AND P.COD_EMPL = B.COD_EMPL "
        "AND P.RMT_PLAN = B.RMT_PLAN WHERE B.COD_EMPR = 1 AND ");
    // Ends in AND like the query above, ready for a condition. The join on employee and contract
    // number counts only assignments whose contract exists.
    const QString assignments = QStringLiteral(
        "SELECT COUNT(*) FROM nm_encar E JOIN NM_CONTR B ON B.COD_EMPR = E.COD_EMPR AND B.COD_EMPL = E.COD_EMPL "
        "AND B.NRO_CONT = E.NRO_CONT WHERE E.COD_EMPR = 1 AND ");
    // BETWEEN takes both ends, so a date of 1 March or 31 March at midnight is within, while the
    // covering kinds use < and > and need dates strictly outside the month.
    const QString within = QStringLiteral(" BETWEEN '2024-03-01 00:00:00' AND '2024-03-31 00:00:00'");
    // An open-ended contract needs a kind of its own: its FEC_VENC is NULL, and a comparison with
    // NULL is not true in SQL, so neither the covering nor the ending kind would count it.
    // Contracts that ended before are looked for among all those of company 1, without the join to
    // held positions.
    const std::vector<std::pair<const char*, QString>> kinds = {
        {"contract starts within", contracts + "B.FEC_INGR" + within},
        {"contract ends within", contracts + "B.FEC_VENC" + within},
        {"contract covers", contracts + "B.FEC_INGR < '2024-03-01 00:00:00' AND B.FEC_VENC > '2024-03-31 00:00:00'"},
        {"open-ended contract starts within", contracts + "B.FEC_VENC IS NULL AND B.FEC_INGR" + within},
        {"contract ended before", QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 1 AND FEC_VENC < '2024-03-01'")},
        {"assignment starts within", assignments + "E.FEC_INIC" + within},
        {"assignment ends within", assignments + "E.FEC_FINA" + within},
        {"assignment covers", assignments + "E.FEC_INIC < '2024-03-01 00:00:00' AND E.FEC_FINA > '2024-03-31 00:00:00'"},
        {"assignment ended before", assignments + "E.FEC_FINA < '2024-03-01'"},
    };
    for (const auto& [kind, count] : kinds)
        EXPECT_GT(database_->scalar(count).toLongLong(), 0) << kind;
}

TEST_F(DemoDatabase, EveryCompanyHasEveryKindOfActingAssignment)
{
    // The inner ORDER BY is there to hand the letters to group_concat in alphabetical order, so
    // that the result can be compared as one string. A company without assignments gives no row at
    // all, which the size check catches before the loop.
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
    // The second half of the condition also rejects an assignment whose COD_EMPL equals its
    // COD_EMRE, an employee replacing himself.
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
    // Upper-cased so that the lookups below work whatever case the summary uses. operator[] gives
    // 0 for a table missing from the summary, so its lower bound fails instead of going unnoticed.
    std::map<QString, std::int64_t> rows;
    for (const auto& [table, count] : summary_->rowsPerTable)
        rows[table.toUpper()] = count;
    EXPECT_EQ(summary_->occupiedPositions, 500);
    EXPECT_EQ(rows["GN_EMPRE"], 4);
    EXPECT_GE(rows["BI_EMPLE"], 500);
    EXPECT_LE(rows["BI_EMPLE"], 700);
    EXPECT_GT(rows["AC_PLANT"], summary_->occupiedPositions) << "no vacancies";
    EXPECT_GT(rows["NM_CONTR"], rows["BI_EMPLE"]) << "no earlier contracts";
    // Four companies with eight kinds of assignment each need at least 32 rows.
    EXPECT_GE(rows["NM_ENCAR"], 4 * 8);
    EXPECT_GT(rows["GN_NOTAS"], 10);
    EXPECT_GT(rows["GN_NFILE"], 0);
    EXPECT_GT(rows["GN_CONOT"], 0);
    EXPECT_EQ(rows["SV_USUAR"], server::schema::demoUserCodes().size());

    // Spanish names with their accents and the letter ñ survive the round trip.
    for (const char* letter : {"á", "é", "í", "ó", "ú", "ñ", "Á", "Ñ"}) {
        // arg replaces %1 and leaves the other percent signs alone, so '%%1%' becomes '%á%', the
        // letter anywhere in either name column.
        EXPECT_GT(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE NOM_EMPL || ' ' || APE_EMPL LIKE '%%1%'")
                                        .arg(QString::fromUtf8(letter))).toLongLong(), 0) << letter;
    }
    // The demo company is the first and every company has a logo to print.
    EXPECT_EQ(database_->scalar(QStringLiteral("SELECT INI_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1")).toString(), QStringLiteral("DEMO"));
    // substr of a BLOB gives a BLOB, which SQLite does not find equal to a text value, so the two
    // letters a bitmap file starts with are cast before comparing.
    EXPECT_EQ(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE substr(BMP_REPO, 1, 2) = CAST('BM' AS BLOB)")).toLongLong(), 4);
}

// The user type of a permission string: the first "C", else the first "D", else the first "A".
QString userType(const QString& permissions)
{
    // The loop goes over the letters and not over the string, so C wins wherever it stands: "1AC"
    // gives C although the A comes first.
    for (QChar letter : {u'C', u'D', u'A'}) {
        if (permissions.contains(letter))
            return letter;
    }
    return {};
}

// The launch company is the text before the type letter, so "12C" gives 12. With "1AC" that text
// would be "1A", which toInt refuses, so the test also insists that only a number stands before
// the letter.
TEST_F(DemoDatabase, UsersCoverEveryTypeAndTheirLaunchCompanyIsAllowed)
{
    QSet<QString> types;
    const auto users = database_->rows(QStringLiteral("SELECT COD_USUA, PER_USUA FROM SV_USUAR"));
    for (const auto& user : users) {
        const QString code = user[0].toString();
        const QString permissions = user[1].toString();
        SCOPED_TRACE(code.toStdString());
        const QString type = userType(permissions);
        EXPECT_FALSE(type.isEmpty()) << permissions.toStdString();
        types.insert(type);
        const QString launchCompany = permissions.left(permissions.indexOf(type));
        bool numeric = false;
        launchCompany.toInt(&numeric);
        EXPECT_TRUE(numeric) << permissions.toStdString();

        const auto allowed = database_->rows(QStringLiteral(
            "SELECT u.COD_EMPR FROM GN_UEMPR u JOIN GN_EMPRE e ON e.COD_EMPR = u.COD_EMPR WHERE u.COD_USUA = '%1'").arg(code));
        // The join above drops rows that name a company that does not exist. They are counted
        // here, since otherwise a user with only such rows would look like one without companies,
        // for whom the launch company is not compared.
        const qint64 orphaned = database_->scalar(QStringLiteral(
            "SELECT COUNT(*) FROM GN_UEMPR u WHERE u.COD_USUA = '%1' AND NOT EXISTS (SELECT 1 FROM GN_EMPRE e WHERE e.COD_EMPR = u.COD_EMPR)").arg(code)).toLongLong();
        EXPECT_EQ(orphaned, 0);
        if (!allowed.empty()) {
            QSet<qint64> companies;
            for (const auto& row : allowed)
                companies.insert(row[0].toLongLong());
            EXPECT_TRUE(companies.contains(launchCompany.toLongLong()));
        }
        // Exactly one, so a user missing from GN_USUAR and a user listed twice both fail.
        EXPECT_EQ(database_->scalar(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = '%1'").arg(code)).toLongLong(), 1);
    }
    EXPECT_EQ(types, (QSet<QString>{"C", "D", "A"}));
}

TEST_F(DemoDatabase, EveryUsersCredentialVerifiesAndNoOtherDoes)
{
    const auto users = database_->rows(QStringLiteral("SELECT COD_USUA, HAS_CRED FROM SV_USUAR"));
    // With an empty table the loop below would test nothing and pass.
    ASSERT_EQ(users.size(), static_cast<size_t>(server::schema::demoUserCodes().size()));
    for (const auto& user : users) {
        const QString code = user[0].toString();
        SCOPED_TRACE(code.toStdString());
        const QString hash = user[1].toString();
        // Can be dereferenced at once, because generation refuses to run when a demo user has no
        // credential.
        const QString credential = *options_->credentials.credentialFor(code);
        EXPECT_TRUE(server::auth::verifyCredential(credential, hash));
        // One character too many has to fail, which would catch a hash made from only the
        // beginning of the credential.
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
    // A credential given for a named user goes before the one for everybody, so the named ones
    // have to go for everyUser to apply.
    options.credentials.perUser.clear();
    options.credentials.everyUser = test_support::randomCredentials().perUser.begin().value();

    DatabaseFile first(QStringLiteral("first.sqlite"));
    DatabaseFile second(QStringLiteral("second.sqlite"));
    DatabaseFile other(QStringLiteral("other.sqlite"));
    server::schema::generateDemoData(first.handle(), options);
    server::schema::generateDemoData(second.handle(), options);
    options.seed = 43;
    server::schema::generateDemoData(other.handle(), options);

    // The first two databases hold different salted hashes, as checked below, and still have to
    // match here, so contentHash must leave those hashes out.
    EXPECT_EQ(test_support::contentHash(first.handle()), test_support::contentHash(second.handle()));
    EXPECT_NE(test_support::contentHash(first.handle()), test_support::contentHash(other.handle()));
    // The salted hashes themselves are never repeated.
    EXPECT_NE(first.scalar(QStringLiteral("SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'")),
              second.scalar(QStringLiteral("SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'")));
}

// The empty sqlite_schema shows that the credentials are checked before even the tables are
// created. The same database then serves for the second refusal, where the user is named but has
// an empty credential.
TEST(DemoDataGeneration, AMissingCredentialStopsBeforeAnythingIsWritten)
{
    auto options = test_support::demoOptions();
    options.credentials.perUser.remove(QStringLiteral("AUDITOR"));
    DatabaseFile database;
    try {
        server::schema::generateDemoData(database.handle(), options);
        // FAIL returns from the test, so nothing below runs on a database that was generated after
        // all.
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
    // Lines end in CRLF and in LF. The carriage return is dropped but the blank before it stays,
    // so mgomez gets "a=b c " with its last space; blanks in front of a user code are skipped, as
    // for DEMO.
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

    // One line has no '=', the other no user before it. The comment line put in front makes the
    // bad line the second, so the error must count comment lines too.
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

// The program's exit code and everything it wrote.
std::pair<int, QString> runDemoData(const QStringList& arguments,
                                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARSEL_DEMODATA_PROGRAM), arguments);
    // The program has two minutes to end. EXPECT is used because ASSERT returns without a value
    // and so does not compile in a function that returns one.
    EXPECT_TRUE(program.waitForFinished(120000));
    // All of standard output comes first, then all of standard error, so the text does not show
    // the order in which the two were written.
    return std::make_pair(program.exitCode(), QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError()));
}

// The caller's umask lets everybody read what it makes; the database is still its owner's.
class OpenUmask {
public:
    // The umask belongs to the whole process and is inherited by its children, so the program
    // started by runDemoData gets the open one too. umask returns the old mask, which the
    // destructor puts back for the tests that follow.
    OpenUmask() : previous_(::umask(0)) {}
    ~OpenUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(DemoDataProgram, CreatesTheDatabaseFromCredentialsInTheEnvironmentOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("demo.sqlite"));
    // Twelve random bytes make 24 hexadecimal digits, so finding them in the program's output
    // could hardly be chance.
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    const QString credential = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());

    // Names no source of credentials, so a run with these arguments alone has to be refused and
    // must not create the file.
    const QStringList common = {QStringLiteral("--db"), path, QStringLiteral("--reference-date"), QStringLiteral("2024-03-14")};

    const OpenUmask openUmask;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARSEL_DEMO_CREDENTIAL"));
    const auto [refusedCode, refusedOutput] = runDemoData(common, environment);
    EXPECT_NE(refusedCode, 0);
    EXPECT_TRUE(refusedOutput.contains(QStringLiteral("--credential"))) << refusedOutput.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    environment.insert(QStringLiteral("VARSEL_DEMO_CREDENTIAL"), credential);
    const auto [code, output] = runDemoData(common + QStringList{QStringLiteral("--credential-env"), QStringLiteral("VARSEL_DEMO_CREDENTIAL")},
                                           environment);
    ASSERT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("plazas ocupadas: 500"))) << output.toStdString();
    // Qt reports the rights of the current user as well as those of the owner. With the user's
    // bits masked out, mode 0600 leaves just the two owner flags, while 0640 would leave ReadGroup
    // too and fail.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "only the owner reads the credential hashes";
    EXPECT_FALSE(output.contains(credential));

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT HAS_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into a
    // QString first.
    const QString hash = QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    EXPECT_TRUE(server::auth::verifyCredential(credential, hash));
}

} // namespace

// One way of calling the program that it has to refuse, with the words its output must contain.
struct RefusalCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    QStringList arguments; // besides --db FILE
    // Whether a file with other content is put at the database path before the run.
    bool fileExists;
    const char* message;
};

class DemoDataRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal is told in Spanish, with a non-zero exit, and leaves the named file as it was.
TEST_P(DemoDataRefusal, IsToldAndLeavesTheFileAsItWas)
{
    const RefusalCase& refused = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("demo.sqlite"));
    const QByteArray before("no es de la demostración");
    if (refused.fileExists) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // The credential file and the environment variable are valid in every case, so a refusal comes
    // from the arguments under test and not from a missing credential.
    QFile credentials(folder.filePath(QStringLiteral("claves")));
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
    credentials.write("*=una-clave-de-prueba\n");
    credentials.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARSEL_PRUEBA_CLAVE"), QStringLiteral("otra-clave-de-prueba"));
    QStringList arguments{QStringLiteral("--db"), path};
    // The folder is new for each test, so the cases cannot know the path of the credential file;
    // they write CLAVES, which is replaced here.
    for (const QString& argument : refused.arguments)
        arguments.append(QString(argument).replace(QStringLiteral("CLAVES"), credentials.fileName()));

    const auto [code, output] = runDemoData(arguments, environment);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains(QString::fromUtf8(refused.message))) << output.toStdString();
    // A file that was there must keep its bytes, and one that was not must not have appeared, so a
    // refusal may not leave a half-made database either.
    if (refused.fileExists) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    } else {
        EXPECT_FALSE(QFile::exists(path));
    }
}

// CLAVES is the placeholder that the test body turns into the path of its credential file.
const QStringList kByFile{QStringLiteral("--credential-file"), QStringLiteral("CLAVES")};
const QStringList kByEnvironment{QStringLiteral("--credential-env"), QStringLiteral("VARSEL_PRUEBA_CLAVE")};

// Scales 0 and 1001 lie just outside the accepted range of 1 to 1000, and "mucho" is no number at
// all. Only the last case starts with an existing file, since without --replace that alone has to
// be a reason to refuse.
INSTANTIATE_TEST_SUITE_P(
    DemoDataProgram, DemoDataRefusal,
    ::testing::Values(
        RefusalCase{"BothCredentialOptions", kByFile + kByEnvironment, false, "use --credential-file o --credential-env, no las dos"},
        RefusalCase{"ScaleZero", kByFile + QStringList{QStringLiteral("--scale"), QStringLiteral("0")}, false,
                    "--scale debe ser un entero entre 1 y 1000"},
        RefusalCase{"ScaleAboveTheMaximum", kByFile + QStringList{QStringLiteral("--scale"), QStringLiteral("1001")}, false,
                    "--scale debe ser un entero entre 1 y 1000"},
        RefusalCase{"ScaleNotANumber", kByFile + QStringList{QStringLiteral("--scale"), QStringLiteral("mucho")}, false,
                    "--scale debe ser un entero entre 1 y 1000"},
        RefusalCase{"ExistingFileWithoutReplace", kByFile, true, "ya existe; use --replace"}),
    [](const ::testing::TestParamInfo<RefusalCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DemoDataProgram, ReplaceMakesAnExistingFileTheDemoDatabase)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("demo.sqlite"));
    // The first run finds no file, so --replace has to be accepted without one; the second finds
    // the database made by the first and has to replace it.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARSEL_PRUEBA_CLAVE"), QStringLiteral("una-clave-de-prueba"));
        const auto [code, output] = runDemoData({QStringLiteral("--db"), path, QStringLiteral("--replace"),
                                                 QStringLiteral("--credential-env"), QStringLiteral("VARSEL_PRUEBA_CLAVE")},
                                                environment);
        ASSERT_EQ(code, 0) << output.toStdString();
    }
    // Read from the path itself after both runs, to show that the file left there is a database
    // with users in it.
    EXPECT_GT(DatabaseFile::query(path, QStringLiteral("SELECT COUNT(*) FROM SV_USUAR")).at(0).at(0).toInt(), 0);
}
