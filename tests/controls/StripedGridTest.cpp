/*
 * These tests drive a TVarselDBgrid bound through a DataSource to six employee records and check
 * both what it paints and what it does to the data set. The fixture builds and shows a form with
 * the grid and a second focusable widget, and its helpers read colours from a picture of the grid
 * or send keys to the focused widget. A test usually moves the data set or clicks and types, then
 * compares row backgrounds, record number and state. Key tests must give the grid the focus first,
 * because keys go wherever the application focus is.
 */
#include "ControlsFixture.h"

#include "controls/StripedGrid.h"
#include "platform/dataset/DataSource.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

using namespace controls_test;
using platform::DataSetState;

namespace {

const QColor rowA(Qt::white);
const QColor rowB(255, 255, 225);
const QColor focus(0, 120, 215);
constexpr int nameColumn = 1;
constexpr int dateColumn = 2;

QColor systemColour(QPalette::ColorRole role) { return QGuiApplication::palette().color(role); }

// Shared by the plain tests and, through ColumnMarking, by the parameterised ones. GoogleTest
// builds a new fixture for each test, so edits and deletions in one test do not reach the next.
class StripedGrid : public ::testing::Test {
protected:
    // The member employees hides the function of the same name, which is why the initialiser
    // qualifies it with the namespace.
    StripedGrid() : employees(controls_test::employees(6))
    {
        source.setDataSet(employees.get());
        grid = new TVarselDBgrid(&form);
        grid->setObjectName(QStringLiteral("VarselDBgrid1"));
        grid->SetColorFilaA(rowA);
        grid->SetColorFilaB(rowB);
        grid->SetColorFoco(focus);
        grid->SetDataSource(&source);
        grid->setGeometry(0, 0, 420, 200);
        elsewhere = new QWidget(&form);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setGeometry(0, 210, 50, 20);
        form.resize(420, 240);
        form.show();
        // The window has to be active before a child can become the application's focus widget,
        // which typeIntoGrid relies on. Processing events lets the show and the activation take
        // effect before a test starts.
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }

    // A cell of the grid in the picture: its middle, to the right where short texts
    // do not reach.
    QRect cellIn(int row, int column) const
    {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        // visualRect answers in viewport coordinates, while the picture covers the whole grid
        // widget. Mapping the viewport's origin adds the offset of the header and frame.
        return cell.translated(grid->viewport()->mapTo(grid, QPoint(0, 0)));
    }
    QColor background(const QImage& picture, int row, int column) const
    {
        const QRect cell = cellIn(row, column);
        // One pixel stands for the whole background: four pixels in from the right edge, at half
        // the cell's height. A name long enough to reach that spot would make the sample read text
        // instead.
        return picture.pixel(cell.right() - 4, cell.center().y());
    }
    // Looks for at least one pixel of exactly this colour. Blended edge pixels of smoothed letters
    // do not count, and the rectangle is shrunk by one pixel on each side to keep the cell's
    // border out of the search.
    bool hasTextIn(const QImage& picture, int row, int column, const QColor& colour) const
    {
        const QRect cell = cellIn(row, column).adjusted(1, 1, -1, -1);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (QColor(picture.pixel(x, y)) == colour)
                    return true;
            }
        }
        return false;
    }
    // Takes a new picture on each call, so the colours are those of the moment of the call. A
    // picture grabbed earlier in a test does not follow later moves of the current record.
    std::vector<QColor> rowBackgrounds(int column)
    {
        const QImage picture = grabbed(*grid);
        std::vector<QColor> colours;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            colours.push_back(background(picture, row, column));
        return colours;
    }
    void typeIntoGrid(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the focus widget and not straight to the grid, so that an open cell
        // editor receives it as it would from a user.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Any message gathered while the test ran fails it here, even if the test's own expectations
    // held.
    void TearDown() override { EXPECT_EQ(errors.messages(), QStringList()); }

    // Members are destroyed in reverse order: source, then employees, then form, which deletes its
    // child widgets. The grid and elsewhere are therefore plain pointers that nobody deletes by
    // hand.
    CaughtErrors errors;
    QWidget form;
    std::unique_ptr<platform::ClientDataSet> employees;
    platform::DataSource source;
    TVarselDBgrid* grid = nullptr;
    QWidget* elsewhere = nullptr;
};

TEST_F(StripedGrid, RowsAreStripedByRecordNumberAndTheCurrentRowTakesTheFocusColours)
{
    // Record numbers start at 1 and rows at 0, so record 4 is row 3 and the fourth colour in the
    // lists. Odd records take rowA and even ones rowB; record 4 would be rowB if it were not
    // current.
    employees->setRecNo(4);
    const QImage picture = grabbed(*grid);
    keepPicture(picture, QStringLiteral("grid"));
    EXPECT_EQ(rowBackgrounds(nameColumn), (std::vector<QColor>{rowA, rowB, rowA, focus, rowA, rowB}));
    EXPECT_EQ(rowBackgrounds(dateColumn), (std::vector<QColor>{rowA, rowB, rowA, focus, rowA, rowB}));
    // Row 3 must show the palette's highlighted text colour and no pixel of the normal one. Row 2
    // is the counterpart that shows the normal text colour does get painted elsewhere.
    EXPECT_TRUE(hasTextIn(picture, 3, nameColumn, systemColour(QPalette::HighlightedText)));
    EXPECT_FALSE(hasTextIn(picture, 3, nameColumn, systemColour(QPalette::Text)));
    EXPECT_TRUE(hasTextIn(picture, 2, nameColumn, systemColour(QPalette::Text)));
    EXPECT_EQ(grid->horizontalHeader()->model()->headerData(nameColumn, Qt::Horizontal).toString(),
              QStringLiteral("Nombre"));
}

TEST_F(StripedGrid, MovingWithTheKeyboardLeavesNoHighlightBehind)
{
    grid->setFocus();
    QApplication::processEvents();
    employees->setRecNo(2);
    EXPECT_EQ(rowBackgrounds(nameColumn), (std::vector<QColor>{rowA, focus, rowA, rowB, rowA, rowB}));
    typeIntoGrid(Qt::Key_Down);
    EXPECT_EQ(employees->recNo(), 3);
    // Row 1 has to fall back to rowB, its stripe as record 2, once the current record has moved on
    // to 3.
    EXPECT_EQ(rowBackgrounds(nameColumn), (std::vector<QColor>{rowA, rowB, focus, rowB, rowA, rowB}));
    typeIntoGrid(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(employees->recNo(), 6);
    EXPECT_EQ(rowBackgrounds(nameColumn), (std::vector<QColor>{rowA, rowB, rowA, rowB, rowA, focus}));
}

TEST_F(StripedGrid, ARowBeingInsertedLeavesTheOthersTheirRecordNumbers)
{
    employees->setRecNo(2);
    // The new record takes row 1 without a number of its own. Old record 2 now stands in row 2 and
    // stays rowB; striping by row position would have made it rowA.
    employees->insert();
    // Rows: record 1, the new record, records 2 to 6.
    EXPECT_EQ(rowBackgrounds(nameColumn), (std::vector<QColor>{rowA, focus, rowB, rowA, rowB, rowA, rowB}));
}

// The name becomes the suffix of the generated test name, so it may hold only letters, digits and
// underscores and must be unique within the list.
struct MarkingCase {
    const char* name;
    QColor colour;
    bool keptOnEveryRow;
};

class ColumnMarking : public StripedGrid, public ::testing::WithParamInterface<MarkingCase> {};

TEST_P(ColumnMarking, MarkedColumnsKeepTheirColourEvenOnTheCurrentRow)
{
    const MarkingCase& example = GetParam();
    // The field is given in lower case here, while other tests read it as NOM_EMPL: the marking
    // has to find the column whatever the case.
    grid->SetColumnColor(QStringLiteral("nom_empl"), example.colour);
    employees->setRecNo(2);
    const QImage picture = grabbed(*grid);
    const std::vector<QColor> names = rowBackgrounds(nameColumn);
    if (example.keptOnEveryRow) {
        EXPECT_EQ(names, std::vector<QColor>(6, example.colour));
        EXPECT_TRUE(hasTextIn(picture, 1, nameColumn, systemColour(QPalette::Text)))
            << "window text on the current row";
    } else {
        EXPECT_EQ(names, (std::vector<QColor>{rowA, focus, rowA, rowB, rowA, rowB}));
    }
    // The date column keeps its stripes and focus colour, so a marking affects its own column
    // only.
    EXPECT_EQ(rowBackgrounds(dateColumn), (std::vector<QColor>{rowA, focus, rowA, rowB, rowA, rowB}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnMarking,
                         ::testing::Values(MarkingCase{"Grey", QColor(128, 128, 128), true},
                                           MarkingCase{"LightGrey", QColor(233, 233, 233), true},
                                           MarkingCase{"ScrollBar", QColor(200, 200, 200), true},
                                           MarkingCase{"InactiveCaption", QColor(191, 205, 219), true},
                                           MarkingCase{"AnyOtherColour", QColor(250, 240, 230), false}),
                         [](const ::testing::TestParamInfo<MarkingCase>& row) { return std::string(row.param.name); });

TEST_F(StripedGrid, CellColoursByRowKindAndRecordNumber)
{
    const QColor plain(250, 240, 230);
    const QColor grey(128, 128, 128);
    const QColor ink(20, 20, 90);
    struct Case {
        const char* name;
        bool current;
        int recordNumber;
        QColor column;
        QColor background;
        QColor text;
    };
    const Case cases[] = {
        {"odd record", false, 1, plain, rowA, ink},
        {"even record", false, 2, plain, rowB, ink},
        {"record number unknown", false, -1, plain, rowA, ink},
        {"marked column", false, 2, grey, grey, ink},
        {"current row", true, 2, plain, focus, systemColour(QPalette::HighlightedText)},
        {"current row, marked column", true, 1, grey, grey, systemColour(QPalette::Text)},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Asks for the colours directly, without painting. An unknown record number, -1, counts as
        // odd, and a marked column on the current row takes the palette's text colour instead of
        // the ink passed in.
        const TVarselDBgrid::TCellColours colours = grid->CellColours(example.current, example.recordNumber,
                                                                      example.column, ink);
        EXPECT_EQ(colours.Background, example.background) << example.name;
        EXPECT_EQ(colours.Text, example.text) << example.name;
    }
}

TEST_F(StripedGrid, AClickedRowBecomesTheCurrentRecordAndTypingEditsItsCell)
{
    grid->setFocus();
    const auto clickName = [&](int row) {
        // The click goes to the viewport, whose coordinates visualRect already uses, so no mapping
        // is needed as it is in cellIn.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, nameColumn)).center());
    };
    const auto name = [&] { return employees->fieldByName(QStringLiteral("NOM_EMPL")).asString(); };
    clickName(2);
    EXPECT_EQ(employees->recNo(), 3);
    typeIntoGrid(Qt::Key_Z);
    EXPECT_EQ(employees->state(), DataSetState::Edit);
    typeIntoGrid(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(name().endsWith(u'z', Qt::CaseInsensitive)) << name().toStdString();

    // Moving to another record posts, with what the open editor holds.
    clickName(4);
    typeIntoGrid(Qt::Key_Y);
    clickName(0);
    EXPECT_EQ(employees->state(), DataSetState::Browse);
    // The click on row 0 left record 5 with its change posted. The test has to return to that
    // record, because the name helper reads the current one.
    employees->setRecNo(5);
    EXPECT_TRUE(name().endsWith(u'y', Qt::CaseInsensitive)) << name().toStdString();

    source.setAutoEdit(false);
    clickName(0);
    typeIntoGrid(Qt::Key_W);
    EXPECT_EQ(employees->state(), DataSetState::Browse) << "without automatic editing typing changes nothing";
    // Earlier steps edited records 3 and 5 only, so record 1 still holds its first name and any
    // change would come from this key.
    EXPECT_EQ(name(), QStringLiteral("Ana"));
}

TEST_F(StripedGrid, DownOnTheLastRowAppendsAndAnUntouchedNewRecordGoesAwayAgain)
{
    grid->setFocus();
    employees->last();
    typeIntoGrid(Qt::Key_Down);
    EXPECT_EQ(employees->state(), DataSetState::Insert);
    // Six records plus the one being inserted.
    EXPECT_EQ(grid->model()->rowCount(), 7);
    typeIntoGrid(Qt::Key_Up);
    EXPECT_EQ(employees->state(), DataSetState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 6);

    typeIntoGrid(Qt::Key_Down);
    ASSERT_EQ(employees->state(), DataSetState::Insert);
    // Here focus leaves the grid altogether, where the first half of the test left the new record
    // with the Up key. Both ways must drop an untouched record.
    elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(employees->state(), DataSetState::Browse) << "cancelled on leaving the grid";
    EXPECT_EQ(employees->recordCount(), 6);
}

TEST_F(StripedGrid, ControlDeleteAsksBeforeDeletingTheRecord)
{
    test_support::ScriptedDialogs dialogs;
    grid->setFocus();
    employees->setRecNo(2);
    // The answer has to be set before the key is sent, since the question is asked and answered
    // while the key is being handled. The first round keeps all six records, the second deletes
    // one.
    dialogs.answerWith(platform::ModalResult::Cancel);
    typeIntoGrid(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(employees->recordCount(), 6);
    dialogs.answerWith(platform::ModalResult::Ok);
    typeIntoGrid(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(employees->recordCount(), 5);
    EXPECT_EQ(employees->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Carmen"));
    ASSERT_EQ(dialogs.requests().size(), 2U);
    EXPECT_EQ(dialogs.requests().front().text, QStringLiteral("¿Borrar el registro?"));
    EXPECT_EQ(dialogs.requests().front().caption, QStringLiteral("Confirmación"));
}

TEST_F(StripedGrid, TitleClickTellsTheFormTheColumn)
{
    std::vector<int> clicked;
    grid->OnTitleClick = [&](TVarselDBgrid&, int column) { clicked.push_back(column); };
    QHeaderView* titles = grid->horizontalHeader();
    // The header has a viewport of its own. The click lands five pixels inside the date section,
    // at half the header's height.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(dateColumn) + 5, titles->height() / 2));
    EXPECT_EQ(clicked, std::vector<int>{dateColumn});
}

} // namespace
