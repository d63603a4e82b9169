// The query-by-example dialog driven as a user drives it: through its named controls, on
// the offscreen platform, with every message box and the calendar answered by a script.
// The end-to-end cases run the button's click on a real query of the in-process server.

#include "qbe/QbeDialog.h"

#include "controls/CodeComboBox.h"
#include "controls/DateEdit.h"
#include "platform/app/Application.h"
#include "platform/errors/errors.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "qbe/QbeButton.h"
#include "platform/format/FormatSettings.h"
#include "qbe/StringGrid.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/TemporarySuiteRoot.h"
#include "support/server/DemoServer.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <stdexcept>

using platform::DialogIcon;
using platform::ModalResult;
using test_support::ScriptedDialogs;

// The form that owns the button; its class names the folder of its saved queries.
class TFrmPrueba : public QWidget {
    Q_OBJECT
};

namespace {

// Looks the control up by its object name anywhere below the given widget, and the type must match
// as well. A missing name throws with the name in the message, so a renamed control ends the test
// with a clear error instead of a null dereference further on. The result is therefore never null
// and callers use it directly.
template <class Control>
Control& control(QWidget& dialog, const char* name)
{
    auto* found = dialog.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return *found;
}

// Without a name this is the criteria grid of the first page. The filter page has two grids of the
// same type, SGAdicContr and SGAdicEmple, which tests ask for by name.
qbe::StringGrid& grid(QWidget& dialog, const char* name = "StringGrid1")
{
    return control<qbe::StringGrid>(dialog, name);
}

// Sends a real press and release to the button instead of calling its slot, so the whole path from
// mouse event to handler is exercised.
void press(QWidget& dialog, const char* button)
{
    QTest::mouseClick(&control<QToolButton>(dialog, button), Qt::LeftButton);
}

// Finds a field's row by its column name, which the grid keeps in column 3. Row 0 holds the
// titles, so the search starts at 1 and the result counts the title row: with employeeFields(),
// NOM_EMPL is row 2. Take one off before passing it to item(), which counts from the first data
// row.
int rowOf(const qbe::StringGrid& criteria, const QString& column)
{
    for (int row = 1; row < criteria.RowCount(); ++row) {
        if (criteria.Cells(3, row) == column)
            return row;
    }
    throw std::runtime_error("no row for " + column.toStdString());
}

// F2 on the cell, then the text typed over what the cell held.
void typeInto(qbe::StringGrid& target, int row, const QString& text)
{
    // Column 1 holds the criterion, and the row has to be current before F2, because the key opens
    // the editor on the current cell.
    target.SelectCell(1, row);
    QTest::keyClick(&target, Qt::Key_F2);
    QLineEdit* editor = target.InplaceEditor();
    // A failed ASSERT leaves just this helper; the calling test goes on and fails at its next
    // check.
    ASSERT_NE(editor, nullptr);
    // Selecting the text makes the first key replace it. With an empty text no key is sent, so the
    // cell keeps its content and the call merely selects the row and leaves its editor open;
    // several tests pass "" for that effect.
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// Keys as the window system delivers them: each to whatever has the focus when it comes.
void typeAtTheFocus(const QString& text)
{
    // The focus is looked up again for each character because the first key may open a cell editor
    // that takes the focus, and the following keys have to land there. Characters are sent as
    // Latin-1, so the text must stay within that range.
    for (const QChar key : text)
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
}

// Leaves the row selected and its editor open. Tests build on both: an operator chosen next goes
// to this row, and Escape or Enter can be sent to the open editor.
void typeCriterion(QWidget& dialog, const QString& column, const QString& text)
{
    qbe::StringGrid& criteria = grid(dialog);
    typeInto(criteria, rowOf(criteria, column), text);
}

// Reads the cell and not the editor. That is enough even while an editor is open, since typed text
// reaches the cell with each key.
QString criterionOf(QWidget& dialog, const QString& column)
{
    const qbe::StringGrid& criteria = grid(dialog);
    return criteria.Cells(1, rowOf(criteria, column));
}

// Takes grid coordinates, in which row 0 is the title row, and turns them into the item's
// coordinates by taking one off: row 4 is item row 3. The click point comes from the item's
// visible rectangle, so the cell has to be scrolled into view.
void doubleClick(qbe::StringGrid& target, int col, int row)
{
    // A widget's double-click event follows the press and release of a first click.
    const QPoint centre = target.visualItemRect(target.item(row - 1, col)).center();
    QTest::mouseClick(target.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(target.viewport(), Qt::LeftButton, {}, centre);
}

void chooseOperator(QWidget& dialog, int index)
{
    auto& combo = control<TKsCmbCodigo>(dialog, "KsCmbCodigo1");
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user. The signal is emitted by hand so that the dialog reacts as it does to a real
    // choice, and also when the index was already the current one.
    combo.setCurrentIndex(index);
    Q_EMIT combo.activated(index);
}

// The editor of a caption being renamed (closed editors linger hidden until deleted).
QLineEdit* captionEditor(QListWidget& list)
{
    for (QLineEdit* editor : list.findChildren<QLineEdit*>()) {
        if (editor->isVisible())
            return editor;
    }
    // Null means that no caption is being edited, which tests check before typing.
    return nullptr;
}

QStringList entriesOf(const QListWidget& list)
{
    QStringList texts;
    for (int index = 0; index < list.count(); ++index)
        texts << list.item(index)->text();
    return texts;
}

// The calendar answers with the date, or is cancelled.
void pickInCalendar(ScriptedDialogs& dialogs, std::optional<QDate> date)
{
    // Must be called before the double-click that opens the calendar, since the answer has to be
    // waiting when the calendar runs. The date is captured by value because the lambda runs after
    // this function has returned.
    dialogs.answerExec([date](QDialog& calendar) {
        if (!date)
            return int(QDialog::Rejected);
        control<QCalendarWidget>(calendar, "MnthClndrVarsel").setSelectedDate(*date);
        return int(QDialog::Accepted);
    });
}

// The order fixes the numbers used throughout: fields[1] is NOM_EMPL in grid row 2, and fields[3]
// is FEC_NACI in grid row 4. The third value is the type letter shown in the TIPO column; "D"
// marks the one date row, which gets a placeholder and a calendar.
std::vector<TArCampos> employeeFields()
{
    return {{"COD_EMPL", "Identificación", "I", ""},
            {"NOM_EMPL", "Nombres", "S", ""},
            {"APE_EMPL", "Apellidos", "S", ""},
            {"FEC_NACI", "Fecha de Nacimiento", "D", ""},
            {"SEX_EMPL", "Sexo", "S", ""}};
}

// Builds the plainest call: the text opens its own WHERE, no filter page, no restriction, no
// earlier criteria. Tests change single members afterwards. The call works on the caller's vector,
// not on a copy, so accepted criteria are read back from it and it must outlive the call.
QbeDialogCall callFor(std::vector<TArCampos>& fields)
{
    return QbeDialogCall{.FBoBiEmple = false,
                         .FBoNmContr = false,
                         .PermiteFiltro = false,
                         .FStTabla = {},
                         .FBoFiltroAdicionalContr = false,
                         .FBoFiltroAdicionalEmple = false,
                         .FiltrosAdicionales = {},
                         .FStValorIndicador = {},
                         .gArCampos = fields,
                         .AbreWhere = true,
                         .Criterios = {},
                         .Restingir = false,
                         .PregTodo = false,
                         .FormatoFecha = QStringLiteral("dd/mm/yyyy")};
}

// The script also records the dialogs that were run, such as the query dialog and the calendar.
// They are left out here, so an empty list means that the user was told and asked nothing.
QStringList messagesOf(const ScriptedDialogs& dialogs)
{
    QStringList texts;
    for (const platform::DialogRequest& request : dialogs.requests()) {
        if (request.kind == platform::DialogKind::MessageBox)
            texts << request.text;
    }
    return texts;
}

// Fixture for the tests that call the dialog directly, without a button or a server. run() opens
// the dialog on a prepared call and lets a lambda play the user while the dialog is running.
class QbeDialogTest : public ::testing::Test {
protected:
    // Opening the dialog changes the session's short date format, which is global to the process.
    // Without this reset the format of one test would decide how the next one reads its dates.
    void TearDown() override { platform::resetFormatSettings(); }

    // Runs the dialog as the button does. The user acts in the shown dialog; the dialog
    // ends the way the user's last action left it (closed with OK or still open).
    bool run(QbeDialogCall& call, const std::function<void(TKQBE&)>& user)
    {
        // The script is set before the dialog is opened. FboGn_LlamarQBE then fills the controls
        // and runs the dialog, and at that moment this lambda is called in place of an event loop.
        // Capturing by reference works because the lambda finishes before run() returns.
        dialogs.answerExec([&](QDialog& shown) {
            auto& dialog = static_cast<TKQBE&>(shown);
            dialog.show();
            // Focus checks and keys sent to the focused widget need an active window, and the
            // pending events have to be handled before the focus settles. Without these two lines
            // hasFocus() would be false for the search edit.
            QApplication::setActiveWindow(&dialog);
            QApplication::processEvents();
            user(dialog);
            return dialog.result();
        });
        // A new dialog is made for each run, so what a second run shows comes from the call, the
        // fields or the saved files, and not from leftover controls.
        TKQBE dialog(&owner);
        return dialog.FboGn_LlamarQBE(call);
    }

    // Declared first and so destroyed last, after the owner form and the dialog script.
    test_support::TemporarySuiteRoot root;
    ScriptedDialogs dialogs;
    // Parent of the dialog. Its class name, TFrmPrueba, becomes the name of the folder under
    // Consultas in the saved query tests.
    TFrmPrueba owner;
};

// Checks the opening state against one field with an earlier criterion and one empty date field.
// Six rows are the title row plus the five fields of employeeFields().
TEST_F(QbeDialogTest, ShowsTheFieldsOneRowEachWithTheirTypeAndLastCriterion)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[1].lStValoCampo = QStringLiteral("ana%");
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VARSEL QBE - Query by Example Ver 19.0.2.1"));
        EXPECT_EQ(dialog.size(), QSize(636, 366));
        const qbe::StringGrid& criteria = grid(dialog);
        ASSERT_EQ(criteria.RowCount(), 6);
        // Three rows are read across the four columns: the titles in row 0, the text field with
        // its criterion in row 2, and the date field in row 4.
        QStringList titles, rowTwo, dateRow;
        for (int col = 0; col < 4; ++col) {
            titles << criteria.Cells(col, 0);
            rowTwo << criteria.Cells(col, 2);
            dateRow << criteria.Cells(col, 4);
        }
        EXPECT_EQ(titles, (QStringList{"DESCRIPCION", "EXPRESION QBE", "TIPO", "CAMPO"}));
        EXPECT_EQ(rowTwo, (QStringList{"Nombres", "ana%", "S", "NOM_EMPL"}));
        // An empty date row shows the date format it expects.
        EXPECT_EQ(dateRow, (QStringList{"Fecha de Nacimiento", "dd/mm/yyyy", "D", "FEC_NACI"}));
        EXPECT_TRUE(control<QLineEdit>(dialog, "Edit1").hasFocus());
        EXPECT_EQ(control<QLabel>(dialog, "LblNada").text(), QStringLiteral("ORVALIA"));
        EXPECT_EQ(control<QListWidget>(dialog, "ListBoxO").count(), 0);
        for (const char* name : {"SpdBttnAceptar", "SpdBttnCancelar", "SpdBtnCriterio", "SpdBttnLimpiar", "SpBttnAyuda",
                                 "SpbArriba", "SpdBttnBorrado", "SpbAbajo", "SpdBttnAnterior", "SpdBttnSiguiente",
                                 "SpdBttnBorraConsulta", "SpdBttnNueva", "SpeedButton1", "SpeedButton2"})
            EXPECT_NO_THROW(control<QToolButton>(dialog, name)) << name;
        EXPECT_FALSE(control<TKsFecha>(dialog, "KsFchQBE").isVisible());
    });
}

// The type and name columns must stay as they are because the dialog builds its SQL from the
// column names. A key pressed there opens no editor and leaves the cell unchanged.
TEST_F(QbeDialogTest, OnlyTheCriterionColumnTakesTyping)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        for (const int col : {2, 3}) {
            criteria.SelectCell(col, 2);
            QTest::keyClicks(&criteria, QStringLiteral("X"));
            EXPECT_EQ(criteria.InplaceEditor(), nullptr) << "column " << col;
        }
        EXPECT_EQ((QStringList{criteria.Cells(2, 2), criteria.Cells(3, 2)}), (QStringList{"S", "NOM_EMPL"}));
        // The description column cannot even be selected.
        criteria.SelectCell(1, 2);
        // Left from column 1 would reach the description in column 0; the current column stays 1.
        QTest::keyClick(&criteria, Qt::Key_Left);
        EXPECT_EQ(criteria.Col(), 1);
        // The first key opens the editor, which then has the keyboard.
        QTest::keyClick(&criteria, Qt::Key_M);
        ASSERT_NE(criteria.InplaceEditor(), nullptr);
        // The second key is sent to the editor itself, because QTest delivers to the widget it is
        // given and does not follow the focus. Together the two keys give "m%".
        QTest::keyClick(criteria.InplaceEditor(), Qt::Key_Percent);
        EXPECT_EQ(criteria.Cells(1, 2), QStringLiteral("m%")) << "what is typed is in the cell at once";
    });
}

// Guards the moment between a click on a cell and the opening of its editor, which waits to see
// whether a double-click follows. Keys typed in that gap must neither be lost nor overwritten by
// the late editor. The old criterion "old" is there so that a mixture of old and new text would
// show.
TEST_F(QbeDialogTest, WhatIsTypedRightAfterAClickArrivesWhole)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[2].lStValoCampo = QStringLiteral("old");
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        // The search selects the row; a click on its criterion cell, then typing at once,
        // faster than a double click could follow.
        QTest::keyClicks(&control<QLineEdit>(dialog, "Edit1"), QStringLiteral("apel"));
        const int row = rowOf(criteria, QStringLiteral("APE_EMPL"));
        // "apel" matches the description "Apellidos" whatever its case, so the row of APE_EMPL,
        // row 3, is already current when the click comes. That is the situation in which a click
        // on the cell starts the delayed editor.
        ASSERT_EQ(criteria.Row(), row);
        const QPoint centre = criteria.visualItemRect(criteria.item(row - 1, 1)).center();
        QTest::mouseClick(criteria.viewport(), Qt::LeftButton, {}, centre);
        // Typing starts at once, with no events processed after the click, so the editor of the
        // click cannot have opened yet. The cell must then hold the new text alone, with nothing
        // left of "old".
        typeAtTheFocus(QStringLiteral("Contador%"));
        EXPECT_EQ(criteria.Cells(1, row), QStringLiteral("Contador%"));
        // The editor the click would open once no double click can follow must not take
        // back what was typed meanwhile.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // One more key after the wait shows that the editor still holds the text with the cursor
        // at its end. An editor opened again would have replaced or selected "Contador%".
        typeAtTheFocus(QStringLiteral("x"));
        EXPECT_EQ(criteria.Cells(1, row), QStringLiteral("Contador%x"));
        // A slow click opens the editor on its own, as before.
        criteria.SelectCell(1, rowOf(criteria, QStringLiteral("NOM_EMPL")));
        QApplication::processEvents();
        const QPoint names =
            criteria.visualItemRect(criteria.item(rowOf(criteria, QStringLiteral("NOM_EMPL")) - 1, 1)).center();
        QTest::mouseClick(criteria.viewport(), Qt::LeftButton, {}, names);
        // Here nothing is typed, so the editor has to appear by itself after the double-click
        // interval. The wait polls for it instead of assuming a fixed delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return criteria.InplaceEditor() != nullptr; }));
    });
}

// Runs the same input twice, once opening the WHERE clause and once continuing an existing one
// with a table qualifier. The conditions come out in the order of the fields, not of typing:
// NOM_EMPL is typed first, yet COD_EMPL leads. A plain text value becomes an UPPER ... like pair,
// an operator such as IN is kept as typed, and a bare date gets "=" and quotes.
TEST_F(QbeDialogTest, AcceptingReturnsTheCriteriaTextAndTheRowsCriteria)
{
    struct Case {
        const char* name;
        QString table;
        bool opensWhere;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"opening the WHERE clause", QString(), true,
         " where  (COD_EMPL IN (1,2)) and (UPPER(NOM_EMPL) like UPPER('ana%')) and (FEC_NACI = '01/02/1980') "
         "order by NOM_EMPL ASC"},
        {"after a clause, qualified with the main table", QStringLiteral("E"), false,
         " and (E.COD_EMPL IN (1,2)) and (UPPER(E.NOM_EMPL) like UPPER('ana%')) and (E.FEC_NACI = '01/02/1980') "
         "order by E.NOM_EMPL ASC"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        call.FStTabla = each.table;
        call.AbreWhere = each.opensWhere;
        // The dialog appends to the text it is given, so a starting word shows that it is kept in
        // front of the criteria.
        call.Criterios = QStringLiteral("SELECT");
        const bool accepted = run(call, [](TKQBE& dialog) {
            typeCriterion(dialog, "NOM_EMPL", "ana%");
            typeCriterion(dialog, "COD_EMPL", "IN (1,2)");
            typeCriterion(dialog, "FEC_NACI", "01/02/1980");
            // The ordering button takes the column of the selected row. Typing the date left
            // FEC_NACI selected, so NOM_EMPL has to be selected again first.
            grid(dialog).SelectCell(1, rowOf(grid(dialog), "NOM_EMPL"));
            press(dialog, "SpdBtnCriterio");
            press(dialog, "SpdBttnAceptar");
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(call.Criterios, QStringLiteral("SELECT") + each.expected);
        EXPECT_EQ(fields[0].lStValoCampo, QStringLiteral("IN (1,2)"));
        EXPECT_EQ(fields[1].lStValoCampo, QStringLiteral("ana%"));
        // APE_EMPL got no criterion and must come back empty.
        EXPECT_EQ(fields[2].lStValoCampo, QString());
        EXPECT_TRUE(messagesOf(dialogs).isEmpty());
    }
}

// Starts with values that differ from what the user enters, so a cancel that let anything through
// would show. The old criterion "ana%" must survive the typed "eva%", and the indicator "A" must
// survive the checked box J, which on acceptance would have made it "AJ".
TEST_F(QbeDialogTest, CancellingChangesNeitherTheTextNorTheCriteria)
{
    for (const char* how : {"Cancelar", "Escape", "Cancelar of the filter page"}) {
        SCOPED_TRACE(how);
        std::vector<TArCampos> fields = employeeFields();
        fields[1].lStValoCampo = QStringLiteral("ana%");
        QbeDialogCall call = callFor(fields);
        call.PermiteFiltro = true;
        call.FStValorIndicador = QStringLiteral("A");
        const bool accepted = run(call, [how](TKQBE& dialog) {
            typeCriterion(dialog, "NOM_EMPL", "eva%");
            control<QCheckBox>(dialog, "CBIndActiJ").setChecked(true);
            const QString action = QString::fromLatin1(how);
            if (action == u"Escape") {
                // The first Escape leaves the criterion's editor, the second the dialog.
                QTest::keyClick(grid(dialog).InplaceEditor(), Qt::Key_Escape);
                QTest::keyClick(&grid(dialog), Qt::Key_Escape);
            } else {
                // SpeedButton2 is the filter page's own cancel button and has to behave like the
                // one on the first page.
                press(dialog, action == u"Cancelar" ? "SpdBttnCancelar" : "SpeedButton2");
            }
        });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(call.Criterios, QString());
        EXPECT_EQ(fields[1].lStValoCampo, QStringLiteral("ana%"));
        EXPECT_EQ(call.FStValorIndicador, QStringLiteral("A"));
    }
}

// The three places handle Enter differently by default: a cell editor would merely close, and a
// list would treat it as activating an entry. In each of them the key has to accept the dialog,
// with the criterion typed just before already included.
TEST_F(QbeDialogTest, EnterAnywhereClosesWithOk)
{
    for (const char* where : {"the criterion's editor", "the search edit", "the ordering list"}) {
        SCOPED_TRACE(where);
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        const bool accepted = run(call, [where](TKQBE& dialog) {
            typeCriterion(dialog, "APE_EMPL", "Ruiz");
            const QString place = QString::fromLatin1(where);
            // The list is the default target; the two tests on the name replace it for the other
            // cases. The editor exists at this point because typeCriterion leaves it open.
            QWidget* target = &control<QListWidget>(dialog, "ListBoxO");
            if (place.contains(u"editor"))
                target = grid(dialog).InplaceEditor();
            else if (place.contains(u"search"))
                target = &control<QLineEdit>(dialog, "Edit1");
            QTest::keyClick(target, Qt::Key_Return);
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(call.Criterios, QStringLiteral(" where  (UPPER(APE_EMPL) like UPPER('Ruiz'))"));
    }
}

// A Qt table view normally uses Tab to move from cell to cell, which would trap the keyboard in
// the grid. The order checked is search edit, criteria grid, operator combo.
TEST_F(QbeDialogTest, TabGoesFromTheSearchToTheGridAndOnToTheOperators)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        auto& search = control<QLineEdit>(dialog, "Edit1");
        search.setFocus();
        QTest::keyClick(&search, Qt::Key_Tab);
        EXPECT_TRUE(grid(dialog).hasFocus());
        QTest::keyClick(&grid(dialog), Qt::Key_Tab);
        EXPECT_TRUE(control<TKsCmbCodigo>(dialog, "KsCmbCodigo1").hasFocus()) << "Tab leaves the grid";
    });
}

// Escape works from the inside out: open list, cell editor, then the dialog. A question comes only
// when a criterion was typed in this session, so "ana%" from the last call closes without one and
// the typed "gomez%" does not.
TEST_F(QbeDialogTest, EscClosesTheOperatorListThenTheDialogAskingWhenCriteriaWereTyped)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[1].lStValoCampo = QStringLiteral("ana%");
    QbeDialogCall call = callFor(fields);
    run(call, [this](TKQBE& dialog) {
        auto& operators = control<TKsCmbCodigo>(dialog, "KsCmbCodigo1");
        operators.setFocus();
        operators.showPopup();
        QWidget* popup = operators.view();
        // The popup may be shown and hidden with a delay, so both changes are waited for. Sending
        // Escape too early would hit the dialog instead of the list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
        QTest::keyClick(popup, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }));
        EXPECT_TRUE(dialog.isVisible()) << "the first Esc closes only the list";

        // Nothing typed yet: the criterion shown is the one of last time.
        QTest::keyClick(&operators, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(messagesOf(dialogs).isEmpty());
        // -1 is neither Rejected (0) nor Accepted (1). Setting it lets the check after the answer
        // No tell a dialog that stayed open from one that was rejected again.
        dialog.setResult(-1);

        typeCriterion(dialog, "APE_EMPL", "gomez%");
        // This Escape goes to the editor and merely closes it. The ones sent to the grid
        // afterwards are those that try to close the dialog.
        QTest::keyClick(grid(dialog).InplaceEditor(), Qt::Key_Escape);
        // The answer has to be queued before the key, because the message box appears and is
        // answered while the key is being handled.
        dialogs.queue(platform::DialogAnswer{ModalResult::No, std::nullopt, 0});
        QTest::keyClick(&grid(dialog), Qt::Key_Escape);
        EXPECT_EQ(messagesOf(dialogs), QStringList{QStringLiteral(
                                           "Se perderán los criterios escritos. ¿Desea cerrar la consulta sin aplicarlos?")});
        EXPECT_EQ(dialog.result(), -1) << "No keeps the dialog and what was typed";
        EXPECT_EQ(criterionOf(dialog, "APE_EMPL"), QStringLiteral("gomez%"));
        dialogs.queue(platform::DialogAnswer{ModalResult::Yes, std::nullopt, 0});
        QTest::keyClick(&grid(dialog), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
    EXPECT_EQ(fields[2].lStValoCampo, QString()) << "nothing of the cancelled dialog comes back";
}

// The same fourteen operators can be reached in two ways with different effects. From the combo
// the operator replaces the criterion, so "Ruiz" becomes "="; from the menu it is added at the
// end, so "= 1" with " or " becomes "= 1 or ". Each is tried with the cell editor closed or open,
// as the text has to reach both cell and editor.
TEST_F(QbeDialogTest, OperatorsReplaceFromTheComboAndAppendFromThePopupMenu)
{
    struct Case {
        const char* name;
        int operatorIndex;
        bool fromMenu;
        bool editorOpen;
        QString before;
        QString after;
    };
    const std::vector<Case> cases = {
        {"combo: between", 9, false, false, "Ruiz", "between    and"},
        {"combo: not between", 10, false, false, "", "not between   and"},
        {"combo: equal, the open editor follows", 0, false, true, "Ruiz", "="},
        {"menu: between appended", 9, true, false, "x ", "x between    and"},
        {"menu: IN in the open editor", 8, true, true, "", "IN ( ) "},
        {"menu: expression", 12, true, false, "", "EXPR( )"},
        {"menu: or", 11, true, false, "= 1", "= 1 or "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        run(call, [&each](TKQBE& dialog) {
            qbe::StringGrid& criteria = grid(dialog);
            const int row = rowOf(criteria, "APE_EMPL");
            typeInto(criteria, row, each.before);
            // Tab closes the editor and so leaves the text just in the cell. The other branch
            // keeps the editor open and focused.
            if (!each.editorOpen)
                QTest::keyClick(criteria.InplaceEditor(), Qt::Key_Tab);
            else
                criteria.InplaceEditor()->setFocus();
            // The menu actions are numbered from one and the operators from zero, so index 8, "IN
            // ( ) ", is the action PruebaToken9.
            if (each.fromMenu)
                control<QAction>(dialog, QStringLiteral("PruebaToken%1").arg(each.operatorIndex + 1).toLatin1())
                    .trigger();
            else
                chooseOperator(dialog, each.operatorIndex);
            EXPECT_EQ(criteria.Cells(1, row), each.after);
            if (each.editorOpen) {
                ASSERT_NE(criteria.InplaceEditor(), nullptr);
                EXPECT_EQ(criteria.InplaceEditor()->text(), each.after);
                // The cursor must stand behind the inserted operator, so that the user can go on
                // typing the value.
                EXPECT_EQ(criteria.InplaceEditor()->cursorPosition(), each.after.size());
            }
        });
    }
}

// Fixes the texts and their order. Other tests choose operators by position, for example 3 for ">=
// ", 7 for "IS NOT NULL" and 9 for "between    and", so inserting an entry in the middle would
// change what they test. The blanks inside and after the texts are part of them and end up in the
// criterion.
TEST_F(QbeDialogTest, TheOperatorsInsertTheSuitesTexts)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        const auto& combo = control<TKsCmbCodigo>(dialog, "KsCmbCodigo1");
        EXPECT_EQ(combo.Codigos(), (QStringList{"=", "<>", ">", ">= ", "< ", "<= ", "IS NULL", "IS NOT NULL", "IN ( ) ",
                                               "between    and", "not between   and", " or ", "EXPR( )", " and "}));
        ASSERT_EQ(combo.count(), 14);
        EXPECT_TRUE(combo.itemText(9).startsWith(QStringLiteral("x between a and b")));
        EXPECT_TRUE(combo.itemText(9).endsWith(QStringLiteral("Entre")));
        const QList<QAction*> items = control<QMenu>(dialog, "PppMnExpresiones").actions();
        ASSERT_GE(items.size(), 15);
        // Qt draws what follows the tab character in the shortcut column of a menu, which puts the
        // Spanish name to the right of the example.
        EXPECT_EQ(items.at(1)->text(), QStringLiteral("x <> y\tNo Igual"));
        QStringList formats;
        for (const QAction* format : control<QMenu>(dialog, "FormatoFecha1").actions())
            formats << format->text();
        // The position matters here too: the menu actions SetupFechaQBE4 and SetupFechaQBE5, used
        // in another test, are the fourth and fifth formats of this list.
        EXPECT_EQ(formats, (QStringList{"mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd", "yyyy-mm-dd", "yyyy/mmm/dd",
                                        "yyyy-mmm-dd", "yyyymmdd", "yyyyddmm"}));
    });
}

// The operator menu serves the criteria grid and both filter grids, and has to write where the
// focus is. The employee filter is filled through the menu while the criteria grid is watched for
// changes.
TEST_F(QbeDialogTest, ThePopupMenuWritesIntoTheFilterGridThatHasTheFocus)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    call.PermiteFiltro = true;
    const bool accepted = run(call, [](TKQBE& dialog) {
        control<QTabWidget>(dialog, "PageControl1").setCurrentIndex(1);
        control<QTabWidget>(dialog, "PCFiltros").setCurrentIndex(1);
        // The box comes first because a filter grid is disabled while its box is unchecked, and a
        // disabled grid takes no keys.
        control<QCheckBox>(dialog, "CBAdicEmple").setChecked(true);
        qbe::StringGrid& biodata = grid(dialog, "SGAdicEmple");
        typeInto(biodata, 7, "");
        biodata.InplaceEditor()->setFocus();
        // The first action inserts "=", and the quoted date is then typed behind it in the same
        // editor, giving ='01/01/1980' for the birth date filter in row 7.
        control<QAction>(dialog, "PruebaToken1").trigger();
        QTest::keyClicks(biodata.InplaceEditor(), QStringLiteral("'01/01/1980'"));
        EXPECT_EQ(grid(dialog).Cells(1, 4), QStringLiteral("dd/mm/yyyy")) << "the criteria grid is untouched";
        press(dialog, "SpeedButton1");
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(call.FBoFiltroAdicionalEmple);
    EXPECT_EQ(call.FiltrosAdicionales[qbe::FFecNaci], QStringLiteral("='01/01/1980'"));
}

// A double-click on the type cell of a date row opens the calendar, and the picked date is merged
// with what the criterion holds. After an operator it is set off by a blank and quoted; when the
// cell is blank or holds the placeholder, the date stands alone without quotes. For example
// "between" becomes "between '01/02/2019'".
TEST_F(QbeDialogTest, DoubleClicksInsertTheColumnNameAndPickedDates)
{
    struct Case {
        const char* name;
        QString formatItem; // a "Formato Fecha" item chosen first, if any
        QString before;
        std::optional<QDate> picked;
        QString after;
    };
    const QDate february(2019, 2, 1);
    const std::vector<Case> cases = {
        {"a date after an operator is quoted", {}, "between", february, "between '01/02/2019'"},
        {"the date replaces the placeholder", {}, "dd/mm/yyyy", february, "01/02/2019"},
        {"an empty row gets the date alone", {}, "  ", february, "01/02/2019"},
        {"the date and its quote follow what is typed", {}, "between '01/01/2019' and", february,
         "between '01/01/2019' and '01/02/2019'"},
        {"written in the format chosen from the menu", "SetupFechaQBE4", ">", february, "> '2019-02-01'"},
        {"month names from the menu's formats", "SetupFechaQBE5", "", february, "2019/feb/01"},
        {"a cancelled calendar changes nothing", {}, "between", std::nullopt, "between"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        run(call, [&](TKQBE& dialog) {
            qbe::StringGrid& criteria = grid(dialog);
            const int row = rowOf(criteria, "FEC_NACI");
            // The cell is set directly, without an editor, so each case starts from exactly the
            // given text, blanks included.
            criteria.SetCells(1, row, each.before);
            if (!each.formatItem.isEmpty())
                control<QAction>(dialog, each.formatItem.toLatin1()).trigger();
            // The calendar's answer is set up inside the running dialog, because it has to be the
            // next one used after the dialog's own.
            pickInCalendar(dialogs, each.picked);
            doubleClick(criteria, 2, row);
            EXPECT_EQ(criteria.Cells(1, row), each.after);
        });
        EXPECT_EQ(dialogs.requests().back().kind, platform::DialogKind::Exec) << "the calendar was shown";
    }

    // On the criterion itself a double-click writes the column's name, for expressions.
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    // The script goes on counting over the earlier cases, so the number of requests is taken here
    // and compared afterwards.
    const std::size_t before = dialogs.requests().size();
    run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        criteria.SetCells(1, 1, QStringLiteral("expr(UPPER("));
        // The name goes to the end of what is already there, so "expr(UPPER(" becomes
        // "expr(UPPER(COD_EMPL" and the user closes the parentheses.
        doubleClick(criteria, 1, 1);
        EXPECT_EQ(criteria.Cells(1, 1), QStringLiteral("expr(UPPER(COD_EMPL"));
        // A text row's type cell shows no calendar.
        doubleClick(criteria, 2, 2);
    });
    EXPECT_EQ(dialogs.requests().size(), before + 1) << "only the dialog itself was shown";
}

// Takes a date through the whole way: picked, written into the cell in the session's format, then
// checked on acceptance in that same format. 1 February is chosen because day and month differ, so
// swapping them shows: yyyymmdd gives 20190201 and yyyyddmm gives 20190102.
TEST_F(QbeDialogTest, ADatePickedIsWrittenAndReadInEachOfferedFormat)
{
    struct Case {
        const char* format;
        const char* written;
    };
    const Case cases[] = {
        {"mm/dd/yyyy", "02/01/2019"}, {"dd/mm/yyyy", "01/02/2019"},   {"yyyy/mm/dd", "2019/02/01"},
        {"yyyy-mm-dd", "2019-02-01"}, {"yyyy/mmm/dd", "2019/feb/01"}, {"yyyy-mmm-dd", "2019-feb-01"},
        {"yyyymmdd", "20190201"},     {"yyyyddmm", "20190102"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.format);
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        // The session's date format is the one the dialog was called with.
        call.FormatoFecha = QString::fromLatin1(each.format);
        const bool accepted = run(call, [&](TKQBE& dialog) {
            qbe::StringGrid& criteria = grid(dialog);
            const int row = rowOf(criteria, "FEC_NACI");
            // With an operator in front the picked date is quoted, and the condition then goes
            // into the SQL as it stands in the cell.
            criteria.SetCells(1, row, QStringLiteral("<"));
            pickInCalendar(dialogs, QDate(2019, 2, 1));
            doubleClick(criteria, 2, row);
            EXPECT_EQ(criteria.Cells(1, row), u"< '"_qs + QLatin1String(each.written) + u'\'');
            // A picture of the dialog as the user sees it after the pick, when asked for.
            if (const QByteArray folder = qgetenv("KPSLISTA_QBE_PICTURES"); !folder.isEmpty())
                dialog.grab().save(QString::fromLocal8Bit(folder) + u'/' + QString::fromLatin1(each.format).replace(u'/', u'_')
                                   + u".png"_qs);
            press(dialog, "SpdBttnAceptar");
        });
        EXPECT_TRUE(accepted);
        // No message means that the dialog could read back the date it had written itself,
        // including the month names of the mmm formats.
        EXPECT_EQ(messagesOf(dialogs), QStringList());
        EXPECT_EQ(call.Criterios, u" where  (FEC_NACI < '"_qs + QLatin1String(each.written) + u"')"_qs);
    }
}

// Follows the ordering list through adding, changing direction, moving and deleting, with the
// state carried from step to step. The second press for NOM_EMPL adds nothing, since a column may
// stand in the list just once.
TEST_F(QbeDialogTest, TheOrderingListTakesEachColumnOnceAndMovesEntries)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    call.FStTabla = QStringLiteral("E");
    const bool accepted = run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        auto& list = control<QListWidget>(dialog, "ListBoxO");
        typeCriterion(dialog, "SEX_EMPL", "F");
        criteria.SelectCell(1, rowOf(criteria, "NOM_EMPL"));
        press(dialog, "SpdBtnCriterio");
        press(dialog, "SpdBtnCriterio");
        EXPECT_EQ(entriesOf(list), QStringList{"NOM_EMPL - ASC"});

        list.setCurrentRow(0);
        // With an entry selected, the radio button rewrites the direction of that entry and also
        // becomes the direction for later ones.
        QTest::mouseClick(&control<QRadioButton>(dialog, "RdGrpOrdenDesc"), Qt::LeftButton);
        EXPECT_EQ(entriesOf(list), QStringList{"NOM_EMPL - DESC"});

        // New entries take the direction chosen.
        criteria.SelectCell(1, rowOf(criteria, "FEC_NACI"));
        press(dialog, "SpdBtnCriterio");
        // With no entry selected the radio changes only what comes next.
        list.clearSelection();
        QTest::mouseClick(&control<QRadioButton>(dialog, "RdGrpOrdenAsc"), Qt::LeftButton);
        criteria.SelectCell(1, rowOf(criteria, "APE_EMPL"));
        press(dialog, "SpdBtnCriterio");
        EXPECT_EQ(entriesOf(list), (QStringList{"NOM_EMPL - DESC", "FEC_NACI - DESC", "APE_EMPL - ASC"}));

        // The third entry moves up and changes places with the second. The selected row number
        // stays 2, so FEC_NACI, the entry that came down, is selected afterwards.
        list.setCurrentRow(2);
        press(dialog, "SpbArriba");
        EXPECT_EQ(entriesOf(list), (QStringList{"NOM_EMPL - DESC", "APE_EMPL - ASC", "FEC_NACI - DESC"}));
        EXPECT_EQ(list.currentRow(), 2) << "the selection stays where it was";
        list.setCurrentRow(0);
        // Up on the first entry has no effect. The Down that follows then swaps the first two,
        // which brings APE_EMPL to the top.
        press(dialog, "SpbArriba");
        press(dialog, "SpbAbajo");
        EXPECT_EQ(entriesOf(list), (QStringList{"APE_EMPL - ASC", "NOM_EMPL - DESC", "FEC_NACI - DESC"}));
        list.setCurrentRow(2);
        // Down on the last entry has no effect either, so the selection is still on FEC_NACI and
        // the delete button removes that one.
        press(dialog, "SpbAbajo");
        press(dialog, "SpdBttnBorrado");
        EXPECT_EQ(entriesOf(list), (QStringList{"APE_EMPL - ASC", "NOM_EMPL - DESC"}));
        press(dialog, "SpdBttnAceptar");
    });
    EXPECT_TRUE(accepted);
    // Descending entries take no qualifier, as the suite writes them.
    EXPECT_EQ(call.Criterios,
              QStringLiteral(" where  (UPPER(E.SEX_EMPL) like UPPER('F')) order by E.APE_EMPL ASC,NOM_EMPL DESC"));
}

// The handler does what a help system would do: it starts at the focused control and climbs
// through the parents until one has a HelpContext other than 0. The three numbers show that each
// control carries a context of its own or gets one from a near parent.
TEST_F(QbeDialogTest, F1AsksForTheHelpOfTheControlWithTheFocus)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    QList<int> contexts;
    platform::Application::instance().setOnHelp([&](QWidget* control) {
        int context = 0;
        for (; control && context == 0; control = control->parentWidget())
            context = control->property("HelpContext").toInt();
        contexts << context;
    });
    run(call, [](TKQBE& dialog) {
        for (const char* name : {"Edit1", "StringGrid1", "ListBoxO"}) {
            QWidget& focused = control<QWidget>(dialog, name);
            focused.setFocus();
            QTest::keyClick(&focused, Qt::Key_F1);
        }
    });
    // The handler refers to the local list and the application object outlives the test, so the
    // handler has to be taken out before the list is gone.
    platform::Application::instance().setOnHelp({});
    EXPECT_EQ(contexts, (QList<int>{120, 110, 140}));
}

// The numeric flag makes the dialog check the value on acceptance. "abc" is refused with a message
// naming the field by its description, the dialog stays open, and the caller's text remains empty.
TEST_F(QbeDialogTest, AValueTheFieldsTypeCannotHoldIsRefusedBeforeAnythingIsSent)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[0].numeric = true;
    QbeDialogCall call = callFor(fields);
    const bool accepted = run(call, [this](TKQBE& dialog) {
        typeCriterion(dialog, "COD_EMPL", "= abc");
        // Another row is selected first, so that finding COD_EMPL selected afterwards proves that
        // the dialog itself went back to it.
        grid(dialog).SelectCell(1, 2);
        press(dialog, "SpdBttnAceptar");
        EXPECT_EQ(messagesOf(dialogs), QStringList{QStringLiteral("'abc' no es un número válido para Identificación")});
        EXPECT_EQ(grid(dialog).Row(), rowOf(grid(dialog), "COD_EMPL")) << "the row to mend is selected";
        EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(call.Criterios, QString());
}

// Two checks run when the dialog is accepted. A restricted query must have some criterion and is
// otherwise refused with a warning; an unrestricted one without a criterion asks whether to fetch
// all records, and No keeps the dialog open. A checked status box makes that question unnecessary
// for the accept button, but not for Enter. Blanks count as nothing typed.
TEST_F(QbeDialogTest, CloseTimeChecksKeepTheDialogOpen)
{
    struct Case {
        const char* name;
        bool restrict;
        QString criterion;   // typed into NOM_EMPL
        QString dateFormat;  // the date row's placeholder
        bool statusBox;      // "Activos" checked first
        bool byEnter;        // Enter instead of "Aceptar"
        std::vector<ModalResult> answers;
        QStringList messages;
        bool accepted;
    };
    const QString restricted = QStringLiteral("Query Restringido a Filtrar Siempre");
    const QString askAll = QStringLiteral("Consulta Todos los Registros ?");
    const std::vector<Case> cases = {
        {"restricted and nothing typed", true, "", "", false, false, {ModalResult::Ok}, {restricted}, false},
        {"restricted, the date placeholder counts as typed", true, "", "dd/mm/yyyy", false, false, {}, {}, true},
        {"restricted and a criterion", true, "ana%", "", false, false, {}, {}, true},
        {"nothing typed, answered No", false, "", "dd/mm/yyyy", false, false, {ModalResult::No}, {askAll}, false},
        {"nothing typed, answered Yes", false, "", "dd/mm/yyyy", false, false, {ModalResult::Yes}, {askAll}, true},
        {"only blanks typed", false, "   ", "dd/mm/yyyy", false, false, {ModalResult::No}, {askAll}, false},
        {"a status box spares the question", false, "", "dd/mm/yyyy", true, false, {}, {}, true},
        {"but not for Enter", false, "", "dd/mm/yyyy", true, true, {ModalResult::Yes}, {askAll}, true},
        {"a criterion needs no question", false, "ana%", "dd/mm/yyyy", false, false, {}, {}, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets a script of its own, so its list of messages starts empty and can be
        // compared as a whole.
        ScriptedDialogs scripted;
        std::vector<TArCampos> fields = employeeFields();
        QbeDialogCall call = callFor(fields);
        call.Restingir = each.restrict;
        call.PermiteFiltro = true;
        call.FormatoFecha = each.dateFormat;
        bool stayedOpen = false;
        scripted.answerExec([&](QDialog& shown) {
            shown.show();
            typeCriterion(shown, "NOM_EMPL", each.criterion);
            control<QCheckBox>(shown, "CBIndActiA").setChecked(each.statusBox);
            // The answers are queued before the closing action, because the message box comes up
            // and is answered inside that click or key.
            for (const ModalResult answer : each.answers)
                scripted.answerWith(answer);
            if (each.byEnter)
                QTest::keyClick(&control<QLineEdit>(shown, "Edit1"), Qt::Key_Enter);
            else
                press(shown, "SpdBttnAceptar");
            // Has to be read here, while the dialog is still running. Once the call has returned,
            // the dialog is hidden in either case.
            stayedOpen = shown.isVisible();
            return shown.result();
        });
        TKQBE dialog(&owner);
        EXPECT_EQ(dialog.FboGn_LlamarQBE(call), each.accepted);
        EXPECT_EQ(stayedOpen, !each.accepted);
        EXPECT_EQ(messagesOf(scripted), each.messages);
        for (const platform::DialogRequest& request : scripted.requests()) {
            if (request.kind == platform::DialogKind::MessageBox) {
                // The refusal can only be acknowledged and carries the warning icon; the other
                // message is a real question.
                EXPECT_EQ(request.icon, request.text == restricted ? DialogIcon::Warning : DialogIcon::Question);
            }
        }
        // TearDown runs once per test, not per case, so the format left by this case is reset here
        // before the next one opens.
        platform::resetFormatSettings();
    }
}

// The search runs on each typed character, ignores case and matches anywhere in the description,
// not just at its start. Twenty numbered fields make the grid longer than its visible part, so
// that scrolling can be checked too.
TEST_F(QbeDialogTest, TheSearchEditSelectsTheFirstFieldWhoseDescriptionHoldsIt)
{
    std::vector<TArCampos> fields;
    for (int index = 1; index <= 20; ++index)
        fields.push_back({QStringLiteral("COL_%1").arg(index), QStringLiteral("Campo %1").arg(index), "S", ""});
    fields.push_back({"FEC_NACI", "Fecha de Nacimiento", "D", ""});
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        auto& search = control<QLineEdit>(dialog, "Edit1");
        QTest::keyClicks(&search, QStringLiteral("NACI"));
        EXPECT_EQ(criteria.Row(), 21);
        EXPECT_EQ(criteria.Col(), 1);
        EXPECT_TRUE(criteria.viewport()->rect().contains(criteria.visualItemRect(criteria.item(20, 1))))
            << "the last row is scrolled into view";
        search.clear();
        QTest::keyClicks(&search, QStringLiteral("po 1"));
        // "po 1" is contained in "Campo 1" and also in "Campo 10" to "Campo 19"; the first row
        // wins. The added 2 makes it "po 12", which leaves row 12.
        EXPECT_EQ(criteria.Row(), 1);
        EXPECT_EQ(criteria.TopRow(), 1);
        QTest::keyClicks(&search, QStringLiteral("2"));
        EXPECT_EQ(criteria.Row(), 12);
        // The found row is scrolled to the top of the grid, not merely into view. For the last
        // field that is not possible, so there the test asks only that it be visible.
        EXPECT_EQ(criteria.TopRow(), 12);
        QTest::keyClicks(&search, QStringLiteral("x"));
        EXPECT_EQ(criteria.Row(), 12) << "no match changes nothing";
    });
}

// The hint is set on the grid as the mouse moves. Over column 0 it is the description of that row,
// over the criterion column a general instruction. Going back to column 0 at the end shows that
// the instruction does not stick.
TEST_F(QbeDialogTest, TheHintShowsTheDescriptionUnderTheMouse)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        const auto moveOver = [&](int col, int row) {
            QTest::mouseMove(criteria.viewport(), criteria.visualItemRect(criteria.item(row - 1, col)).center());
            return criteria.toolTip();
        };
        EXPECT_EQ(moveOver(0, 4), QStringLiteral("Fecha de Nacimiento"));
        EXPECT_EQ(moveOver(1, 4), QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta"));
        EXPECT_EQ(moveOver(0, 2), QStringLiteral("Nombres"));
    });
}

// Starts with something in each place that the button has to empty: a text criterion, a date
// criterion, the status boxes and a contract filter. The date row goes back to its placeholder,
// not to an empty cell.
TEST_F(QbeDialogTest, LimpiarEmptiesCriteriaAndFilters)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[1].lStValoCampo = QStringLiteral("ana%");
    fields[3].lStValoCampo = QStringLiteral("> '01/01/1980'");
    QbeDialogCall call = callFor(fields);
    call.PermiteFiltro = true;
    call.FStValorIndicador = QStringLiteral("AP");
    call.FBoFiltroAdicionalContr = true;
    call.FiltrosAdicionales[qbe::FCodCarg] = QStringLiteral("GER%");
    const bool accepted = run(call, [this](TKQBE& dialog) {
        EXPECT_EQ(grid(dialog, "SGAdicContr").Cells(1, 1), QStringLiteral("GER%"));
        press(dialog, "SpdBttnLimpiar");
        const qbe::StringGrid& criteria = grid(dialog);
        QStringList shown;
        for (int row = 1; row < criteria.RowCount(); ++row)
            shown << criteria.Cells(1, row);
        EXPECT_EQ(shown, (QStringList{"", "", "", "dd/mm/yyyy", ""}));
        EXPECT_FALSE(control<QCheckBox>(dialog, "CBIndActiA").isChecked());
        EXPECT_FALSE(control<QCheckBox>(dialog, "CBAdicContr").isChecked());
        EXPECT_FALSE(grid(dialog, "SGAdicContr").isEnabled());
        EXPECT_EQ(grid(dialog, "SGAdicContr").Cells(1, 1), QString());
        // With everything emptied, accepting brings up the question about fetching all records, so
        // its answer has to be ready.
        dialogs.answerWith(ModalResult::Yes);
        press(dialog, "SpdBttnAceptar");
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(call.Criterios, QString());
    EXPECT_FALSE(call.FBoFiltroAdicionalContr);
    EXPECT_EQ(call.FStValorIndicador, QString());
}

// Shows which parts of the filter page appear and what comes back. Filters on a table the query
// already reads are not offered, and the page needs both permission and an employee code among the
// fields. Without permission the earlier filters are dropped: the indicator "J" and the flag come
// back empty and false.
TEST_F(QbeDialogTest, TheFilterPageFollowsTheQueryAndComesBackWithTheFilters)
{
    struct Case {
        const char* name;
        bool allowed;
        bool nmContr;
        bool biEmple;
        bool employeeCode;
        bool pageShown;
        bool contractsShown;
        bool biodataShown;
        bool statusShown;
        // Left edge of the filter tabs. With the status group hidden the tabs move into its place,
        // from 167 to 7.
        int filtersLeft;
    };
    const std::vector<Case> cases = {
        {"not allowed", false, false, false, true, false, true, true, true, 167},
        {"an employee query", true, false, false, true, true, true, true, true, 167},
        {"without an employee code", true, false, false, false, false, true, true, true, 167},
        {"reading the employees already", true, false, true, true, true, true, false, true, 167},
        {"reading the contracts already", true, true, false, true, true, false, true, false, 7},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<TArCampos> fields = employeeFields();
        // COD_EMPL is the first field, and without it the page is hidden.
        if (!each.employeeCode)
            fields.erase(fields.begin());
        QbeDialogCall call = callFor(fields);
        call.PermiteFiltro = each.allowed;
        call.FBoNmContr = each.nmContr;
        call.FBoBiEmple = each.biEmple;
        call.FBoFiltroAdicionalEmple = true;
        call.FiltrosAdicionales[qbe::FSexEmpl] = QStringLiteral("F");
        call.FStValorIndicador = QStringLiteral("J");
        const bool accepted = run(call, [&each](TKQBE& dialog) {
            auto& pages = control<QTabWidget>(dialog, "PageControl1");
            auto& filters = control<QTabWidget>(dialog, "PCFiltros");
            EXPECT_EQ(pages.isTabVisible(1), each.pageShown);
            EXPECT_EQ(filters.isTabVisible(0), each.contractsShown);
            EXPECT_EQ(filters.isTabVisible(1), each.biodataShown);
            // isHidden() is used because the page is not the current one: isVisible() would be
            // false for the group in each case, while isHidden() tells whether the group itself
            // was switched off.
            EXPECT_EQ(!control<QGroupBox>(dialog, "GBIndi").isHidden(), each.statusShown);
            EXPECT_EQ(filters.x(), each.filtersLeft);
            if (each.allowed) {
                EXPECT_TRUE(control<QCheckBox>(dialog, "CBIndActiJ").isChecked());
                EXPECT_TRUE(grid(dialog, "SGAdicEmple").isEnabled());
                // J came in with the call and A is added now, yet the result reads "AJ": the
                // letters follow a fixed order, not the order of checking.
                control<QCheckBox>(dialog, "CBIndActiA").setChecked(true);
                // Row 2 of the employee grid is the surname filter, read back below as FApeEmpl.
                typeInto(grid(dialog, "SGAdicEmple"), 2, "Ruiz%");
            }
            typeCriterion(dialog, "NOM_EMPL", "ana%");
            press(dialog, "SpdBttnAceptar");
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(call.FBoFiltroAdicionalEmple, each.allowed);
        EXPECT_FALSE(call.FBoFiltroAdicionalContr);
        EXPECT_EQ(call.FStValorIndicador, each.allowed ? QStringLiteral("AJ") : QString());
        EXPECT_EQ(call.FiltrosAdicionales[qbe::FApeEmpl], each.allowed ? QStringLiteral("Ruiz%") : QString());
    }
    // The row labels of the filter grids.
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        const qbe::StringGrid& contracts = grid(dialog, "SGAdicContr");
        const qbe::StringGrid& biodata = grid(dialog, "SGAdicEmple");
        EXPECT_EQ(contracts.RowCount(), 21);
        EXPECT_EQ(biodata.RowCount(), 9);
        EXPECT_EQ((QStringList{contracts.Cells(0, 0), contracts.Cells(1, 0), contracts.Cells(0, 1),
                               contracts.Cells(0, 20), biodata.Cells(0, 1), biodata.Cells(0, 8)}),
                  (QStringList{"DESCRIPCION", "EXPRESION QBE", "Cargo", "Fecha de Contrato", "Nombres",
                               "Estado Civil"}));
    });
}

// A filter box can be checked while its grid holds just blanks. The flag then comes back false, so
// the caller adds no empty filter to its query.
TEST_F(QbeDialogTest, AFilterBoxWithNothingTypedIsNoFilter)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    call.PermiteFiltro = true;
    const bool accepted = run(call, [](TKQBE& dialog) {
        control<QCheckBox>(dialog, "CBAdicContr").setChecked(true);
        typeInto(grid(dialog, "SGAdicContr"), 3, "   ");
        // A checked filter box spares the question even when it filters nothing.
        press(dialog, "SpeedButton1");
    });
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(call.FBoFiltroAdicionalContr);
    EXPECT_TRUE(messagesOf(dialogs).isEmpty());
}

// The format given with the call outlives the dialog: it stays the session's short date format,
// and changes of the system settings no longer replace it. The same text is the placeholder of the
// empty date row and is not taken for a criterion.
TEST_F(QbeDialogTest, TheFormatGivenBecomesTheSessionsShortDateFormat)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    call.FormatoFecha = QStringLiteral("yyyy/mm/dd");
    run(call, [this](TKQBE& dialog) {
        EXPECT_EQ(criterionOf(dialog, "FEC_NACI"), QStringLiteral("yyyy/mm/dd"));
        dialogs.answerWith(ModalResult::Yes);
        press(dialog, "SpdBttnAceptar");
    });
    EXPECT_EQ(platform::formatSettings().shortDateFormat, QStringLiteral("yyyy/mm/dd"));
    EXPECT_FALSE(platform::formatSettings().followSystemChanges);
    EXPECT_EQ(call.Criterios, QString()) << "a placeholder is no criterion";
}

// With no fields the grid consists of its title row. The ordering button, the operator combo and
// the menu then have no row to work on and must leave things as they are, so the accepted text is
// empty.
TEST_F(QbeDialogTest, AnEmptyFieldListGivesOnlyTheOrdering)
{
    std::vector<TArCampos> fields;
    QbeDialogCall call = callFor(fields);
    const bool accepted = run(call, [this](TKQBE& dialog) {
        EXPECT_EQ(grid(dialog).RowCount(), 1);
        press(dialog, "SpdBtnCriterio");
        chooseOperator(dialog, 0);
        control<QAction>(dialog, "PruebaToken1").trigger();
        dialogs.answerWith(ModalResult::Yes);
        press(dialog, "SpdBttnAceptar");
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(call.Criterios, QString());
}

// ---------------------------------------------------------------------------------
// Saved queries.

class SavedQueriesInTheDialog : public QbeDialogTest {
protected:
    // Saved queries are kept per form, in Consultas below the suite's root, in a folder named
    // after the owner's class. Each query is one file with the extension kqb.
    QString folder() const { return root.filePath(QStringLiteral("Consultas/TFrmPrueba")); }
    QString file(const QString& name) const { return folder() + u'/' + name + QStringLiteral(".kqb"); }

    // A file that cannot be opened gives a text of its own, so a failed comparison tells a missing
    // file from an empty one.
    static QString contentOf(const QString& path)
    {
        QFile saved(path);
        return saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QStringLiteral("(no file)");
    }

    // Puts a query on disk before the dialog opens, creating the folder if needed. The file is
    // opened without text translation, so the \r\n line ends are written exactly as given.
    void save(const QString& name, const QString& content) const
    {
        QDir().mkpath(folder());
        QFile saved(file(name));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(content.toUtf8());
    }

    // Joins each caption with its image number, as in "Altas/1". The image 1 marks the query that
    // was loaded last and 0 the others, so one comparison checks both names and mark.
    static QStringList captionsOf(const QListWidget& list)
    {
        QStringList captions;
        for (int index = 0; index < list.count(); ++index)
            captions << list.item(index)->text() + u'/' + QString::number(TKQBE::ImageIndex(*list.item(index)));
        return captions;
    }

    static QStringList criteriaOf(QWidget& dialog)
    {
        const qbe::StringGrid& criteria = grid(dialog);
        QStringList shown;
        for (int row = 1; row < criteria.RowCount(); ++row)
            shown << criteria.Cells(1, row);
        return shown;
    }
};

// Saves the same state twice and reads the files as text. Under [SQL] stand only the fields with
// something in their cell, so COD_EMPL and SEX_EMPL are missing; under [ORDER] the entries are
// numbered from 0. APE_EMPL is the ordering column because it was the last row typed into.
TEST_F(SavedQueriesInTheDialog, NuevaConsultaKeepsGridAndOrderingInTheOwnersFolder)
{
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        EXPECT_EQ(list.count(), 0) << "first use: no folder";
        typeCriterion(dialog, "NOM_EMPL", "ana%");
        typeCriterion(dialog, "APE_EMPL", "de la Rosa%");
        press(dialog, "SpdBtnCriterio");
        press(dialog, "SpdBttnNueva");
        press(dialog, "SpdBttnNueva");
        EXPECT_EQ(captionsOf(list), (QStringList{"SQL001/0", "SQL002/0"}));
    });
    // The date row is written with its placeholder; loading corrects it.
    EXPECT_EQ(contentOf(file("SQL001")),
              QStringLiteral("[SQL]\r\nNOM_EMPL=ana%\r\nAPE_EMPL=de la Rosa%\r\nFEC_NACI=dd/mm/yyyy\r\n"
                             "[ORDER]\r\n0=APE_EMPL - ASC\r\n"));
    EXPECT_EQ(contentOf(file("SQL002")), contentOf(file("SQL001")));

    // At the next opening the list is read from the folder.
    run(call, [](TKQBE& dialog) {
        EXPECT_EQ(captionsOf(control<QListWidget>(dialog, "LstVwConsulta")), (QStringList{"SQL001/0", "SQL002/0"}));
    });
}

// One query exists, so counting alone would suggest SQL002, which is taken. The new query must
// move on to SQL003 and leave the older file as it was.
TEST_F(SavedQueriesInTheDialog, ANewQueryNeverWritesIntoAnOlderOne)
{
    save("SQL002", "[SQL]\r\nNOM_EMPL=eva%\r\n");
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        typeCriterion(dialog, "SEX_EMPL", "F");
        press(dialog, "SpdBttnNueva");
        EXPECT_EQ(captionsOf(control<QListWidget>(dialog, "LstVwConsulta")), (QStringList{"SQL002/0", "SQL003/0"}));
    });
    EXPECT_EQ(contentOf(file("SQL002")), QStringLiteral("[SQL]\r\nNOM_EMPL=eva%\r\n"));
    EXPECT_EQ(contentOf(file("SQL003")), QStringLiteral("[SQL]\r\nFEC_NACI=dd/mm/yyyy\r\nSEX_EMPL=F\r\n"));
}

// Each step starts from the state left by the one before, so their order matters. Loading a query
// replaces the whole grid and the ordering: rows that the file does not name are emptied, and a
// query without an [ORDER] section empties the list.
TEST_F(SavedQueriesInTheDialog, ClickingPreviousAndNextLoadTheQueries)
{
    save("Altas", "[SQL]\r\nNOM_EMPL=ana%\r\nFEC_NACI=> '01/01/1980'\r\n[ORDER]\r\n0=NOM_EMPL - DESC\r\n");
    save("Bajas", "[SQL]\r\nSEX_EMPL=M\r\n");
    // The placeholder saved here belongs to another date format than the dd/mm/yyyy of this call,
    // and it must not be taken for a criterion.
    save("Cargos", "[SQL]\r\nFEC_NACI=mm/dd/yyyy\r\n[ORDER]\r\n0=COD_EMPL - ASC\r\n1=APE_EMPL - DESC\r\n");
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [this](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        auto& ordering = control<QListWidget>(dialog, "ListBoxO");
        ASSERT_EQ(captionsOf(list), (QStringList{"Altas/0", "Bajas/0", "Cargos/0"}));

        struct Step {
            const char* name;
            std::function<void()> act;
            QStringList captions;
            QStringList criteria;
            QStringList ordering;
        };
        const std::vector<Step> steps = {
            {"Anterior with nothing focused loads the first", [&] { press(dialog, "SpdBttnAnterior"); },
             {"Altas/1", "Bajas/0", "Cargos/0"}, {"", "ana%", "", "> '01/01/1980'", ""}, {"NOM_EMPL - DESC"}},
            {"Anterior on the first does nothing", [&] { press(dialog, "SpdBttnAnterior"); },
             {"Altas/1", "Bajas/0", "Cargos/0"}, {"", "ana%", "", "> '01/01/1980'", ""}, {"NOM_EMPL - DESC"}},
            {"Siguiente: an empty date row shows its placeholder", [&] { press(dialog, "SpdBttnSiguiente"); },
             {"Altas/0", "Bajas/1", "Cargos/0"}, {"", "", "", "dd/mm/yyyy", "M"}, {}},
            {"a click loads the item; an old placeholder is corrected",
             [&] {
                 QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
             },
             {"Altas/0", "Bajas/0", "Cargos/1"}, {"", "", "", "dd/mm/yyyy", ""}, {"COD_EMPL - ASC", "APE_EMPL - DESC"}},
            {"Siguiente on the last does nothing", [&] { press(dialog, "SpdBttnSiguiente"); },
             {"Altas/0", "Bajas/0", "Cargos/1"}, {"", "", "", "dd/mm/yyyy", ""}, {"COD_EMPL - ASC", "APE_EMPL - DESC"}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(captionsOf(list), step.captions);
            EXPECT_EQ(criteriaOf(dialog), step.criteria);
            EXPECT_EQ(entriesOf(ordering), step.ordering);
        }
        // The correction goes into the file as well as the grid, and the ordering section keeps
        // its content.
        EXPECT_EQ(contentOf(file("Cargos")), QStringLiteral("[SQL]\r\nFEC_NACI=dd/mm/yyyy\r\n"
                                                           "[ORDER]\r\n0=COD_EMPL - ASC\r\n1=APE_EMPL - DESC\r\n"));
    });
}

// Goes through deleting and renaming on the same list, so later steps depend on the earlier ones.
// The item and its file have to stay together: an item disappears only when its file was deleted,
// and a renamed item still loads its own query.
TEST_F(SavedQueriesInTheDialog, DeleteAndRenameFromTheButtonsAndThePopupMenu)
{
    for (const char* name : {"SQL001", "SQL002", "SQL003"})
        save(name, "[SQL]\r\nNOM_EMPL=ana%\r\n");
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [this](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        list.setCurrentRow(0);
        press(dialog, "SpdBttnBorraConsulta");
        EXPECT_EQ(captionsOf(list), (QStringList{"SQL002/0", "SQL003/0"}));
        EXPECT_FALSE(QFile::exists(file("SQL001")));

        // A file gone meanwhile: the item stays, and nothing is said.
        QFile::remove(file("SQL003"));
        // The item SQL003 is selected and its file is already gone, so this delete fails and the
        // item stays in the list.
        list.setCurrentRow(1);
        control<QAction>(dialog, "Borrar1").trigger();
        EXPECT_EQ(captionsOf(list), (QStringList{"SQL002/0", "SQL003/0"}));

        // The caption keeps its blanks; the file does not.
        list.setCurrentRow(0);
        control<QAction>(dialog, "Renombrar1").trigger();
        QLineEdit* editor = captionEditor(list);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral(" Altas "));
        QTest::keyClick(editor, Qt::Key_Return);
        // The list hands the caption over once control is back in the event loop.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << "Enter ends the rename, not the dialog";
        EXPECT_EQ(captionsOf(list), (QStringList{" Altas /0", "SQL003/0"}));
        EXPECT_TRUE(QFile::exists(file("Altas")));
        EXPECT_FALSE(QFile::exists(file("SQL002")));

        // The renamed item is still its query.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
        EXPECT_EQ(criterionOf(dialog, "NOM_EMPL"), QStringLiteral("ana%"));
        EXPECT_EQ(TKQBE::ImageIndex(*list.item(0)), 1);
        // F2 is the second way to start renaming, besides the menu. Asking for the visible editor
        // again matters here, as the first one may still exist.
        QTest::keyClick(&list, Qt::Key_F2);
        editor = captionEditor(list);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Bajas"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(captionsOf(list), (QStringList{"Bajas/0", "SQL003/0"})) << "an edited caption unmarks the list";
        EXPECT_TRUE(QFile::exists(file("Bajas")));
    });
}

// The new name "altas" differs from the existing "Altas" in case alone, and the rename is refused.
// The failure is raised as an exception in an event handler, so it arrives at the application's
// exception handler, where the test collects its class name. The query file itself keeps its old
// name and content.
TEST_F(SavedQueriesInTheDialog, ARenameTheFileSystemRefusesIsAnInputOutputError)
{
    save("SQL001", "[SQL]\r\nNOM_EMPL=ana%\r\n");
    save("Altas", "[SQL]\r\nNOM_EMPL=eva%\r\n");
    QStringList errors;
    platform::Application::instance().setOnException([&errors](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const platform::Exception& caught) {
            errors << caught.className();
        }
    });
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        // The list is sorted by name, so row 1 is SQL001, the query to rename.
        list.setCurrentRow(1);
        control<QAction>(dialog, "Renombrar1").trigger();
        QLineEdit* editor = captionEditor(list);
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("altas"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(captionsOf(list), (QStringList{"Altas/0", "altas/0"})) << "the item shows what was typed";
    });
    // Taken out before the local list of errors goes out of scope, since the application object
    // keeps the handler beyond this test.
    platform::Application::instance().setOnException(nullptr);
    EXPECT_EQ(errors, QStringList{"EInOutError"});
    EXPECT_EQ(contentOf(file("SQL001")), QStringLiteral("[SQL]\r\nNOM_EMPL=ana%\r\n"));
}

// The files are named with at least three digits, from SQL001 to SQL256. The next one has to be
// SQL257, both in the list, where it is item 256 counted from zero, and on disk.
TEST_F(SavedQueriesInTheDialog, MoreThan255QueriesAreListedAndNumbered)
{
    for (int number = 1; number <= 256; ++number)
        save(QStringLiteral("SQL%1").arg(number, 3, 10, QLatin1Char('0')), {});
    std::vector<TArCampos> fields = employeeFields();
    QbeDialogCall call = callFor(fields);
    run(call, [](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        EXPECT_EQ(list.count(), 256);
        press(dialog, "SpdBttnNueva");
        EXPECT_EQ(list.item(256)->text(), QStringLiteral("SQL257"));
    });
    EXPECT_TRUE(QFile::exists(file("SQL257")));
}

// ---------------------------------------------------------------------------------
// The dialog behind the button, on a real query.

class QbeDialogOnTheServer : public ::testing::Test {
protected:
    // The server is started once for the whole group of tests, and each test makes its own
    // connection to it.
    static void SetUpTestSuite() { server_ = new test_support::DemoServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // Sets up what an application form would: a remote query, the button attached to it, the
    // company code and the date format. Registering the dialog is what lets a click on the button
    // open it; TearDown takes the registration back.
    void SetUp() override
    {
        registerQbeDialog();
        connection_ = server_->connect();
        query_.setRemoteServer(connection_->appServer());
        query_.setProviderName(QStringLiteral("DtsPTemporal"));
        query_.SetSQL({QStringLiteral("SELECT COD_EMPL, NOM_EMPL, APE_EMPL, FEC_NACI FROM BI_EMPLE")});
        button_.SetDataset(&query_);
        button_.Inicializar(false);
        // The company code becomes the condition COD_EMPR = 1, which the button puts in front of
        // the criteria typed.
        button_.FCodEmpr = QStringLiteral("1");
        button_.SetFormatoFecha(QStringLiteral("dd/mm/yyyy"));
        // The first run uses a condition that is never true, so the query is open and has no rows.
        // Rows that appear later come from the criteria of the dialog.
        button_.Kquery(QStringLiteral(" And  1=0"));
    }

    void TearDown() override
    {
        setQbeDialogFactory({});
        platform::resetFormatSettings();
    }

    // The user in the dialog of a click.
    void clickAndDo(const std::function<void(QDialog&)>& user)
    {
        // Like run() in the other fixture, but the dialog is created by the button, so it is known
        // here only as a QDialog. The script must be set before the click that opens it.
        dialogs_.answerExec([&](QDialog& dialog) {
            dialog.show();
            user(dialog);
            return dialog.result();
        });
        button_.Click();
    }

    // Counts in the database file directly, so the expected number does not depend on the server
    // or on the SQL built by the button. On failure the result stays -1, which cannot equal a real
    // count. Finalizing and closing also run after a failed step; SQLite accepts null for both.
    qint64 rowsOf(const QString& sql) const
    {
        sqlite3* database = nullptr;
        sqlite3_stmt* statement = nullptr;
        qint64 count = -1;
        if (sqlite3_open_v2(server_->databasePath().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr)
                == SQLITE_OK
            && sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return count;
    }

    // The first column of every row, asked of the database file past the server.
    QStringList textsOf(const QString& sql) const
    {
        sqlite3* database = nullptr;
        sqlite3_stmt* statement = nullptr;
        QStringList texts;
        if (sqlite3_open_v2(server_->databasePath().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr)
                == SQLITE_OK
            && sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return texts;
    }

    // The declaration order decides the order of destruction, which is the reverse. The button
    // goes before the form and the query it was given, and the query before the connection it
    // uses.
    static inline test_support::DemoServer* server_ = nullptr;
    std::unique_ptr<SDCOMConnection> connection_;
    SClientDataSet query_;
    TFrmPrueba form_;
    TKSDBQbe button_{&form_};
    ScriptedDialogs dialogs_;
};

// Runs the whole chain: typed criteria, generated SQL, rows returned. The condition of the company
// stays first, and each criterion follows in parentheses, qualified with the table's name.
TEST_F(QbeDialogOnTheServer, TheCriteriaTypedFilterAndOrderTheRows)
{
    clickAndDo([](QDialog& dialog) {
        typeCriterion(dialog, "NOM_EMPL", "m%");
        press(dialog, "SpdBtnCriterio");
        // The empty text just selects the row, so that the operator chosen next, number 7, writes
        // IS NOT NULL there.
        typeCriterion(dialog, "APE_EMPL", "");
        chooseOperator(dialog, 7);
        QTest::keyClick(&control<QLineEdit>(dialog, "Edit1"), Qt::Key_Return);
    });
    EXPECT_EQ(query_.commandText().trimmed(),
              QStringLiteral("SELECT COD_EMPL, NOM_EMPL, APE_EMPL, FEC_NACI FROM BI_EMPLE WHERE COD_EMPR = 1 and "
                             "(UPPER(BI_EMPLE.NOM_EMPL) like UPPER('m%')) and (UPPER(BI_EMPLE.APE_EMPL) IS NOT NULL) "
                             "order by BI_EMPLE.NOM_EMPL ASC"));
    // SQLite's LIKE ignores the case of ASCII letters, so this counts the same rows as the UPPER
    // comparison that the dialog writes.
    const qint64 expected =
        rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1 AND NOM_EMPL LIKE 'M%'"));
    // With one row or none the comparison of the order below would prove nothing.
    ASSERT_GT(expected, 1);
    ASSERT_TRUE(query_.active());
    EXPECT_EQ(query_.recordCount(), expected);
    QStringList names;
    for (query_.first(); !query_.eof(); query_.next())
        names << query_.fieldByName(QStringLiteral("NOM_EMPL")).asString().trimmed();
    EXPECT_EQ(names, textsOf(QStringLiteral("SELECT TRIM(NOM_EMPL) FROM BI_EMPLE WHERE COD_EMPR = 1 "
                                            "AND NOM_EMPL LIKE 'M%' ORDER BY NOM_EMPL")));

    // The next click shows the criteria again; the ordering starts empty.
    clickAndDo([](QDialog& dialog) {
        EXPECT_EQ(criterionOf(dialog, "NOM_EMPL"), QStringLiteral("m%"));
        EXPECT_EQ(criterionOf(dialog, "APE_EMPL"), QStringLiteral("IS NOT NULL"));
        EXPECT_EQ(control<QListWidget>(dialog, "ListBoxO").count(), 0);
        press(dialog, "SpdBttnCancelar");
    });
    // The cancelled second click must leave the rows of the first one in place.
    EXPECT_EQ(query_.recordCount(), expected);
}

// Combines an operator with a picked date: ">= " is inserted first and the date follows in quotes,
// giving >= '01/01/1980'. The session writes day first while the database holds year first, so the
// matching count shows that the date was understood on the way.
TEST_F(QbeDialogOnTheServer, APickedDateFiltersTheDateColumn)
{
    clickAndDo([this](QDialog& dialog) {
        qbe::StringGrid& criteria = grid(dialog);
        const int row = rowOf(criteria, "FEC_NACI");
        criteria.SelectCell(1, row);
        chooseOperator(dialog, 3);
        pickInCalendar(dialogs_, QDate(1980, 1, 1));
        doubleClick(criteria, 2, row);
        press(dialog, "SpdBttnAceptar");
    });
    EXPECT_TRUE(query_.commandText().trimmed().endsWith(QStringLiteral(" and (BI_EMPLE.FEC_NACI >= '01/01/1980')")))
        << query_.commandText().toStdString();
    const qint64 expected =
        rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1 AND FEC_NACI >= '1980-01-01'"));
    ASSERT_GT(expected, 0);
    // The date must exclude at least one employee, or a filter without effect would pass
    // unnoticed.
    EXPECT_LT(expected, rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1")));
    EXPECT_EQ(query_.recordCount(), expected);
}

// The condition on the company has to hold whatever the criterion says. Criteria with "or" are
// accepted and give the rows of company 1 and no others, because they stay inside their own
// parentheses. Those that would close the parenthesis early or add a comment mark are refused with
// a message, and the query is not run again.
TEST_F(QbeDialogOnTheServer, AHostileCriterionNeverReachesAnotherCompanysRows)
{
    const qint64 ours = rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1"));
    ASSERT_GT(ours, 0);
    ASSERT_LT(ours, rowsOf(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE"))) << "the fixture needs a second company";
    struct Case {
        const char* column;
        QString criterion;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"COD_EMPL", "expr(COD_EMPL = 1) or expr(COD_EMPL > 0)", false},
        {"COD_EMPL", "> 0 or 1 = 1", false},
        {"NOM_EMPL", "IS NULL) OR (1=1", true},
        {"COD_EMPL", "= 0) or (1 = 1", true},
        {"COD_EMPL", "> 0 or 1 = 1 --", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.criterion.toStdString());
        // Brings the query back to no rows before each case, so that a count of 0 after a refusal
        // shows that it was left alone.
        button_.Kquery(QStringLiteral(" And  1=0"));
        // The script is shared by the cases and keeps its earlier requests, so only those from
        // this index on belong to the current case.
        const std::size_t before = dialogs_.requests().size();
        clickAndDo([&](QDialog& dialog) {
            typeCriterion(dialog, QString::fromLatin1(each.column), each.criterion);
            if (each.refused)
                dialogs_.answerWith(ModalResult::Ok);
            press(dialog, "SpdBttnAceptar");
            // A refused criterion leaves the dialog open, and it has to be cancelled for the click
            // to come to an end.
            if (dialog.isVisible())
                press(dialog, "SpdBttnCancelar");
        });
        QStringList told;
        for (std::size_t index = before; index < dialogs_.requests().size(); ++index) {
            if (dialogs_.requests()[index].kind == platform::DialogKind::MessageBox)
                told << dialogs_.requests()[index].text;
        }
        ASSERT_TRUE(query_.active());
        if (each.refused) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.front().startsWith(QStringLiteral("El criterio de "))) << told.front().toStdString();
            EXPECT_EQ(query_.recordCount(), 0) << "the query stays as it was";
        } else {
            EXPECT_EQ(told, QStringList());
            EXPECT_EQ(query_.recordCount(), ours) << query_.commandText().toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------
// Pictures for a person to look at.

TEST_F(QbeDialogTest, BothPagesCanBeRenderedForAPersonToLookAt)
{
    std::vector<TArCampos> fields = employeeFields();
    fields[1].lStValoCampo = QStringLiteral("ana%");
    QbeDialogCall call = callFor(fields);
    call.PermiteFiltro = true;
    call.FBoFiltroAdicionalContr = true;
    call.FStValorIndicador = QStringLiteral("A");
    call.FiltrosAdicionales[qbe::FCodCarg] = QStringLiteral("GER%");
    // The files are left empty, as here only their names are needed to fill the list of saved
    // queries.
    QDir().mkpath(root.filePath(QStringLiteral("Consultas/TFrmPrueba")));
    for (const char* name : {"Altas", "SQL001", "SQL002"}) {
        QFile saved(root.filePath(QStringLiteral("Consultas/TFrmPrueba/%1.kqb").arg(QString::fromLatin1(name))));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    }
    // With VARSEL_PICTURES_DIR set the pages are kept there as qbe-general.png and qbe-consultas.png.
    const QString folder = qEnvironmentVariable("VARSEL_PICTURES_DIR");
    // Writes a picture only when the folder was given in the environment; the checks on the images
    // run in either case.
    const auto keep = [&folder](const QImage& picture, const char* name) {
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(QStringLiteral("qbe-%1.png").arg(QString::fromLatin1(name))));
    };
    run(call, [&keep](TKQBE& dialog) {
        auto& list = control<QListWidget>(dialog, "LstVwConsulta");
        // Loading the saved query comes before the typing, because it replaces what the grid
        // shows. The file is empty, so the "ana%" that came with the call is cleared and has to be
        // typed again.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
        typeCriterion(dialog, "NOM_EMPL", "ana%");
        press(dialog, "SpdBtnCriterio");
        typeCriterion(dialog, "APE_EMPL", "");
        chooseOperator(dialog, 9);
        // Lets the pending changes be laid out and painted before the picture is taken.
        QApplication::processEvents();
        const QImage general = dialog.grab().toImage();
        EXPECT_EQ(general.size(), QSize(636, 366));
        keep(general, "general");
        // The headings show white on the suite's blue, where the page puts them.
        const QColor headingBlue(0, 64, 128);
        // Gives a point just inside the heading's corner, in the coordinates of the whole dialog,
        // since that is what the picture covers. Two pixels in, it lies on the background and
        // clear of the edge.
        const auto cornerOf = [&dialog](const char* name) {
            QWidget& heading = control<QLabel>(dialog, name);
            return heading.mapTo(&dialog, QPoint(2, 2));
        };
        for (const char* heading : {"Panel2", "Panel3"})
            EXPECT_EQ(QColor(general.pixel(cornerOf(heading))), headingBlue) << heading;
        // The typed criterion is drawn in its row of the criteria grid.
        qbe::StringGrid& criteria = grid(dialog);
        const QRect cell = criteria.visualItemRect(criteria.item(rowOf(criteria, "NOM_EMPL") - 1, 1));
        const QPoint cellAt = criteria.viewport()->mapTo(&dialog, cell.topLeft());
        // The background is sampled near the right end of the cell, at half its height, where a
        // text as short as "ana%" does not reach.
        const QColor cellBackground(general.pixel(cellAt + QPoint(cell.width() - 3, cell.height() / 2)));
        bool textDrawn = false;
        // Scans the left half of the cell for a pixel that differs from the background and stops
        // at the first one. The borders are left out so that a grid line does not count as text.
        for (int x = cellAt.x() + 1; x < cellAt.x() + cell.width() / 2 && !textDrawn; ++x) {
            for (int y = cellAt.y() + 2; y < cellAt.y() + cell.height() - 2 && !textDrawn; ++y)
                textDrawn = QColor(general.pixel(x, y)) != cellBackground;
        }
        EXPECT_TRUE(textDrawn) << "the criterion ana% is not drawn in its cell";

        control<QTabWidget>(dialog, "PageControl1").setCurrentIndex(1);
        QApplication::processEvents();
        const QImage filters = dialog.grab().toImage();
        keep(filters, "consultas");
        // The other page covers the headings of the first.
        EXPECT_NE(QColor(filters.pixel(cornerOf("Panel2"))), headingBlue);
        EXPECT_TRUE(control<QGroupBox>(dialog, "GBIndi").isVisible());
    });

    // A query that reads the contracts already: the biodata filters alone, wide.
    call.FBoNmContr = true;
    call.FBoFiltroAdicionalEmple = true;
    call.FiltrosAdicionales[qbe::FApeEmpl] = QStringLiteral("Ruiz%");
    run(call, [&keep](TKQBE& dialog) {
        control<QTabWidget>(dialog, "PageControl1").setCurrentIndex(1);
        QApplication::processEvents();
        keep(dialog.grab().toImage(), "consultas-contratos");
        press(dialog, "SpdBttnCancelar");
    });
}

} // namespace

#include "QbeDialogTest.moc"
