#include "ControlsFixture.h"

#include "controls/Navigator.h"
#include "platform/dataset/DataSource.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace controls_test;

namespace {

using Nav = TKNavegador;

// '1' for each enabled button, in button order.
QString enabledButtons(const TKNavegador& navigator)
{
    QString enabled;
    for (int index = 0; index < Nav::ButtonCount; ++index)
        enabled += navigator.Buttons(static_cast<Nav::TNavigateBtn>(index))->isEnabled() ? u'1' : u'0';
    return enabled;
}

// Green has to lead both other channels by more than 40, enough to rule out grey and white.
bool greenish(const QColor& colour) { return colour.green() > colour.red() + 40 && colour.green() > colour.blue() + 40; }
bool greyish(const QColor& colour)
{
    // Neighbouring channels may differ by at most 11, which leaves room for smoothing at the edges
    // of the picture.
    return std::abs(colour.red() - colour.green()) < 12 && std::abs(colour.green() - colour.blue()) < 12;
}

TEST(Navigator, ButtonsFollowTheDatasetsPositionStateAndRights)
{
    using Arrange = std::function<void(platform::ClientDataSet&, platform::DataSource&)>;
    struct Case {
        const char* name;
        int rows;
        Arrange arrange;
        //                   F P N L I D E P C R A C
        const char* enabled;
    };
    const Arrange nothing = [](platform::ClientDataSet&, platform::DataSource&) {};
    const Case cases[] = {
        {"closed dataset", 3, [](platform::ClientDataSet& data, platform::DataSource&) { data.close(); },
         "000000000000"},
        {"no dataset", 3, [](platform::ClientDataSet&, platform::DataSource& source) { source.setDataSet(nullptr); },
         "000000000000"},
        {"first record", 3, nothing, "001111100100"},
        {"middle record", 3, [](platform::ClientDataSet& data, platform::DataSource&) { data.setRecNo(2); },
         "111111100100"},
        {"last record", 3, [](platform::ClientDataSet& data, platform::DataSource&) { data.last(); }, "110011100100"},
        {"back at the first record", 3,
         [](platform::ClientDataSet& data, platform::DataSource&) {
             data.last();
             data.first();
         },
         "001111100100"},
        {"prior on the first record", 3,
         [](platform::ClientDataSet& data, platform::DataSource&) {
             data.next();
             data.prior();
             data.prior();
         },
         "001111100100"},
        {"editing", 3,
         [](platform::ClientDataSet& data, platform::DataSource&) {
             data.setRecNo(2);
             data.edit();
         },
         "111111011100"},
        {"inserting", 3, [](platform::ClientDataSet& data, platform::DataSource&) { data.insert(); }, "111111011100"},
        {"read-only", 3,
         [](platform::ClientDataSet& data, platform::DataSource& source) {
             source.setDataSet(nullptr);
             data.setReadOnly(true);
             source.setDataSet(&data);
             data.setRecNo(2);
         },
         "111100000000"},
        {"changes to apply", 3,
         [](platform::ClientDataSet& data, platform::DataSource&) {
             data.edit();
             data.fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Amparo"));
             data.post();
         },
         "001111100111"},
        {"empty dataset", 0, nothing, "000010100100"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        const auto employees = controls_test::employees(example.rows);
        platform::DataSource source;
        source.setDataSet(employees.get());
        TKNavegador navigator;
        navigator.SetDataSource(&source);
        example.arrange(*employees, source);
        EXPECT_EQ(enabledButtons(navigator), QString::fromLatin1(example.enabled)) << example.name;
    }
}

TEST(Navigator, WithoutADataSourceEveryButtonIsDisabled)
{
    TKNavegador navigator;
    EXPECT_EQ(enabledButtons(navigator), QStringLiteral("000000000000"));
    const auto employees = controls_test::employees(3);
    {
        // The source lives only in this block, while the navigator and the dataset outlive it. The
        // navigator must drop its pointer when the source goes, or the checks below would use a
        // destroyed object.
        platform::DataSource source;
        source.setDataSet(employees.get());
        navigator.SetDataSource(&source);
        EXPECT_EQ(enabledButtons(navigator), QStringLiteral("001111100100"));
    }
    EXPECT_EQ(navigator.DataSource(), nullptr) << "a destroyed source is let go";
    EXPECT_EQ(enabledButtons(navigator), QStringLiteral("000000000000"));
}

TEST(Navigator, DeleteAsksTheSpanishQuestionUnlessConfirmDeleteIsOff)
{
    test_support::ScriptedDialogs dialogs;
    const auto employees = controls_test::employees(3);
    platform::DataSource source;
    source.setDataSet(employees.get());
    TKNavegador navigator;
    navigator.SetDataSource(&source);
    std::vector<Nav::TNavigateBtn> before;
    std::vector<Nav::TNavigateBtn> after;
    navigator.BeforeAction = [&](TKNavegador&, Nav::TNavigateBtn button) { before.push_back(button); };
    navigator.OnClick = [&](TKNavegador&, Nav::TNavigateBtn button) { after.push_back(button); };

    // The answer is prepared before the click, because the question is asked and answered inside
    // click().
    dialogs.answerWith(platform::ModalResult::Cancel);
    navigator.Buttons(Nav::nbDelete)->click();
    EXPECT_EQ(employees->recordCount(), 3);
    ASSERT_EQ(dialogs.requests().size(), 1U);
    EXPECT_EQ(dialogs.requests().front().text, QStringLiteral("¿Borrar el registro?"));
    EXPECT_EQ(dialogs.requests().front().caption, QStringLiteral("Confirmación"));
    EXPECT_EQ(dialogs.requests().front().buttons, platform::DialogButton::Ok | platform::DialogButton::Cancel);

    dialogs.answerWith(platform::ModalResult::Ok);
    navigator.Buttons(Nav::nbDelete)->click();
    EXPECT_EQ(employees->recordCount(), 2);

    // No answer is prepared from here on: the third delete has to go through without a question.
    navigator.SetConfirmDelete(false);
    navigator.Buttons(Nav::nbDelete)->click();
    EXPECT_EQ(employees->recordCount(), 1);
    EXPECT_EQ(dialogs.requests().size(), 2U) << "no question without ConfirmDelete";
    // Three presses, three calls of each handler: both run for the cancelled delete too, so a
    // handler cannot take its call as proof that a record was removed.
    EXPECT_EQ(before, std::vector<Nav::TNavigateBtn>(3, Nav::nbDelete));
    EXPECT_EQ(after, std::vector<Nav::TNavigateBtn>(3, Nav::nbDelete));
}

TEST(Navigator, ButtonsMoveInsertEditPostAndCancel)
{
    const auto employees = controls_test::employees(4);
    platform::DataSource source;
    source.setDataSet(employees.get());
    TKNavegador navigator;
    navigator.SetDataSource(&source);
    const auto press = [&](Nav::TNavigateBtn button) { navigator.Buttons(button)->click(); };
    press(Nav::nbLast);
    EXPECT_EQ(employees->recNo(), 4);
    press(Nav::nbPrior);
    EXPECT_EQ(employees->recNo(), 3);
    // Back to row 1, so the next press lands on row 2, the employee "Bruno" that the edit below
    // changes and the cancel restores.
    press(Nav::nbFirst);
    press(Nav::nbNext);
    EXPECT_EQ(employees->recNo(), 2);
    press(Nav::nbEdit);
    EXPECT_EQ(employees->state(), platform::DataSetState::Edit);
    employees->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Benito"));
    press(Nav::nbCancel);
    EXPECT_EQ(employees->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Bruno"));
    press(Nav::nbInsert);
    // Employees 1 to 4 exist, so 9 is a free number. The count goes from four to five once the
    // record is posted.
    employees->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(9);
    press(Nav::nbPost);
    EXPECT_EQ(employees->recordCount(), 5);
}

TEST(Navigator, TheKeyboardWalksTheVisibleButtonsAndSpacePressesOne)
{
    const auto employees = controls_test::employees(4);
    platform::DataSource source;
    source.setDataSet(employees.get());
    TKNavegador navigator;
    // With these four visible, one press of Right goes from first straight to next: hidden buttons
    // are skipped.
    navigator.SetVisibleButtons({Nav::nbFirst, Nav::nbNext, Nav::nbLast, Nav::nbEdit});
    navigator.SetDataSource(&source);
    navigator.show();
    // The navigator is a window of its own here and must be active to hold the focus.
    QApplication::setActiveWindow(&navigator);
    navigator.setFocus();
    QTest::keyClick(&navigator, Qt::Key_Right); // next
    QTest::keyClick(&navigator, Qt::Key_Space);
    EXPECT_EQ(employees->recNo(), 2);
    QTest::keyClick(&navigator, Qt::Key_Right); // last
    QTest::keyClick(&navigator, Qt::Key_Right); // edit
    QTest::keyClick(&navigator, Qt::Key_Right); // stays on edit
    QTest::keyClick(&navigator, Qt::Key_Space);
    EXPECT_EQ(employees->state(), platform::DataSetState::Edit);
    QTest::keyClick(&navigator, Qt::Key_Left); // last
    QTest::keyClick(&navigator, Qt::Key_Space);
    // The press on last moves away from row 2 while it is being edited.
    EXPECT_EQ(employees->recNo(), 4) << "moving posts the edit";
}

TEST(Navigator, SpanishHintsAndGreenOrGreyPicturesAndTheVisibleButtonsShareTheWidth)
{
    const auto employees = controls_test::employees(3);
    platform::DataSource source;
    source.setDataSet(employees.get());
    TKNavegador navigator;
    navigator.SetDataSource(&source);
    navigator.SetVisibleButtons({Nav::nbFirst, Nav::nbPrior, Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete,
                                 Nav::nbEdit, Nav::nbPost, Nav::nbCancel});
    navigator.resize(252, 28);
    navigator.show();
    const QImage picture = grabbed(navigator);
    keepPicture(picture, QStringLiteral("navigator"));

    const QStringList hints = {"Primer Registro", "Anterior", "Siguiente", "Último Registro", "Insertar", "Borrar",
                               "Editar", "Aplicar", "Cancelar", "Refrescar", "Aplicar Cambios", "Cancelar Cambios"};
    EXPECT_EQ(navigator.Hints(), hints);
    int left = 0;
    for (int index = 0; index < Nav::ButtonCount; ++index) {
        SCOPED_TRACE(testing::Message() << "button " << index);
        const QToolButton* button = navigator.Buttons(static_cast<Nav::TNavigateBtn>(index));
        EXPECT_EQ(button->toolTip(), hints.at(index));
        EXPECT_EQ(button->icon().isNull(), index >= Nav::nbApplyUpdates) << "only the change-log buttons lack a picture";
        if (!button->isVisible())
            continue;
        EXPECT_EQ(button->geometry(), QRect(left, 0, 28, 28)) << index;
        left += 28;
        // The picture's centre: the round icon's colour, away from the white symbol.
        const QPoint iconPoint = button->geometry().center() + QPoint(0, 8);
        const QColor shown(picture.pixel(iconPoint));
        if (button->isEnabled())
            EXPECT_TRUE(greenish(shown)) << "enabled button " << index << " shows " << shown.name().toStdString();
        else
            EXPECT_TRUE(greyish(shown)) << "disabled button " << index << " shows " << shown.name().toStdString();
    }
    EXPECT_EQ(left, 252);
    EXPECT_FALSE(navigator.Buttons(Nav::nbFirst)->isEnabled());
    EXPECT_TRUE(navigator.Buttons(Nav::nbNext)->isEnabled());

    // Ten buttons over 245 pixels: the five spare pixels go one each to buttons spread along the row.
    navigator.SetVisibleButtons({Nav::nbFirst, Nav::nbPrior, Nav::nbNext, Nav::nbLast, Nav::nbInsert, Nav::nbDelete,
                                 Nav::nbEdit, Nav::nbPost, Nav::nbCancel, Nav::nbRefresh});
    navigator.resize(245, 25);
    QApplication::processEvents();
    QList<int> widths;
    int edge = 0;
    for (int index = 0; index <= Nav::nbRefresh; ++index) {
        SCOPED_TRACE(testing::Message() << "button " << index);
        const QRect bounds = navigator.Buttons(static_cast<Nav::TNavigateBtn>(index))->geometry();
        EXPECT_EQ(bounds.left(), edge);
        edge = bounds.right() + 1;
        widths << bounds.width();
    }
    EXPECT_EQ(edge, 245);
    EXPECT_EQ(widths.count(25), 5);
    EXPECT_EQ(widths.count(24), 5);
}

} // namespace
