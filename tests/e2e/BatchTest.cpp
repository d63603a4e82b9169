// The batch program as scripts/run starts it: a suite root with the launch profile and a
// small demo database; the four reports come out as files, bad command lines are refused
// with their reason, and a database that is not one of ours is refused untouched.
#include "platform/excel/WorkbookReader.h"
#include "support/DeclaredSkip.h"
#include "support/QtPrinters.h"
#include "support/SmtpPeer.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>

namespace {

// An exit code of -1 stands for a program that crashed or was killed, so it cannot be mistaken for
// a code the program chose.
struct ProgramResult {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs a program to its end and gathers both output streams as UTF-8 text. The environment passed
// in replaces the inherited one, so callers start from the system's environment and add to it.
ProgramResult runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // After 60 seconds the program is killed. The second wait lets the process end, so that its
    // exit status is final and its last output can be read.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    ProgramResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A suite root as scripts/run leaves it: the demo user's profile, readable by its owner
// only, with a credential made for this run, and the demo database with that credential.
class BatchSuite {
public:
    // Builds the suite in the order its parts depend on: folders, launch profile, then the
    // database. Any failure throws, and the next call of batchSuite tries again, because a static
    // whose constructor threw counts as not yet built.
    BatchSuite()
    {
        const QDir root(root_.path());
        root.mkpath(QStringLiteral("Menu"));
        root.mkpath(QStringLiteral("Datos"));
        // A random 64-bit number written in base 36 has digits and letters only, so it fits in the
        // ini file without quoting.
        const QString credential = QString::number(QRandomGenerator::global()->generate64(), 36);
        QFile profile(root.filePath(QStringLiteral("Menu/lanzamiento.ini")));
        if (!profile.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the launch profile");
        // The permissions are narrowed before the credential is written, so the text never lies in
        // a file with wider ones.
        profile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        profile.write(QStringLiteral("[Lanzamiento]\nProtocolo=DCOM\nSesion=demo\nServidor=localhost\nUsuario=DEMO\n"
                                     "Permisos=1DSSSNNNNN\nCriterio=\nVersion=1.0.0;01/12/2026\n"
                                     "[Credencial]\nClave=%1\n")
                          .arg(credential)
                          .toUtf8());
        // Closing writes out what is still buffered; programs started later read the file from
        // disk.
        profile.close();

        QProcessEnvironment environment = this->environment();
        // The credential goes to the data maker in an environment variable, and the command line
        // carries only the variable's name. It is the same value as in the profile, which lets the
        // demo user log in to this database.
        environment.insert(QStringLiteral("VARSEL_PRUEBA_CLAVE"), credential);
        const ProgramResult made = runProgram(QStringLiteral(VARSEL_DEMODATA_PATH),
                                              {QStringLiteral("--db"), databasePath(), QStringLiteral("--scale"),
                                               QStringLiteral("1"), QStringLiteral("--credential-env"),
                                               QStringLiteral("VARSEL_PRUEBA_CLAVE")},
                                              environment);
        if (made.exitCode != 0)
            throw std::runtime_error("varsel-demodata failed: " + made.errors.toStdString());
    }

    QString path() const { return root_.path(); }
    QString databasePath() const { return root_.filePath(QStringLiteral("Datos/varsel.db")); }

    // Returns a copy of the system's environment with the suite's root added; the test program's
    // own environment is not changed.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARSEL_ROOT"), root_.path());
        return environment;
    }

    ProgramResult batch(const QStringList& arguments) const
    {
        return runProgram(QStringLiteral(VARSEL_BATCH_PATH), arguments, environment());
    }

private:
    // Removes the folder with the profile and the database when the suite is destroyed, which for
    // the shared one is at the end of the test program.
    QTemporaryDir root_;
};

// Built on first use and shared by the tests that follow, since making the database takes a
// program run. Tests that need a changed database copy this one and alter the copy.
const BatchSuite& batchSuite()
{
    static const BatchSuite suite;
    return suite;
}

// Runs SQL on a database file with a connection of its own, closed before it returns.
void runSql(const QString& file, const char* sql)
{
    sqlite3* database = nullptr;
    // SQLite usually hands out a connection even when opening fails, so the close below runs in
    // both cases; closing or freeing a null pointer does nothing.
    const int opened = sqlite3_open(file.toUtf8().constData(), &database);
    char* message = nullptr;
    const int rc = opened == SQLITE_OK ? sqlite3_exec(database, sql, nullptr, nullptr, &message) : opened;
    // The text is copied before SQLite's buffer is freed. When opening failed there is no message,
    // and the text for the result code is used instead.
    const std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    sqlite3_close(database);
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + reason);
}

QString pdfText(const QString& file)
{
    // The dash makes pdftotext write to its standard output. Only that text is returned, so a PDF
    // it cannot read shows up as a title that is not found.
    return runProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, QProcessEnvironment::systemEnvironment())
        .output;
}

// Lists plain files only, sorted by name; subfolders are left out. A folder that does not exist
// gives an empty list, which the refusal tests rely on.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The base name is common to a report's PDF and workbook; the title is looked for in the PDF and
// the sheet name in the workbook.
struct MadeReport {
    const char* fileBaseName;
    const char* title;
    const char* sheet;
};

// The order matters: the program is expected to name its files on the standard output in this
// order, the PDF before the workbook.
const MadeReport kReports[] = {
    {"planta-de-personal", "Reporte de Planta de Personal", "VarseL - QryLisPlanta"},
    {"informe-general-planta", "Informe General de Planta", "VarseL - QryLisPlanta"},
    {"contratos", "Reporte de Contratos", "VarseL - QryLisContr"},
    {"encargos", "Reporte de Encargos", "VarseL - QryLisEncar"},
};

TEST(BatchProgram, MakesEachReportAsItsPdfAndItsWorkbook)
{
    const QTemporaryDir output;
    const QString folder = output.filePath(QStringLiteral("reportes"));
    // The folder does not exist yet, so the program has to make it.
    const ProgramResult run = batchSuite().batch({folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    QStringList expected;
    for (const MadeReport& report : kReports)
        expected << QString::fromLatin1(report.fileBaseName) + QStringLiteral(".pdf")
                 << QString::fromLatin1(report.fileBaseName) + QStringLiteral(".xlsx");
    // Two orders are checked: the folder listing comes sorted by name, while the standard output
    // follows kReports. The sorted list is a copy so that the first order is kept for the second
    // check.
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(filesIn(folder), sortedExpected);
    // Each file is named on the standard output as it is made.
    QStringList named;
    for (const QString& file : expected)
        named << QDir(folder).absoluteFilePath(file);
    EXPECT_EQ(run.output.split(u'\n', Qt::SkipEmptyParts), named);

    for (const MadeReport& report : kReports) {
        SCOPED_TRACE(report.fileBaseName);
        const QString base = QDir(folder).filePath(QString::fromLatin1(report.fileBaseName));
        EXPECT_TRUE(pdfText(base + QStringLiteral(".pdf")).contains(QString::fromUtf8(report.title)));
        const test_support::WorkbookReader workbook(base + QStringLiteral(".xlsx"));
        EXPECT_EQ(workbook.sheetNames(), QStringList{QString::fromUtf8(report.sheet)});
        // Rows count from 1: row 1 is the header, in which no caption may be empty, and row 2 the
        // first line of data.
        const QStringList header = workbook.rowTexts(1);
        EXPECT_FALSE(header.isEmpty());
        EXPECT_FALSE(header.contains(QString())) << header.join(u'|').toStdString();
        EXPECT_FALSE(workbook.rowTexts(2).isEmpty()) << "no rows under the header";
    }
}

// The database, company, period and subtitle of the command line are the ones the
// reports are made for.
TEST(BatchProgram, MakesTheReportsForTheDatabaseCompanyPeriodAndSubtitleItIsGiven)
{
    const QTemporaryDir output;
    const QString database = output.filePath(QStringLiteral("otra.db"));
    // A copy is used because the next step changes the journal mode, which is stored in the
    // database file and would otherwise change the shared one.
    ASSERT_TRUE(QFile::copy(batchSuite().databasePath(), database));
    // With a rollback journal, as a database copied from elsewhere may come: the reports'
    // processes open it side by side all the same.
    runSql(database, "PRAGMA journal_mode = DELETE");
    const QDate today = QDate::currentDate();
    const QDate from(today.year() - 1, 1, 1);
    // The last day of the current month is found as the day before the first of the next. On
    // 14/03/2024 the period would run from 01/01/2023 to 31/03/2024.
    const QDate to = QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
    // One format serves both the arguments and the expected line in the PDF, so the dates must be
    // printed just as they were typed.
    const QString format = QStringLiteral("dd/MM/yyyy");
    const ProgramResult run = batchSuite().batch({output.path(), QStringLiteral("--db"), database, QStringLiteral("--company"),
                                                  QStringLiteral("2"), QStringLiteral("--from"), from.toString(format),
                                                  QStringLiteral("--to"), to.toString(format), QStringLiteral("--subtitle"),
                                                  QStringLiteral("Cierre del año")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QString contracts = pdfText(output.filePath(QStringLiteral("contratos.pdf")));
    // This is the name of company 2, which shows that the option and not the default company
    // decided the contents.
    EXPECT_TRUE(contracts.contains(QStringLiteral("Distribuidora Andina de Alimentos Ltda."))) << contracts.left(400).toStdString();
    EXPECT_TRUE(contracts.contains(QStringLiteral("Desde %1 hasta %2").arg(from.toString(format), to.toString(format))));
    EXPECT_TRUE(contracts.contains(QStringLiteral("Cierre del año")));
}

TEST(BatchProgram, RefusesABadCommandLineWithItsReasonAndWritesNothing)
{
    const QTemporaryDir scratch;
    const QString notADatabase = scratch.filePath(QStringLiteral("notas.txt"));
    QFile text(notADatabase);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("esto no es una base de datos\n");
    // Closed before the program runs, so that the text is on disk and the refusal is about its
    // contents.
    text.close();
    const QString folder = scratch.filePath(QStringLiteral("reportes"));

    // Each case gives the whole command line, a part of the reason that must appear, and the exit
    // code.
    struct Case {
        const char* name;
        QStringList arguments;
        const char* reason;
        int exitCode;
    };
    // Refusals of the command line end with 2; a user the database does not know ends with 1.
    // Cases that leave out an option run with the suite's own profile and database, so the fault
    // named in the case is the only one.
    const Case cases[] = {
        {"unknown option", {folder, QStringLiteral("--formato"), QStringLiteral("pdf")}, "Opción desconocida", 2},
        {"no folder", {}, "Falta la carpeta donde quedan los reportes", 2},
        {"two folders", {folder, folder}, "Sobran argumentos", 2},
        {"missing database", {folder, QStringLiteral("--db"), scratch.filePath(QStringLiteral("no-existe.db"))},
         "No se puede leer la base de datos", 2},
        {"not a database", {folder, QStringLiteral("--db"), notADatabase}, "no es una base de datos SQLite", 2},
        {"company not a number", {folder, QStringLiteral("--company"), QStringLiteral("uno")}, "no es válido", 2},
        {"company not the user's", {folder, QStringLiteral("--company"), QStringLiteral("9")},
         "La empresa 9 no está entre las del usuario DEMO", 2},
        {"no such day", {folder, QStringLiteral("--from"), QStringLiteral("31/02/2026")}, "no es válida", 2},
        {"a mail address with a second command",
         {folder, QStringLiteral("--correo"), QStringLiteral("jefe@orvalia.test>\r\nRCPT TO:<otro@otro.example")},
         "de --correo no es válida", 2},
        {"date in another format", {folder, QStringLiteral("--to"), QStringLiteral("2026-12-31")}, "no es válida", 2},
        {"reversed dates",
         {folder, QStringLiteral("--from"), QStringLiteral("10/12/2026"), QStringLiteral("--to"), QStringLiteral("01/12/2026")},
         "La fecha inicial 10/12/2026 es posterior a la final 01/12/2026", 2},
        {"user not in the database", {folder, QStringLiteral("--user"), QStringLiteral("NADIE")},
         "Usuario o clave no válidos", 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const ProgramResult run = batchSuite().batch(each.arguments);
        EXPECT_EQ(run.exitCode, each.exitCode);
        // Every report's process meets the same refusal; the run tells it once.
        EXPECT_EQ(run.errors.count(QString::fromUtf8(each.reason)), 1) << run.errors.toStdString();
        // The folder is the same for the whole table, so a file written by one case would also
        // fail the cases after it. A folder that was never made passes too.
        EXPECT_EQ(filesIn(folder), QStringList());
    }
}

// The reports are made side by side: one that cannot be made fails the run with its
// reason, and the files of the others are made and named all the same.
TEST(BatchProgram, AReportThatFailsFailsTheRunAndTheOthersFilesStay)
{
    const QTemporaryDir output;
    const QString database = output.filePath(QStringLiteral("sueldos-ilegibles.db"));
    ASSERT_TRUE(QFile::copy(batchSuite().databasePath(), database));
    // SQLite lets text be stored in a column meant for numbers, so the update succeeds and the
    // trouble only appears when the report reads the salary.
    runSql(database, "UPDATE nm_encar SET SUE_BASI = 'mucho'");
    const QString folder = output.filePath(QStringLiteral("reportes"));
    // The wide period makes sure that the spoiled rows fall inside it and are read.
    const ProgramResult run = batchSuite().batch({folder, QStringLiteral("--db"), database, QStringLiteral("--from"),
                                                  QStringLiteral("01/01/2000"), QStringLiteral("--to"),
                                                  QStringLiteral("31/12/2099")});
    EXPECT_EQ(run.exitCode, 1);
    // The count shows that just one report failed, and the next check shows which one.
    EXPECT_EQ(run.errors.count(u"No se generó el reporte"_qs), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(u"No se generó el reporte «Encargos»."_qs)) << run.errors.toStdString();

    // The six files that remain must be named in the usual order, without the failed report's two.
    QStringList made;
    for (const MadeReport& report : kReports) {
        if (QString::fromLatin1(report.fileBaseName) != QStringLiteral("encargos"))
            made << QDir(folder).absoluteFilePath(QString::fromLatin1(report.fileBaseName) + QStringLiteral(".pdf"))
                 << QDir(folder).absoluteFilePath(QString::fromLatin1(report.fileBaseName) + QStringLiteral(".xlsx"));
    }
    EXPECT_EQ(run.output.split(u'\n', Qt::SkipEmptyParts), made);
    for (const QString& file : made)
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
}

// What a program may not change of a database it refuses: the bytes of the file, the
// journal mode its header records (1 rollback journal, 2 WAL), and the files beside it.
struct FileState {
    // The hash is kept as hexadecimal text, so that a failed comparison can be printed.
    QByteArray hash;
    int journalMode = 0;
    QStringList folder;

    // The defaulted operator compares the three fields, so a changed byte or an extra file beside
    // the database makes two states differ.
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& file)
{
    QFile contents(file);
    if (!contents.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    const QByteArray bytes = contents.readAll();
    // The header's byte 18 is SQLite's write version. The size check keeps an empty file from
    // being read past its end and gives 0; the file filled with 0x5a gives 90, which still serves
    // for comparing before and after.
    return {QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), bytes.size() > 18 ? bytes[18] : 0,
            filesIn(QFileInfo(file).absolutePath())};
}

// GoogleTest finds this by its name and argument type and uses it to show both states when a
// comparison fails.
void PrintTo(const FileState& state, std::ostream* out)
{
    *out << state.hash.toStdString() << " journal " << state.journalMode << " beside "
         << state.folder.join(u' ').toStdString();
}

void writeFile(const QString& file, const QByteArray& contents)
{
    QFile out(file);
    // A short write counts as a failure. The file is closed when the function returns, so callers
    // can use it at once.
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

// Each file alone in a folder of its own, so that anything made beside it shows.
TEST(BatchProgram, RefusesADatabaseThatIsNotOneOfOursAndLeavesItAsItWas)
{
    const QTemporaryDir scratch;
    // Returns a function that copies the demo database and runs one change on the copy. It keeps
    // only the pointer to the SQL, so the text must outlive it, as string literals do.
    const auto ourDatabaseWith = [](const char* change) {
        return [change](const QString& file) {
            if (!QFile::copy(batchSuite().databasePath(), file))
                throw std::runtime_error("cannot copy the demo database");
            runSql(file, change);
        };
    };
    struct Case {
        const char* name;
        // Makes the case's database at the path it is given, inside an otherwise empty folder.
        std::function<void(const QString&)> make;
        const char* reason;
    };
    // The WAL case leaves a single file as well: when the last connection closes, SQLite normally
    // folds the -wal file into the database and removes it. A file of that kind seen after the run
    // would then come from the program.
    const Case cases[] = {
        {"empty file", [](const QString& file) { writeFile(file, {}); }, "no es una base de datos SQLite"},
        {"another application's database",
         [](const QString& file) { runSql(file, "CREATE TABLE facturas (numero INTEGER PRIMARY KEY, total REAL);"
                                                "INSERT INTO facturas VALUES (1, 10.5);"); },
         "no es una base de datos de VarseL (falta la tabla GN_EMPRE)"},
        {"another application's database in WAL mode",
         [](const QString& file) { runSql(file, "PRAGMA journal_mode = WAL; CREATE TABLE facturas (numero INTEGER);"); },
         "no es una base de datos de VarseL (falta la tabla GN_EMPRE)"},
        {"ours without the credentials", ourDatabaseWith("DROP TABLE SV_USUAR"),
         "no es una base de datos de VarseL (falta la tabla SV_USUAR)"},
        {"ours without a column", ourDatabaseWith("ALTER TABLE SV_USUAR DROP COLUMN MEN_BLOQ"),
         "no es una base de datos de VarseL (falta la columna MEN_BLOQ de la tabla SV_USUAR)"},
        {"not SQLite at all", [](const QString& file) { writeFile(file, QByteArray(4096, '\x5a')); },
         "no es una base de datos SQLite"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The case's name is the folder's name, so two cases must not share one.
        const QString folder = scratch.filePath(QString::fromUtf8(each.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("ajena.db"));
        each.make(file);
        // Taken after the database is finished and before the program sees it. Taking it earlier
        // would count the test's own changes.
        const FileState before = stateOf(file);
        // The reports go to a folder outside the case's own, so they cannot be mistaken for files
        // made beside the database.
        const QString reports = scratch.filePath(QStringLiteral("reportes"));

        const ProgramResult run = batchSuite().batch({reports, QStringLiteral("--db"), file});
        EXPECT_GT(run.exitCode, 0) << "0 is success, -1 a crash or a hang: " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(each.reason))) << run.errors.toStdString();
        // The canonical path has symbolic links resolved, as the temporary folder may be reached
        // through one.
        EXPECT_TRUE(run.errors.contains(QFileInfo(file).canonicalFilePath())) << "the file as it was given";
        // Naming the suite's default database would send the user to a file that is not the one on
        // the command line.
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Datos/varsel.db"))) << "no path the user never gave";
        EXPECT_EQ(stateOf(file), before);
        EXPECT_EQ(filesIn(reports), QStringList());
    }
}

TEST(BatchProgram, MailsTheEightFilesAsOneMessageOrSaysWhyNotAndKeepsThem)
{
    const test_support::SmtpPeer peer(QStringLiteral("reportes@orvalia.test"));
    // The mail settings are read from the suite root, so the test writes them there and not beside
    // the reports.
    const QString settings = QDir(batchSuite().path()).filePath(QStringLiteral("Version/Textos.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QProcessEnvironment environment = batchSuite().environment();
    // The password reaches the program through the environment; it is not in the settings file,
    // and the failure cases check that it does not appear in the messages.
    environment.insert(QStringLiteral("VARSEL_CORREO_CLAVE"), peer.password());
    struct Case {
        const char* name;
        int port;
        QString failure; // empty: sent
    };
    // The first case is sent and the other two fail, one because the server offers no encryption
    // and one because nothing answers on the port.
    const Case cases[] = {
        {"a server with STARTTLS", peer.port(u"starttls"_qs), QString()},
        {"a server without it", peer.port(u"clear"_qs),
         u"No se envió el correo a jefe@orvalia.test: Imposible conectar con el servidor \"127.0.0.1\": El servidor no "
         "ofrece STARTTLS o lo rechazó; el correo no se envía sin cifrar. Los archivos quedan en "_qs},
        // The reason ends in a bracket: the sentence after it still begins as one.
        {"nobody listening", test_support::SmtpPeer::portNobodyListensOn(),
         u"No se envió el correo a jefe@orvalia.test: Imposible conectar con el servidor \"127.0.0.1\": El servidor no "
         "acepta conexiones en ese puerto ("_qs},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        {
            QFile ini(settings);
            // Truncating drops the settings of the previous case. The surrounding block closes the
            // file before the program starts.
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(QStringLiteral("[CORREO]\nSERVIDOR=127.0.0.1\nPORT=%1\nUSETLS=S\nCERTIFICADO=%2\nREMITENTE=%3\n")
                          .arg(row.port)
                          .arg(peer.authorityFile(), peer.login())
                          .toUtf8());
        }
        const QTemporaryDir output;
        const QString folder = output.filePath(QStringLiteral("reportes"));
        // Started directly and not through batch(), which would use the plain environment without
        // the mail password.
        const ProgramResult run = runProgram(QStringLiteral(VARSEL_BATCH_PATH),
                                             {folder, QStringLiteral("--from"), QStringLiteral("01/11/2026"),
                                              QStringLiteral("--to"), QStringLiteral("30/11/2026"), QStringLiteral("--correo"),
                                              QStringLiteral("jefe@orvalia.test")},
                                             environment);
        // Four reports with two files each, checked before the outcome of the mail: the files stay
        // whether or not it was sent.
        EXPECT_EQ(filesIn(folder).size(), 8);
        if (!row.failure.isEmpty()) {
            // Exit code 3 sets a failed mail apart from failed reports, 1, and from a bad command
            // line, 2.
            EXPECT_EQ(run.exitCode, 3);
            EXPECT_TRUE(run.errors.contains(row.failure)) << run.errors.toStdString();
            // Whatever the reason ends in, it is closed with a full stop before the sentence that
            // names the folder, so the text reads as two sentences.
            EXPECT_TRUE(run.errors.contains(u". Los archivos quedan en "_qs + folder + u'.')) << run.errors.toStdString();
            EXPECT_FALSE(run.errors.contains(peer.password()));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QJsonArray received = peer.messages();
        // One message carries all the files; eight separate ones would fail here.
        ASSERT_EQ(received.size(), 1);
        const QJsonObject message = received.first().toObject();
        EXPECT_TRUE(message.value(u"authenticated").toBool());
        EXPECT_EQ(message.value(u"to").toArray(), QJsonArray{u"jefe@orvalia.test"_qs});
        EXPECT_EQ(message.value(u"from_address").toString(), peer.login());
        const QString subject = message.value(u"subject").toString();
        EXPECT_TRUE(subject.startsWith(u"Reportes de personal: Compañía de Demostración S.A.S., del 01/11/2026 al 30/11/2026, "))
            << subject.toStdString();
        // The subject ends with the day of the run, after the period that was asked for.
        EXPECT_TRUE(subject.endsWith(QDate::currentDate().toString(u"dd/MM/yyyy"_qs))) << subject.toStdString();
        QStringList attached;
        for (const QJsonValue& value : message.value(u"attachments").toArray()) {
            const QJsonObject file = value.toObject();
            const QString name = file.value(u"filename").toString();
            attached << name;
            QFile made(QDir(folder).filePath(name));
            ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << name.toStdString();
            // The attachment's hash is compared with that of the file in the folder, so what was
            // mailed is byte for byte what was kept.
            EXPECT_EQ(file.value(u"sha256").toString().toLatin1(),
                      QCryptographicHash::hash(made.readAll(), QCryptographicHash::Sha256).toHex());
        }
        // The attachments may come in any order; filesIn lists by name, so they are sorted before
        // the comparison.
        attached.sort();
        EXPECT_EQ(attached, filesIn(folder));
    }
}

// A shell script run in a mount namespace of its own, where it may mount small disks of
// its own (a full one, a read-only one) that vanish with it; -1 where the machine allows
// no such namespace.
ProgramResult inOwnMounts(const QString& script)
{
    QProcessEnvironment environment = batchSuite().environment();
    // The script reaches the batch program as $BATCH, which avoids putting its path into the
    // script text.
    environment.insert(QStringLiteral("BATCH"), QStringLiteral(VARSEL_BATCH_PATH));
    // With -r the user becomes root inside a new user namespace, which permits mounting, and -m
    // gives the mounts a namespace of their own. The shell's -e ends the script at the first
    // command that fails.
    return runProgram(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-ec"), script},
                      environment);
}

// Finds out by trying one small mount, since a machine may have unshare and still refuse the
// namespace.
bool ownMountsPossible()
{
    return inOwnMounts(QStringLiteral("mount -t tmpfs tmpfs \"$(mktemp -d)\"")).exitCode == 0;
}

// Reading never changes the user's database: its journal mode stays, nothing is made
// beside it, and one on a read-only disk or on a full one is read all the same.
TEST(BatchProgram, ReadsTheDatabaseWithoutChangingItAlsoOnAReadOnlyOrAFullDisk)
{
    const QTemporaryDir scratch;
    const QString database = scratch.filePath(QStringLiteral("diario.db"));
    ASSERT_TRUE(QFile::copy(batchSuite().databasePath(), database));
    runSql(database, "PRAGMA journal_mode = DELETE");
    const FileState before = stateOf(database);
    // The comparison below would not show a switch to WAL if the file had started in that mode.
    ASSERT_EQ(before.journalMode, 1);
    // The reports go to a subfolder beside the database. The state lists files only, so this
    // folder does not count as a change.
    const ProgramResult run = batchSuite().batch({scratch.filePath(QStringLiteral("reportes")), QStringLiteral("--db"), database});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(stateOf(database), before) << "no WAL switch, no -wal or -shm file";

    if (!ownMountsPossible())
        KPSLISTA_SKIP_BECAUSE("this machine allows no mount namespace for a read-only or a full disk");
    // The database's size in bytes sets how large the full disk must be to hold the copy.
    const qint64 size = QFileInfo(database).size();
    struct Case {
        const char* name;
        QString prepare; // makes $D/diario.db on a disk of its own
    };
    // The read-only disk is remounted after the copy, as nothing could be copied later. The full
    // disk has 65536 bytes beyond the database's size, which cat fills until writing fails;
    // without "|| true" that expected failure would end the script.
    const Case cases[] = {
        {"read-only disk", QStringLiteral("mount -t tmpfs tmpfs \"$D\"; cp \"$DB\" \"$D\"; mount -o remount,ro \"$D\"")},
        {"full disk", QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$D\"; cp \"$DB\" \"$D\"; "
                                     "cat /dev/zero > \"$D/relleno\" 2>/dev/null || true").arg(size + 65536)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString reports = scratch.filePath(QString::fromUtf8(each.name));
        // The script ends with an error if the batch run fails or if cmp finds that the copy on
        // the disk differs, so exit code 0 covers both. Its last command lists the disk for the
        // check on -wal files. The paths are quoted because the case names in them hold spaces.
        const ProgramResult onDisk = inOwnMounts(
            QStringLiteral("D=$(mktemp -d); DB='%1'; %2; \"$BATCH\" '%3' --db \"$D/diario.db\"; "
                           "cmp -s \"$DB\" \"$D/diario.db\"; ls \"$D\"")
                .arg(database, each.prepare, reports));
        EXPECT_EQ(onDisk.exitCode, 0) << onDisk.errors.toStdString();
        EXPECT_FALSE(onDisk.output.contains(QStringLiteral("-wal"))) << onDisk.output.toStdString();
        // The reports are written outside the small disk, so a full or read-only disk affects only
        // the reading of the database.
        EXPECT_EQ(filesIn(reports).size(), 8) << onDisk.errors.toStdString();
    }
}

// A full output folder: the run fails and says why, and no report is left half written:
// what stays is a report whose two files were finished.
TEST(BatchProgram, AFullOutputFolderFailsWithItsReasonAndLeavesNoUnfinishedFile)
{
    if (!ownMountsPossible())
        KPSLISTA_SKIP_BECAUSE("this machine allows no mount namespace for a full disk");
    // Here the batch run is expected to fail, so set +e lets the script go on to list what is
    // left. The run's exit code is saved first and returned at the end; otherwise the result would
    // be that of find.
    const ProgramResult run = inOwnMounts(
        QStringLiteral("D=$(mktemp -d); mount -t tmpfs -o size=48k tmpfs \"$D\"; set +e; \"$BATCH\" \"$D\" --db '%1'; "
                       "code=$?; find \"$D\" -type f -printf 'queda %f %s\\n'; exit $code")
            .arg(batchSuite().databasePath()));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("No queda espacio en el disco de la carpeta"))) << run.errors.toStdString();
    // The line break in the searched text makes this a check that no line ends with the library's
    // wording; the same words inside a longer line are allowed.
    EXPECT_FALSE(run.errors.contains(QStringLiteral("error while writing\n"))) << "the library's text is a detail only";
    QMap<QString, qint64> left;
    for (const QString& line : run.output.split(u'\n')) {
        // A line such as "queda contratos.pdf 20480" gives the name contratos.pdf and the size
        // 20480. Other lines are the program's own output and are passed over.
        if (line.startsWith(QStringLiteral("queda ")))
            left.insert(line.section(u' ', 1, 1), line.section(u' ', 2, 2).toLongLong());
    }
    // With nothing left at all the loop below has no work and the test still passes: what counts
    // is that no report stays incomplete.
    EXPECT_LT(left.size(), 8) << "the folder holds no room for every report";
    for (auto file = left.cbegin(); file != left.cend(); ++file) {
        SCOPED_TRACE(file.key().toStdString());
        EXPECT_GT(file.value(), 0);
        // Drops the last suffix only: contratos.pdf and contratos.xlsx both give contratos, under
        // which the partner file is looked up.
        const QString base = QFileInfo(file.key()).completeBaseName();
        EXPECT_TRUE(left.contains(base + QStringLiteral(".pdf")) && left.contains(base + QStringLiteral(".xlsx")))
            << "a report's PDF and its workbook stay together or not at all";
        const QString pdf = base + QStringLiteral(".pdf");
        // A file that stayed must not be named in the error output either, so a report is either
        // kept whole or reported as failed.
        EXPECT_FALSE(run.errors.contains(pdf) || run.errors.contains(base + QStringLiteral(".xlsx")))
            << "no file of a report that failed";
    }
}

} // namespace
