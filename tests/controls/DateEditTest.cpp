#include "ControlsFixture.h"

#include "controls/DateEdit.h"
#include "controls/CalendarWindow.h"
#include "platform/dataset/DataSource.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace controls_test;

namespace {

QDate today() { return platform::toQDate(platform::today()); }

// Expected texts go through the same process-wide short date format as the picker's, so they
// follow it when a test changes it.
QString shortDate(const QDate& date) { return platform::dateToStr(platform::fromQDate(date)); }

QCalendarWidget& calendarOf(QDialog& dialog)
{
    return *dialog.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrVarsel"));
}

// The user in the calendar window: it is shown as a person would see it, the date it
// opened on is kept, then act does what the user does.
void visitCalendar(test_support::ScriptedDialogs& dialogs, QDate& openedOn, std::function<void(QDialog&)> act)
{
    // The script is only stored here and runs later, when the picker opens the calendar. It keeps
    // a reference to openedOn, so that variable must still exist then, while act is moved into the
    // script and needs no such care.
    dialogs.answerExec([&openedOn, act = std::move(act)](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        // Read before act runs, since act may move the selected day.
        openedOn = calendarOf(dialog).selectedDate();
        act(dialog);
        // Whatever act did, by button or key, has set the dialog's result by now. Passing it on
        // makes the picker see the same outcome as after a real visit.
        return dialog.result();
    });
}

void pressAccept(QDialog& dialog)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnAceptar")), Qt::LeftButton);
}

// The key goes to the widget that has the focus, as on a real keyboard, and to the dialog itself
// when none has it.
void typeInCalendar(QDialog& dialog, Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, key);
}

class DatePicker : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The format settings belong to the whole process, so a changed format would leak into
        // later tests.
        platform::resetFormatSettings();
        // A test that provokes an error must check it and then call errors.clear(), or it fails
        // here.
        EXPECT_EQ(errors.messages(), QStringList());
    }

    // A picker on a form window, counting the form's click handler.
    TKsFecha& picker()
    {
        // Created on the first call and returned again on later ones, so a test can call picker()
        // throughout and always means the same control.
        if (!picker_) {
            picker_ = new TKsFecha(&form_);
            picker_->setObjectName(QStringLiteral("KsFecha1"));
            picker_->OnClick = [this](TKsFecha&) { ++clicks; };
            form_.show();
        }
        return *picker_;
    }

    CaughtErrors errors;
    test_support::ScriptedDialogs dialogs;
    int clicks = 0;

private:
    QWidget form_;
    // Owned by the form, its parent widget.
    TKsFecha* picker_ = nullptr;
};

// One text in Fecha and the date the calendar should open on. The name becomes part of the test's
// name, where GoogleTest allows no spaces.
struct StartingDateCase {
    const char* name;
    QString fecha;
    QDate expected; // invalid: today
};

class UnboundStartingDate : public DatePicker, public ::testing::WithParamInterface<StartingDateCase> {};

TEST_P(UnboundStartingDate, CalendarOpensOnFechaOrOnTodayWhenItIsNoDate)
{
    const StartingDateCase& example = GetParam();
    const QDate expected = example.expected.isValid() ? example.expected : today();
    picker().SetFecha(example.fecha);
    QDate openedOn;
    visitCalendar(dialogs, openedOn, pressAccept);
    QTest::mouseClick(&picker(), Qt::LeftButton);
    EXPECT_EQ(openedOn, expected);
    // Accepting without moving writes the opening date back in the short format, so the text is
    // normalised: "29/2/24" comes back with its full year and two-digit month.
    EXPECT_EQ(picker().Fecha(), shortDate(expected));
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(dialogs.requests().size(), 1U);
    EXPECT_EQ(dialogs.requests().front().objectName, QStringLiteral("VarselDate"));
}

// "31/02/2024" has the form of a date but names a day that does not exist, so it falls back to
// today just like plain text. The two-digit year 24 is read as 2024.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnboundStartingDate,
    ::testing::Values(StartingDateCase{"Empty", QString(), QDate()},
                      StartingDateCase{"ImpossibleDate", QStringLiteral("31/02/2024"), QDate()},
                      StartingDateCase{"UnknownFromALastCancel", UnknownDate, QDate()},
                      StartingDateCase{"NotADate", QStringLiteral("mañana"), QDate()},
                      StartingDateCase{"ADate", QStringLiteral("15/03/2024"), QDate(2024, 3, 15)},
                      StartingDateCase{"TwoDigitYear", QStringLiteral("29/2/24"), QDate(2024, 2, 29)}),
    [](const ::testing::TestParamInfo<StartingDateCase>& row) { return std::string(row.param.name); });

TEST_F(DatePicker, DoubleClickOnADayChoosesIt)
{
    picker().SetFecha(QStringLiteral("15/03/2024"));
    QDate openedOn;
    visitCalendar(dialogs, openedOn, [](QDialog& dialog) {
        auto* days = calendarOf(dialog).findChild<QTableView*>();
        const QModelIndex shown = days->currentIndex();
        // The next row in the same column is seven days later: from the 15th to the 22nd.
        const QModelIndex weekLater = days->model()->index(shown.row() + 1, shown.column());
        const QPoint where = days->visualRect(weekLater).center();
        // Mouse events for a table's cells go to its viewport, and visualRect gives positions in
        // that viewport. No accept button is pressed: the double click alone has to close the
        // calendar with the day chosen.
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(days->viewport(), Qt::LeftButton, {}, where);
    });
    QTest::mouseClick(&picker(), Qt::LeftButton);
    EXPECT_EQ(picker().Fecha(), QStringLiteral("22/03/2024"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(DatePicker, KeyboardOpensTheCalendarMovesTheDayAndAccepts)
{
    for (const Qt::Key opening : {Qt::Key_Space, Qt::Key_Return}) {
        picker().SetFecha(QStringLiteral("15/03/2024"));
        QDate openedOn;
        visitCalendar(dialogs, openedOn, [](QDialog& dialog) {
            // Right moves from the 15th to the 16th, Down adds a week to reach the 23rd, and
            // Return accepts.
            typeInCalendar(dialog, Qt::Key_Right);
            typeInCalendar(dialog, Qt::Key_Down);
            typeInCalendar(dialog, Qt::Key_Return);
        });
        picker().setFocus();
        QTest::keyClick(&picker(), opening);
        EXPECT_EQ(picker().Fecha(), QStringLiteral("23/03/2024")) << "opened with key " << opening;
    }
    EXPECT_EQ(clicks, 2);
}

// Cancelling is not silent: Fecha turns to "Unknown" and the form's click handler still runs, so a
// form has to check the text before using it. The bound dataset stays in Browse with its old date.
TEST_F(DatePicker, CancelGivesUnknownRaisesTheClickAndLeavesTheBoundFieldAlone)
{
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> cancels = {
        {"the X button",
         [](QDialog& dialog) {
             QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
         }},
        {"Escape", [](QDialog& dialog) { typeInCalendar(dialog, Qt::Key_Escape); }},
    };
    // The local variable hides the function of the same name, so the call has to be qualified.
    const auto notes = controls_test::notes({QStringLiteral("1")});
    platform::DataSource source;
    source.setDataSet(notes.get());
    picker().SetDataSource(&source);
    picker().SetDatField(QStringLiteral("FEC_ALER"));
    for (const auto& [how, cancel] : cancels) {
        QDate openedOn;
        visitCalendar(dialogs, openedOn, cancel);
        QTest::mouseClick(&picker(), Qt::LeftButton);
        EXPECT_EQ(picker().Fecha(), QStringLiteral("Unknown")) << how;
        // In the second pass Fecha already says "Unknown", which alone would open on today. The
        // calendar still opens on 15/03/2024, so the bound field takes precedence over the text.
        EXPECT_EQ(openedOn, QDate(2024, 3, 15)) << "the field's date: " << how;
        EXPECT_EQ(notes->state(), platform::DataSetState::Browse) << how;
        EXPECT_EQ(notes->fieldByName(QStringLiteral("FEC_ALER")).asDateTime(), platform::encodeDate(2024, 3, 15)) << how;
    }
    EXPECT_EQ(clicks, 2);
}

// A data source setting and a dataset state to start from, and whether the chosen date should end
// up in the field.
struct BoundCase {
    const char* name;
    bool autoEdit;
    platform::DataSetState state;
    bool written;
};

class BoundDatePicker : public DatePicker, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundDatePicker, ChosenDateReachesTheFieldWhenTheSourceEditsOrARecordIsInserted)
{
    const BoundCase& example = GetParam();
    const auto notes = controls_test::notes({QStringLiteral("0")});
    platform::DataSource source;
    source.setDataSet(notes.get());
    source.setAutoEdit(example.autoEdit);
    platform::Field& alert = notes->fieldByName(QStringLiteral("FEC_ALER"));
    // The state is set by the dataset itself, before the picker is bound, so an edit in these
    // cases is not the picker's doing.
    if (example.state == platform::DataSetState::Edit)
        notes->edit();
    if (example.state == platform::DataSetState::Insert)
        notes->insert();
    // Taken after the state change, so for an insert it is the new record's value and not that of
    // the old row.
    const double before = alert.asDateTime();
    picker().SetDataSource(&source);
    picker().SetDatField(QStringLiteral("FEC_ALER"));

    QDate openedOn;
    visitCalendar(dialogs, openedOn, [](QDialog& dialog) {
        typeInCalendar(dialog, Qt::Key_Right);
        pressAccept(dialog);
    });
    QTest::mouseClick(&picker(), Qt::LeftButton);

    // One press of Right is one day: a calendar opened on 15/03/2024 gives the 16th.
    const QDate chosen = openedOn.addDays(1);
    // A newly inserted record has no date yet, so the calendar falls back to today.
    EXPECT_EQ(openedOn, example.state == platform::DataSetState::Insert ? today() : QDate(2024, 3, 15))
        << "the calendar opens on the field's date";
    EXPECT_EQ(picker().Fecha(), shortDate(chosen));
    EXPECT_EQ(alert.asDateTime(), example.written ? platform::fromQDate(chosen) : before);
    // The state changes in one case only: automatic editing turns Browse into Edit. An edit or
    // insert already under way stays as it is.
    const platform::DataSetState expectedState =
        example.autoEdit && example.state == platform::DataSetState::Browse ? platform::DataSetState::Edit : example.state;
    EXPECT_EQ(notes->state(), expectedState);
    EXPECT_EQ(clicks, 1);
}

// Without automatic editing even a dataset already in Edit does not get the date, while an insert
// does. The picker's text takes the chosen date in all five cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundDatePicker,
    ::testing::Values(BoundCase{"AutoEditBrowsing", true, platform::DataSetState::Browse, true},
                      BoundCase{"AutoEditEditing", true, platform::DataSetState::Edit, true},
                      BoundCase{"NoAutoEditBrowsing", false, platform::DataSetState::Browse, false},
                      BoundCase{"NoAutoEditEditing", false, platform::DataSetState::Edit, false},
                      BoundCase{"NoAutoEditInserting", false, platform::DataSetState::Insert, true}),
    [](const ::testing::TestParamInfo<BoundCase>& row) { return std::string(row.param.name); });

TEST_F(DatePicker, AFieldThatRefusesTheDateRaisesItsConversionErrorAndTheFormHearsNoClick)
{
    const auto employees = controls_test::employees(1);
    platform::DataSource source;
    source.setDataSet(employees.get());
    picker().SetDataSource(&source);
    // An integer field holding 1 serves as a field that can neither supply a date nor take one.
    picker().SetDatField(QStringLiteral("COD_EMPL"));
    QDate openedOn;
    visitCalendar(dialogs, openedOn, pressAccept);
    QTest::mouseClick(&picker(), Qt::LeftButton);
    EXPECT_EQ(openedOn, today()) << "1 is no date";
    // Accepting today's date makes the field try to read the date text as an integer. The error
    // ends the picker's click before the form's handler is called, hence no click and an unchanged
    // 1.
    EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("'%1' no es un valor entero válido").arg(shortDate(today()))});
    errors.clear();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(employees->fieldByName(QStringLiteral("COD_EMPL")).asInteger(), 1);
}

TEST_F(DatePicker, ABlankShortDateFormatBecomesDayMonthYearForTheProcess)
{
    // Two spaces rather than an empty string, so a format made only of blanks must count as
    // missing too. TearDown puts the settings back.
    platform::formatSettings().shortDateFormat = QStringLiteral("  ");
    QDate openedOn;
    visitCalendar(dialogs, openedOn, pressAccept);
    QTest::mouseClick(&picker(), Qt::LeftButton);
    EXPECT_EQ(platform::formatSettings().shortDateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(openedOn, today());
    EXPECT_EQ(picker().Fecha(), today().toString(QStringLiteral("dd/MM/yyyy")));
}

TEST_F(DatePicker, ReachedWithTabTheButtonShowsItHasTheFocus)
{
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* button = new TKsFecha(&form);
    button->move(0, 30);
    form.show();
    QApplication::setActiveWindow(&form);
    before->setFocus();
    QApplication::processEvents();
    const QImage idle = grabbed(*button);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = grabbed(*button);
    const QColor highlight = button->palette().color(QPalette::Highlight);
    EXPECT_EQ(QColor(focused.pixel(1, button->height() / 2)), highlight);
    EXPECT_NE(QColor(idle.pixel(1, button->height() / 2)), highlight);
    if (const QString folder = qEnvironmentVariable("KPSLISTA_RENDER_DIR"); !folder.isEmpty())
        form.grab().save(QDir(folder).filePath(QStringLiteral("fecha-con-foco.png")));
}

TEST(CalendarWindow, IsARoundedBorderlessWindowWithTheSuitesLayoutAndColours)
{
    test_support::ScriptedDialogs dialogs;
    TVarselDate calendar;
    QImage picture;
    QRegion shownMask;
    // The picture and the mask are taken inside the script, while the window is shown. Returning
    // Rejected stands for a cancel, which is why the date comes back as UnknownDate.
    dialogs.answerExec([&](QDialog& dialog) {
        dialog.show();
        picture = grabbed(dialog);
        shownMask = dialog.mask();
        return int{QDialog::Rejected};
    });
    QString date = QStringLiteral("15/03/2024");
    // GetDate takes the starting date and returns the outcome through the same string.
    calendar.GetDate(date, 255);
    keepPicture(picture, QStringLiteral("calendar"));

    EXPECT_EQ(date, UnknownDate);
    EXPECT_TRUE(calendar.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(calendar.windowTitle(), QStringLiteral("Varsel Calendario"));
    EXPECT_EQ(calendar.size(), QSize(220, 228));
    EXPECT_EQ(calendar.findChild<QWidget*>(QStringLiteral("Image2"))->geometry(), QRect(0, 0, 220, 228));
    auto* close = calendar.findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
    EXPECT_EQ(close->geometry(), QRect(194, 4, 17, 17));
    EXPECT_EQ(close->text(), QStringLiteral("X"));
    EXPECT_EQ(calendar.findChild<QWidget*>(QStringLiteral("MnthClndrVarsel"))->geometry(), QRect(8, 31, 204, 158));
    auto* accept = calendar.findChild<QPushButton*>(QStringLiteral("BtnAceptar"));
    EXPECT_EQ(accept->geometry(), QRect(72, 195, 75, 25));
    EXPECT_EQ(accept->text(), QStringLiteral("&Aceptar"));
    EXPECT_TRUE(accept->isDefault());

    // Rounded corners: the corner pixels are cut off, the edges' middles are not.
    EXPECT_FALSE(shownMask.contains(QPoint(0, 0)));
    // The last pixel of a window 220 wide and 228 high.
    EXPECT_FALSE(shownMask.contains(QPoint(219, 227)));
    EXPECT_TRUE(shownMask.contains(QPoint(110, 0)));
    EXPECT_TRUE(shownMask.contains(QPoint(8, 8)));

    // The month's title bar in the suite's title colour, the days on white.
    const QColor title(47, 124, 187);
    // The calendar sits at (8, 31) in the window, so this is a point four pixels inside its
    // top-left corner.
    EXPECT_EQ(QColor(picture.pixel(8 + 4, 31 + 4)), title);
    const auto* days = calendar.findChild<QTableView*>();
    const QRect dayCell = days->visualRect(days->model()->index(3, 3));
    // One pixel inside a cell's corner keeps clear of the day's digits. The point is converted
    // from the table's viewport to the window, because the picture shows the whole window.
    const QPoint dayCorner = days->viewport()->mapTo(&calendar, dayCell.topLeft() + QPoint(1, 1));
    EXPECT_EQ(QColor(picture.pixel(dayCorner)), QColor(Qt::white));
}

} // namespace
