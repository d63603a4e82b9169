// The saved queries on disk: the INI files under the suite root, their names, and what
// loading corrects in them. No widgets: the dialog's side is in QbeDialogTest.

#include "qbe/SavedQueries.h"

#include "platform/errors/errors.h"
#include "support/QtPrinters.h"
#include "support/TemporarySuiteRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

using qbe::SavedQueries;

// Opened without text mode, so the "\r\n" of the expectations is compared as it lies on disk. A
// file that cannot be opened gives "(no file)", which keeps a file that is not there apart from an
// empty one.
QString contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no file)");
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only this
// helper: the calling test is marked as failed but goes on.
void writeFile(const QString& path, const QString& content)
{
    // Sections 0 to -2 drop the last part of the path: "/root/a/x.kqb" gives "/root/a". Folders
    // are made here so that a test can write without calling createFolder() first.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.toUtf8());
}

// Without a criterion the value is an empty string, so the same helper describes both a filled row
// of the grid and a bare column to be loaded.
TArCampos row(const QString& column, const QString& type, const QString& criterion = {})
{
    return {.lStNombCampo = column, .lStDescCampo = column, .lStTipoCampo = type, .lStValoCampo = criterion};
}

// googletest builds a new fixture for each test, so no saved query passes from one test to the
// next. root_ is declared before store_: the temporary root is there before the store is built and
// outlives it.
class SavedQueryFiles : public ::testing::Test {
protected:
    // Where the owner form's files are, spelled as the suite root holds them.
    QString folder() const { return root_.filePath(QStringLiteral("Consultas/TFrmPsLista")); }
    QString file(const QString& name) const { return folder() + u'/' + name + QStringLiteral(".kqb"); }

    test_support::TemporarySuiteRoot root_;
    SavedQueries store_{QStringLiteral("TFrmPsLista")};
};

TEST_F(SavedQueryFiles, AQueryIsWrittenAsTwoSectionsOfOneLineValues)
{
    store_.createFolder();
    // The four rows take different ways: blanks around "ana%" are cut, a criterion of blanks alone
    // counts as none, the two line breaks in "de la\r\n\r\nRosa%" become one space so that the
    // value fits its INI line, and the table prefix in "A.APE_EMPL" stays part of the key.
    store_.saveCriteria(QStringLiteral("SQL001"), {row("NOM_EMPL", "S", "  ana%  "), row("COD_CARG", "S", "   "),
                                                   row("A.APE_EMPL", "S", "de la\r\n\r\nRosa%"),
                                                   row("FEC_INGR", "D", "dd/mm/yyyy")});
    // Entries are keyed by their position from 0, so the first one is written as "0=NOM_EMPL -
    // ASC".
    store_.saveOrdering(QStringLiteral("SQL001"), {"NOM_EMPL - ASC", "FEC_INGR - DESC"});

    // Blank criteria are not written; the date placeholder is, loading corrects it.
    EXPECT_EQ(contentOf(file(QStringLiteral("SQL001"))),
              QStringLiteral("[SQL]\r\nNOM_EMPL=ana%\r\nA.APE_EMPL=de la Rosa%\r\nFEC_INGR=dd/mm/yyyy\r\n"
                             "[ORDER]\r\n0=NOM_EMPL - ASC\r\n1=FEC_INGR - DESC\r\n"));
    // The suite path is the Windows spelling with a drive and backslashes, although the file
    // itself lies under the temporary root.
    EXPECT_EQ(store_.fileSuitePath(QStringLiteral("SQL001")),
              QStringLiteral("c:\\Varsel\\Consultas\\TFrmPsLista\\SQL001.kqb"));
}

TEST_F(SavedQueryFiles, SavingAgainReplacesWrittenKeysAndKeepsTheOthers)
{
    store_.createFolder();
    store_.saveCriteria(QStringLiteral("Altas"), {row("NOM_EMPL", "S", "ana%"), row("APE_EMPL", "S", "Ruiz")});
    // "nom_empl" finds the key NOM_EMPL in spite of its case: the value becomes "eva%" and the key
    // keeps its first spelling. APE_EMPL has no criterion this time and is skipped, so "Ruiz" from
    // the first save remains.
    store_.saveCriteria(QStringLiteral("Altas"), {row("nom_empl", "S", "eva%"), row("APE_EMPL", "S")});
    EXPECT_EQ(contentOf(file(QStringLiteral("Altas"))), QStringLiteral("[SQL]\r\nNOM_EMPL=eva%\r\nAPE_EMPL=Ruiz\r\n"));
}

TEST_F(SavedQueryFiles, NothingToKeepStillMakesTheFileOfTheQuery)
{
    store_.createFolder();
    store_.saveCriteria(QStringLiteral("SQL001"), {row("NOM_EMPL", "S"), row("FEC_INGR", "D")});
    store_.saveOrdering(QStringLiteral("SQL001"), {});
    // An empty QString equals empty content but not "(no file)", so this checks both that the file
    // was made and that it holds no bytes, not even section headings.
    EXPECT_EQ(contentOf(file(QStringLiteral("SQL001"))), QString());
    EXPECT_EQ(store_.names(), QStringList{"SQL001"});

    const qbe::LoadedQuery loaded =
        store_.load(QStringLiteral("SQL001"), {row("NOM_EMPL", "S"), row("FEC_INGR", "D")}, "dd/mm/yyyy", "dd/mm/yyyy");
    // The result has one entry per row asked for, whatever the file holds. The date row comes back
    // empty: the placeholder is not filled in for a key that is absent.
    EXPECT_EQ(loaded.criteria, (QStringList{"", ""}));
    EXPECT_TRUE(loaded.ordering.isEmpty());
}

TEST_F(SavedQueryFiles, LoadingCorrectsOldPlaceholdersAndLineBreaksInTheFile)
{
    struct Case {
        const char* name;
        QString content;
        QString placeholder; // what the session's empty date rows show
        QString dateFormat;  // what the dialog writes picked dates with
        // One entry for each of the rows below, in their order, and empty where the file has no
        // key for the column.
        QStringList criteria;
        QStringList ordering;
        // The file afterwards; empty when it must not change.
        QString rewritten;
    };
    // A text, a date and a whole-number column. The second entry of each expected criteria list is
    // therefore the date, the one value that placeholder correction may touch.
    const std::vector<TArCampos> rows = {row("NOM_EMPL", "S"), row("FEC_INGR", "D"), row("COD_CARG", "I")};
    // In the first case the file holds "dd/mm/yyyy" and the session shows "yyyy/mm/dd": the loaded
    // value and the file both change, while the text row and [ORDER] stay. With " dd/mm/yyyy" the
    // loaded value loses its blank, but the file is left alone, since after trimming it already is
    // the session's placeholder. The month name in "2019/mar/01" must not be taken for format
    // letters.
    const std::vector<Case> cases = {
        {"a placeholder of another format becomes the session's",
         "[SQL]\r\nNOM_EMPL=ana%\r\nFEC_INGR=dd/mm/yyyy\r\n[ORDER]\r\n0=NOM_EMPL - ASC\r\n", "yyyy/mm/dd", "yyyy/mm/dd",
         {"ana%", "yyyy/mm/dd", ""}, {"NOM_EMPL - ASC"},
         "[SQL]\r\nNOM_EMPL=ana%\r\nFEC_INGR=yyyy/mm/dd\r\n[ORDER]\r\n0=NOM_EMPL - ASC\r\n"},
        {"a half-typed date is taken for a placeholder", "[SQL]\r\nFEC_INGR=> 01/mm/2019\r\n", "dd/mm/yyyy",
         "dd/mm/yyyy", {"", "dd/mm/yyyy", ""}, {}, "[SQL]\r\nFEC_INGR=dd/mm/yyyy\r\n"},
        {"format letters without a separator are a placeholder too", "[SQL]\r\nFEC_INGR=yyyymmdd\r\n",
         "dd/mm/yyyy", "dd/mm/yyyy", {"", "dd/mm/yyyy", ""}, {}, "[SQL]\r\nFEC_INGR=dd/mm/yyyy\r\n"},
        {"the placeholder of the session stays", "[SQL]\r\nFEC_INGR= dd/mm/yyyy\r\n", "dd/mm/yyyy", "dd/mm/yyyy",
         {"", "dd/mm/yyyy", ""}, {}, ""},
        {"a date saved with a month name stays a date", "[SQL]\r\nFEC_INGR=2019/mar/01\r\n", "yyyy/mmm/dd",
         "yyyy/mmm/dd", {"", "2019/mar/01", ""}, {}, ""},
        {"a format picked from the menu does not replace the session's placeholder",
         "[SQL]\r\nFEC_INGR=dd/mm/yyyy\r\n", "dd/mm/yyyy", "yyyy-mm-dd", {"", "dd/mm/yyyy", ""}, {}, ""},
        {"a date and letters of a text row stay",
         "[SQL]\r\nNOM_EMPL=y/m\r\nFEC_INGR=between '01/02/2019' and '03/02/2019'\r\n", "yyyy/mm/dd",
         "yyyy/mm/dd", {"y/m", "between '01/02/2019' and '03/02/2019'", ""}, {}, ""},
        {"a value on several lines is put on one", "[SQL]\r\nCOD_CARG=IN (1,\r2)\r\n", "dd/mm/yyyy", "dd/mm/yyyy",
         {"", "", "IN (1, 2)"}, {}, "[SQL]\r\nCOD_CARG=IN (1, 2)\r\n"},
        {"keys and sections in any case, ordering in the order of the lines",
         "[sql]\r\nnom_empl=eva\r\n[Order]\r\n1=COD_CARG - DESC\r\n0=NOM_EMPL - ASC\r\n", "dd/mm/yyyy",
         "dd/mm/yyyy", {"eva", "", ""}, {"COD_CARG - DESC", "NOM_EMPL - ASC"}, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString path = file(QStringLiteral("Prueba"));
        // WriteOnly truncates the file, so each case starts from its own content although all of
        // them use the same query name.
        writeFile(path, each.content);
        const qbe::LoadedQuery loaded = store_.load(QStringLiteral("Prueba"), rows, each.placeholder, each.dateFormat);
        EXPECT_EQ(loaded.criteria, each.criteria);
        EXPECT_EQ(loaded.ordering, each.ordering);
        // A case without a rewritten text compares with the original bytes. Loading must then not
        // even tidy the file: in the last case "[sql]" and the line order 1, 0 have to survive.
        EXPECT_EQ(contentOf(path), each.rewritten.isEmpty() ? each.content : each.rewritten);
    }
}

TEST_F(SavedQueryFiles, AMissingQueryLoadsEmptyAndCreatesNothing)
{
    const qbe::LoadedQuery loaded =
        store_.load(QStringLiteral("Ninguna"), {row("NOM_EMPL", "S"), row("FEC_INGR", "D")}, "dd/mm/yyyy", "dd/mm/yyyy");
    EXPECT_EQ(loaded.criteria, (QStringList{"", ""}));
    EXPECT_TRUE(loaded.ordering.isEmpty());
    // The test never calls createFolder(), so a folder found here could only come from load().
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(SavedQueryFiles, TheListIsInNameOrderWhateverTheCaseOfNamesAndFolders)
{
    EXPECT_TRUE(store_.names().isEmpty()) << "first use: no folder yet";
    // Another program of the suite spelled the folders its own way.
    const QString folder = root_.filePath(QStringLiteral("CONSULTAS/tfrmpslista"));
    // The files are empty, because the list depends on names alone. They cover the extension in
    // both cases and one file of another kind, which must be left out.
    for (const char* name : {"beta.kqb", "SQL002.KQB", "Alta.kqb", "sql001.kqb", "notas.txt"})
        writeFile(folder + u'/' + QString::fromLatin1(name), {});
    // The names lose their extension and keep their spelling. Order ignores case: by character
    // code "SQL002" would come before "beta".
    EXPECT_EQ(store_.names(), (QStringList{"Alta", "beta", "sql001", "SQL002"}));
}

TEST_F(SavedQueryFiles, NewNamesCountOnFromTheNumberGivenPastTakenFiles)
{
    struct Case {
        const char* name;
        int number;
        QString expected;
    };
    store_.createFolder();
    for (const char* taken : {"SQL003.kqb", "sql004.kqb", "SQL256.kqb"})
        writeFile(folder() + u'/' + QString::fromLatin1(taken), {});
    // The result is the first free number from the one given, not the highest plus one. For 3,
    // SQL003 is taken and sql004 is too in spite of its case, which gives SQL005; for 2 nothing is
    // taken, although higher numbers exist. Three digits are a minimum width, so 1000 is not cut.
    const std::vector<Case> cases = {
        {"three digits at least", 1, "SQL001"},
        {"a deleted query's number is used again", 2, "SQL002"},
        {"a number taken, in any case, moves on", 3, "SQL005"},
        {"past 255 the numbers go on", 255, "SQL255"},
        {"and past 256", 256, "SQL257"},
        {"four digits when needed", 1000, "SQL1000"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(store_.newName(each.number), each.expected);
    }
}

TEST_F(SavedQueryFiles, MoreThan255QueriesRowsAndEntriesAreAllKept)
{
    store_.createFolder();
    std::vector<TArCampos> rows;
    QStringList ordering;
    for (int index = 0; index < 300; ++index) {
        rows.push_back(row(QStringLiteral("COL_%1").arg(index, 4, 10, QLatin1Char('0')), "S", QString::number(index)));
        ordering << QStringLiteral("COL_%1 - ASC").arg(index, 4, 10, QLatin1Char('0'));
        // Each name is turned into a file at once, so the numbers 1 to 300 give SQL001 to SQL300,
        // running past 255.
        writeFile(file(store_.newName(index + 1)), {});
    }
    EXPECT_EQ(store_.names().size(), 300);
    EXPECT_EQ(store_.names().last(), QStringLiteral("SQL300"));

    // Saved after the names are counted, as this file would make them 301.
    store_.saveCriteria(QStringLiteral("Grande"), rows);
    store_.saveOrdering(QStringLiteral("Grande"), ordering);
    const qbe::LoadedQuery loaded = store_.load(QStringLiteral("Grande"), rows, "dd/mm/yyyy", "dd/mm/yyyy");
    // Must stop the test on a wrong size, because last() on an empty list is not allowed.
    ASSERT_EQ(loaded.criteria.size(), 300);
    EXPECT_EQ(loaded.criteria.last(), QStringLiteral("299"));
    // The keys run from 0 to 299. Sorting them as text would put 10 before 2 and break this
    // comparison.
    EXPECT_EQ(loaded.ordering, ordering);
}

TEST_F(SavedQueryFiles, RenameAndRemove)
{
    struct Case {
        const char* name;
        QString from;
        QString to;
        // Empty: the rename succeeds.
        bool refused;
        // The names expected afterwards, in name order. A refused rename must leave all three as
        // they were.
        QStringList listed;
    };
    const std::vector<Case> cases = {
        {"blanks around the new name are not kept", "SQL002", "  Altas ", false, {"Altas", "SQL001", "SQL003"}},
        {"only the case changes", "SQL001", "sql001", false, {"sql001", "SQL002", "SQL003"}},
        {"a query of that name exists, in another case", "SQL001", "sql002", true, {"SQL001", "SQL002", "SQL003"}},
        {"the query is gone", "SQL009", "Otra", true, {"SQL001", "SQL002", "SQL003"}},
        {"a blank name", "SQL001", "   ", true, {"SQL001", "SQL002", "SQL003"}},
        {"the same name does nothing", "SQL001", "SQL001", false, {"SQL001", "SQL002", "SQL003"}},
        {"the same name between blanks does nothing", "SQL001", " SQL001 ", false, {"SQL001", "SQL002", "SQL003"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A rename changes the folder, so each case starts again from the same three files. Each
        // file holds its own name as criterion, which shows later whose content it is.
        QDir(folder()).removeRecursively();
        store_.createFolder();
        for (const char* name : {"SQL001", "SQL002", "SQL003"})
            writeFile(file(QString::fromLatin1(name)), QStringLiteral("[SQL]\r\nNOM_EMPL=%1\r\n").arg(name));
        QString error;
        // A refusal is recognised by the exception's message, so it must not be empty. Another
        // kind of exception is not caught here and fails the test.
        try {
            store_.rename(each.from, each.to);
        } catch (const platform::EInOutError& refused) {
            error = refused.message();
        }
        EXPECT_EQ(!error.isEmpty(), each.refused) << error.toStdString();
        EXPECT_EQ(store_.names(), each.listed);
    }
    // The folder is still that of the last case, a rename of SQL001 to itself between blanks: it
    // must not have emptied or replaced the file.
    EXPECT_EQ(contentOf(file(QStringLiteral("SQL001"))), QStringLiteral("[SQL]\r\nNOM_EMPL=SQL001\r\n"));

    // Names are matched without regard to case here too. The second call finds the file gone and
    // reports that by false, not by an exception.
    EXPECT_TRUE(store_.remove(QStringLiteral("sql002")));
    EXPECT_FALSE(store_.remove(QStringLiteral("SQL002")));
    EXPECT_EQ(store_.names(), (QStringList{"SQL001", "SQL003"}));
}

TEST_F(SavedQueryFiles, ANameThatWouldLeaveTheFolderIsRefusedWhateverTheOperation)
{
    const std::vector<TArCampos> rows = {row("NOM_EMPL", "S")};
    // The store's operations are brought to one signature, so that every name below is tried with
    // each of them. The lambdas capture by reference and must not outlive the test.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> operations = {
        {"save the criteria", [&](const QString& name) { store_.saveCriteria(name, rows); }},
        {"save the ordering", [&](const QString& name) { store_.saveOrdering(name, {"NOM_EMPL - ASC"}); }},
        {"load", [&](const QString& name) { store_.load(name, rows, "dd/mm/yyyy", "dd/mm/yyyy"); }},
        {"remove", [&](const QString& name) { store_.remove(name); }},
        {"rename to it", [&](const QString& name) { store_.rename(QStringLiteral("SQL001"), name); }},
    };
    for (const QString name : {"../../x", "..", "a/b", "a\\b", "c:x", "a*", "x?"}) {
        for (const auto& [operation, act] : operations) {
            SCOPED_TRACE(name.toStdString() + ": " + operation);
            // The parent folder is removed, not just the form's own, so that nothing left by the
            // previous operation is counted below.
            QDir(root_.filePath(QStringLiteral("Consultas"))).removeRecursively();
            store_.createFolder();
            writeFile(file(QStringLiteral("SQL001")), QStringLiteral("[SQL]\r\nNOM_EMPL=ana%\r\n"));
            QString error;
            try {
                act(name);
            } catch (const platform::EInOutError& refused) {
                error = refused.message();
            }
            // The message repeats the name exactly as it was given, and is the same for all the
            // operations.
            EXPECT_EQ(error, QStringLiteral("El nombre de la consulta \"") + name
                                 + QStringLiteral("\" no es válido: no puede llevar \"..\" ni los caracteres "
                                                  "\\ / : * ? \" < > |"));
            EXPECT_EQ(store_.names(), QStringList{"SQL001"});
            // The search starts at the suite root because a list of the form's folder would miss a
            // file written beside it: from Consultas/TFrmPsLista, "../../x" leads to the root
            // itself.
            QDirIterator everything(root_.path(), QDir::Files, QDirIterator::Subdirectories);
            QStringList files;
            while (everything.hasNext())
                files << everything.next();
            EXPECT_EQ(files, QStringList{file(QStringLiteral("SQL001"))});
        }
    }
}

} // namespace
