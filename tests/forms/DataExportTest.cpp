// The process form's export of its rows: the save dialog, the text file read back byte by
// byte, a failed export that leaves the previous file alone, and the XML packet.

#include "support/ScriptedDialogs.h"

#include "forms/DataExport.h"
#include "forms/ProcessForm.h"
#include "session/Session.h"
#include "platform/app/Dialogs.h"
#include "platform/errors/errors.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::FieldType;
using platform::Variant;

namespace {

// The hidden column is not part of this input: the form writes "x" into it for each row, which is
// why the expected text lines end in x.
struct Row {
    QString code;
    QString name;
    QString user;
};

// A form whose main data are a few rows in memory: a code, a name, an audit column, a
// hidden column, a calculated and a look-up field.
class ExportForm : public TFrmFormaProcesos {
public:
    // The columns are added in the order the expected lines follow: code, name, audit column,
    // hidden column. Moving a field here changes the bytes that the tests compare.
    explicit ExportForm(const std::vector<Row>& rows)
    {
        // The look-up source is built and filled first, because main's look-up field is given this
        // pointer when it is declared.
        names = new platform::ClientDataSet(this);
        names->addField(QStringLiteral("COD"), FieldType::String, 10);
        names->addField(QStringLiteral("NOMBRE"), FieldType::String, 20);
        names->createDataSet();
        names->append();
        names->fieldByName(QStringLiteral("COD")).setAsString(QStringLiteral("A"));
        names->fieldByName(QStringLiteral("NOMBRE")).setAsString(QStringLiteral("Uno"));
        names->post();

        main = new platform::ClientDataSet(this);
        main->addField(QStringLiteral("COD"), FieldType::String, 10);
        main->addField(QStringLiteral("NOM_EMPL"), FieldType::String, 40);
        main->addField(QStringLiteral("act_usua"), FieldType::String, 8);
        main->addField(QStringLiteral("OCULTO"), FieldType::String, 4).setVisible(false);
        main->addField(QStringLiteral("DTF_LARGO"), FieldType::Integer, 0, platform::FieldKind::Calculated);
        // A row whose COD is "A" finds "Uno" through this field. The expected line "A\tLuis\tx"
        // therefore shows that a look-up value which does exist is still left out of the text.
        main->addLookupField(QStringLiteral("NOMBRE"), FieldType::String, 20, names, QStringLiteral("COD"),
                             QStringLiteral("COD"), QStringLiteral("NOMBRE"));
        // The handler reads failingName when a row is calculated, not when the form is built, so a
        // test can make one chosen row unreadable after the rows have been posted.
        main->onCalcFields = [this](platform::ClientDataSet& dataSet) {
            const QString name = dataSet.fieldByName(QStringLiteral("NOM_EMPL")).asString();
            if (name == failingName)
                throw platform::Exception(QStringLiteral("Fila ilegible"));
            dataSet.fieldByName(QStringLiteral("DTF_LARGO")).setAsInteger(static_cast<qint32>(name.size()));
        };
        main->createDataSet();
        for (const Row& row : rows) {
            main->append();
            main->fieldByName(QStringLiteral("COD")).setAsString(row.code);
            main->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(row.name);
            main->fieldByName(QStringLiteral("act_usua")).setAsString(row.user);
            main->fieldByName(QStringLiteral("OCULTO")).setAsString(QStringLiteral("x"));
            main->post();
        }
        DtsFrm->setDataSet(main);
    }

    platform::ClientDataSet* names = nullptr;
    platform::ClientDataSet* main = nullptr;
    // The default is a name that no test row carries, so calculation does not throw while the rows
    // are loaded. An empty default would match a record calculated before its NOM_EMPL is filled.
    QString failingName = QStringLiteral("(ninguno)");
};

class Export : public ::testing::Test {
protected:
    // The audit flag is a global, and an auditor case may leave it on. Without this reset the
    // audit column would appear in the files of later tests.
    void TearDown() override { gBoAuditoria = false; }

    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }
    // An EXPECT is used because an ASSERT cannot return from a function that yields a value. If
    // the file cannot be opened the result is empty, but the test still fails, even where an empty
    // file was expected.
    static QByteArray contents(const QString& file)
    {
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly)) << file.toStdString();
        return read.readAll();
    }

    // The fixture is built anew for each test, so the folder starts empty and the tests that count
    // or list its files can expect exact results.
    QTemporaryDir folder_;
    test_support::ScriptedDialogs dialogs_;
};

TEST_F(Export, TextFilesReadBackByteByByte)
{
    struct Case {
        const char* what;
        std::vector<Row> rows;
        bool auditor;
        QByteArray expected;
    };
    // A quoted value has its inner quotes doubled: "x" with its own quotes becomes """x""", three
    // quotes on either side. In Windows-1252 ú is the byte FA, ñ is F1 and € is 80. The literals
    // are split after \xF1 because a hex escape swallows the hex digits that follow it: joined to
    // "ez" or "a", it would read the e or the a as part of the number.
    const Case cases[] = {
        {"an empty dataset gives an empty file", {}, false, {}},
        {"an empty first value keeps its tab; hidden fields go too; audit, calculated and look-up do not",
         {{QString(), QStringLiteral("Ana"), QStringLiteral("MGOMEZ")}, {QStringLiteral("A"), QStringLiteral("Luis"), {}}},
         false, "\tAna\tx\r\nA\tLuis\tx\r\n"},
        {"an auditor gets the audit columns",
         {{QStringLiteral("7"), QStringLiteral("Ana"), QStringLiteral("MGOMEZ")}}, true, "7\tAna\tMGOMEZ\tx\r\n"},
        {"a tab, a line break or a quote inside a value is quoted",
         {{QStringLiteral("a\tb"), QStringLiteral("dos\r\nlíneas"), QStringLiteral("\"x\"")}}, true,
         "\"a\tb\"\t\"dos\r\nl\xEDneas\"\t\"\"\"x\"\"\"\tx\r\n"},
        {"the suite's code page, one byte a letter and no mark before the first value",
         {{QStringLiteral("1"), QStringLiteral("Núñez € “Peña”"), {}}}, false, "1\tN\xFA\xF1" "ez \x80 \x93Pe\xF1" "a\x94\tx\r\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        gBoAuditoria = each.auditor;
        ExportForm form(each.rows);
        // The cases share one path, so from the second case on the export also has to replace a
        // file that is already there, with nothing left of the longer or shorter text before it.
        const QString file = path(QStringLiteral("datos.txt"));
        // The answer has to be queued before the click, because the save dialog asks for it while
        // Texto1Click is still running.
        dialogs_.answerFile(file);
        form.Texto1Click();
        EXPECT_EQ(contents(file), each.expected);
    }
}

TEST_F(Export, AValueTheCodePageCannotHoldIsNamedAndTheFileMayBeKeptInUtf8)
{
    // Rows 2 and 3 both hold characters outside the code page, and the question must name the
    // first one met, the Ł of row 2. The emoji takes two UTF-16 units, so the accepted file also
    // shows that such a pair is written as one UTF-8 character.
    const std::vector<Row> rows = {{QStringLiteral("1"), QStringLiteral("Ana"), {}},
                                   {QStringLiteral("2"), QStringLiteral("Łucja 東京"), {}},
                                   {QStringLiteral("3"), QStringLiteral("Eva 😀"), {}}};
    struct Case {
        const char* name;
        platform::ModalResult answer;
        QByteArray expected; // after the previous file's "antes"
    };
    const Case cases[] = {
        {"UTF-8 accepted: every character kept, with its mark", platform::ModalResult::Yes,
         QByteArrayLiteral("\xEF\xBB\xBF") + QStringLiteral("1\tAna\tx\r\n2\tŁucja 東京\tx\r\n3\tEva 😀\tx\r\n").toUtf8()},
        {"declined: the previous file stays", platform::ModalResult::No, "antes"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString file = path(QStringLiteral("datos.txt"));
        {
            // The inner block closes the file, and so flushes "antes" to disk, before the export
            // touches the same path.
            QFile previous(file);
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly | QIODevice::Truncate));
            previous.write("antes");
        }
        ExportForm form(rows);
        // The fixture's dialogs are shared by both cases and their requests add up, so the check
        // is on the increase rather than on the total.
        const std::size_t before = dialogs_.requests().size();
        dialogs_.answerWith(row.answer);
        // The file name is passed directly, so no save dialog opens and the single new request has
        // to be the question about UTF-8.
        form.ExportarArchivo(1, file);
        ASSERT_EQ(dialogs_.requests().size(), before + 1);
        const platform::DialogRequest& asked = dialogs_.requests().back();
        EXPECT_EQ(asked.text, QStringLiteral("La fila 2, campo NOM_EMPL, tiene el carácter «Ł», que la página de códigos "
                                             "Windows-1252 no admite.\r¿Guardar el archivo en UTF-8, que conserva todos "
                                             "los caracteres?"));
        EXPECT_EQ(contents(file), row.expected);
        // Both answers must take the override cursor away again, the refusal as well as the
        // completed export.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Export, AnyDatasetIsWrittenWithoutAFormAndNoneIsRefused)
{
    platform::ClientDataSet rows;
    rows.addField(QStringLiteral("NOM_EMPL"), FieldType::String, 20);
    rows.createDataSet();
    rows.append();
    rows.fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Peña"));
    rows.post();
    const QString file = path(QStringLiteral("filas.txt"));
    DataExport(&rows).write(DataExport::Kind::Text, file);
    EXPECT_EQ(contents(file), "Pe\xF1" "a\r\n");
    // A missing dataset and a closed one are refused with the same error type, whichever kind of
    // file is asked for here.
    EXPECT_THROW(DataExport(nullptr).write(DataExport::Kind::Xml, file), platform::EDatabaseError);
    rows.close();
    EXPECT_THROW(DataExport(&rows).write(DataExport::Kind::Text, file), platform::EDatabaseError);
}

TEST_F(Export, TheDialogOffersTheKindsFileAndCancellingWritesNothing)
{
    ExportForm form({{QStringLiteral("1"), QStringLiteral("Ana"), {}}});
    dialogs_.answerFile(path(QStringLiteral("datos.txt")));
    form.Texto1->trigger();
    dialogs_.answerFile(path(QStringLiteral("datos.xml")));
    form.XML1->trigger();
    form.Texto1->trigger(); // cancelled: nothing queued
    // A cancelled dialog is recorded too, hence three requests for two files.
    ASSERT_EQ(dialogs_.requests().size(), 3U);
    const platform::FileDialogRequest& text = dialogs_.requests()[0].fileDialog;
    const platform::FileDialogRequest& xml = dialogs_.requests()[1].fileDialog;
    EXPECT_EQ(dialogs_.requests()[0].kind, platform::DialogKind::FileSave);
    EXPECT_EQ(text.title, QStringLiteral("VarseL - Exportar "));
    EXPECT_EQ(xml.title, QStringLiteral("VarseL - Exportar "));
    EXPECT_EQ(platform::Dialogs::qtNameFilters(text.filter), QStringList{QStringLiteral("Texto (*.txt)")});
    EXPECT_EQ(text.defaultExtension, QStringLiteral("txt"));
    EXPECT_EQ(platform::Dialogs::qtNameFilters(xml.filter), QStringList{QStringLiteral("Archivos XML (*.xml)")});
    EXPECT_EQ(xml.defaultExtension, QStringLiteral("xml"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("datos.txt"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("datos.xml"))));
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), 2) << "the cancelled export wrote nothing";
}

TEST_F(Export, AnErrorMidExportLeavesThePreviousFileAndTheRowAsTheyWere)
{
    ExportForm form({{QStringLiteral("1"), QStringLiteral("Ana"), {}}, {QStringLiteral("2"), QStringLiteral("Luis"), {}},
                     {QStringLiteral("3"), QStringLiteral("Eva"), {}}});
    const QString file = path(QStringLiteral("datos.txt"));
    form.ExportarArchivo(1, file);
    const QByteArray previous = contents(file);
    ASSERT_FALSE(previous.isEmpty());

    // The form is left on row 2 so that a restored position can be told from the first row, the
    // last row or the row that failed.
    form.main->first();
    form.main->next();
    form.failingName = QStringLiteral("Eva"); // the third row cannot be read
    EXPECT_THROW(form.ExportarArchivo(1, file), platform::Exception);
    EXPECT_EQ(contents(file), previous);
    // Hidden files are listed as well, so a partly written temporary file would be noticed even
    // under a hidden name.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("datos.txt")});
    // No row has an empty name, so the rows can be calculated again. The export into the missing
    // folder below then fails because of the folder and not because of the third row.
    form.failingName.clear();
    EXPECT_EQ(form.main->recNo(), 2);
    EXPECT_FALSE(form.main->controlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A folder that does not exist: refused, and nothing left behind.
    EXPECT_THROW(form.ExportarArchivo(1, path(QStringLiteral("no/existe.txt"))), platform::EInOutError);
}

TEST_F(Export, XmlReadsBackAsThePacketWithItsChangeLog)
{
    ExportForm form({{QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("MGOMEZ")},
                     {QStringLiteral("2"), QStringLiteral("Luis"), {}}});
    // Editing a row that was already posted adds a change to the log, Luis to Luisa, so the packet
    // has more to carry than the current values.
    form.main->last();
    form.main->edit();
    form.main->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Luisa"));
    form.main->post();
    const QString file = path(QStringLiteral("datos.xml"));
    form.ExportarArchivo(2, file);

    platform::ClientDataSet readBack;
    readBack.loadFromFile(file);
    EXPECT_EQ(readBack.changeCount(), form.main->changeCount());
    // Without this check the comparison above would also pass if both logs were empty.
    EXPECT_GT(readBack.changeCount(), 0);
    EXPECT_EQ(readBack.data().cells, form.main->data().cells);
    // Names are compared in upper case because the audit column is declared as act_usua. Unlike
    // the text export, the packet carries that column although the audit flag is off; the
    // calculated and look-up fields stay out here too.
    QStringList names;
    for (const platform::Field* field : readBack.fields())
        names.append(field->fieldName().toUpper());
    EXPECT_EQ(names, (QStringList{QStringLiteral("COD"), QStringLiteral("NOM_EMPL"), QStringLiteral("ACT_USUA"),
                                  QStringLiteral("OCULTO")}));
}

} // namespace
