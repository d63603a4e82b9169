/*
 * Drives the description-and-code combo box with real key events on a shown form and checks what
 * it shows and what it stores. The bound tests put a data source between a local dataset and the
 * box, then compare the box's text, the dataset's state and the field. Choosing an entry starts
 * the edit, but the code reaches the field when the focus leaves, so a check of the written value
 * needs leaveTheBox first. The last test covers the unbound box, where the caller looks the code
 * up by position.
 */
#include "ControlsFixture.h"

#include "controls/DataCodeComboBox.h"
#include "controls/CodeComboBox.h"
#include "platform/dataset/DataSource.h"
#include "support/QtPrinters.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace controls_test;
using platform::DataSetState;

namespace {

// The notes form's priority box over PRI_ALER, on a form with a second control to which
// the focus can leave.
class PriorityBox : public ::testing::Test {
protected:
    // Items and codes are parallel lists: position 1 pairs "Media" with code "1", so a stored "1"
    // shows "Media". Each call makes a new dataset, box and neighbour on the same form and source,
    // so settings made on the source carry over to the next call.
    void bind(const QStringList& priorities, TDBCmbCodigoBox::TComboBoxStyle style = TDBCmbCodigoBox::csOwnerDrawFixed)
    {
        notes = controls_test::notes(priorities);
        source.setDataSet(notes.get());
        box = new TDBCmbCodigoBox(&form);
        box->setObjectName(QStringLiteral("DBCCBPrio"));
        box->SetStyle(style);
        box->SetItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
        box->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
        box->SetDataSource(&source);
        box->SetDataField(QStringLiteral("PRI_ALER"));
        box->setGeometry(10, 10, 120, 22);
        elsewhere = new QLineEdit(&form);
        elsewhere->setGeometry(10, 40, 120, 22);
        form.resize(200, 80);
        form.show();
        // Focus events need an active window. The focus is given to the box and the events are run
        // here, so the key presses of a test reach a box that is ready.
        QApplication::setActiveWindow(&form);
        box->setFocus();
        QApplication::processEvents();
    }

    // Losing the focus is what makes the box write its code. The events are run so that the write,
    // or its error, has happened before the caller checks.
    void leaveTheBox()
    {
        elsewhere->setFocus();
        QApplication::processEvents();
    }

    QString stored() const { return notes->fieldByName(QStringLiteral("PRI_ALER")).asString(); }

    // Members are destroyed from the bottom up: the source goes first, then the dataset, then the
    // form with its child controls, and the error handler goes last.
    CaughtErrors errors;
    QWidget form;
    std::unique_ptr<platform::ClientDataSet> notes;
    platform::DataSource source;
    // The form owns the box and its neighbour as child widgets, so the fixture deletes neither.
    TDBCmbCodigoBox* box = nullptr;
    QLineEdit* elsewhere = nullptr;
};

TEST_F(PriorityBox, ShowsTheStoredCodesDescriptionAndStoresTheChosenOnesCodeOnLeaving)
{
    bind({QStringLiteral("1")});
    EXPECT_EQ(box->currentText(), QStringLiteral("Media"));

    // One step down from "Media" at position 1 gives "Baja" at position 2, whose code is "2". The
    // field still holds "1" until the focus moves.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), QStringLiteral("Baja"));
    EXPECT_EQ(notes->state(), DataSetState::Edit) << "choosing starts the edit";
    EXPECT_EQ(stored(), QStringLiteral("1")) << "the field is written on leaving";
    leaveTheBox();
    EXPECT_EQ(stored(), QStringLiteral("2"));
    notes->post();
    EXPECT_EQ(stored(), QStringLiteral("2"));
}

TEST_F(PriorityBox, CodesAreFoundWithoutRegardToCaseAndUnknownOrEmptyCodesSelectNothing)
{
    bind({QStringLiteral("1"), QStringLiteral("7"), QString()});
    // Code "1" stays at position 1, and a lower-case "b" takes position 2. The "B" written below
    // therefore finds "Baja" only when case is ignored.
    box->SetCodigos({QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b")});
    EXPECT_EQ(box->currentIndex(), 1) << "assigning the codes shows the field again";
    notes->edit();
    notes->fieldByName(QStringLiteral("PRI_ALER")).setAsString(QStringLiteral("B"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Baja"));
    // The edit is dropped before moving on, so the first row keeps its "1" and the box is judged
    // on stored rows.
    notes->cancel();
    notes->next();
    EXPECT_EQ(box->currentIndex(), -1) << "7 is no code";
    // The third priority is an empty string, which the fixture stores as NULL.
    notes->next();
    EXPECT_EQ(box->currentIndex(), -1) << "an empty code";
}

TEST_F(PriorityBox, WithNothingSelectedTheChangedBoxStoresAnEmptyCode)
{
    // This style takes free text. Code "7" matches no entry, so the box starts with no selection,
    // and the typed "x" changes the text without selecting one. Leaving then replaces the "7" by
    // an empty code.
    bind({QStringLiteral("7")}, TDBCmbCodigoBox::csDropDown);
    ASSERT_EQ(box->currentIndex(), -1);
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_EQ(notes->state(), DataSetState::Edit);
    leaveTheBox();
    EXPECT_EQ(notes->fieldByName(QStringLiteral("PRI_ALER")).asString(), QString());
    EXPECT_FALSE(notes->fieldByName(QStringLiteral("PRI_ALER")).isNull()) << "an empty text, not NULL";
}

TEST_F(PriorityBox, EscapeWhileEditingShowsTheStoredPriorityAgain)
{
    bind({QStringLiteral("1")});
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), QStringLiteral("Baja"));
    // Escape must also drop the pending choice, not just repaint the text: leaving the box
    // afterwards would otherwise store the "2" of "Baja".
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->currentText(), QStringLiteral("Media"));
    leaveTheBox();
    EXPECT_EQ(stored(), QStringLiteral("1")) << "nothing is left to write";
}

TEST_F(PriorityBox, ARecordThatCannotBeEditedKeepsItsCodeAgainstArrowsAndTyping)
{
    // The order matters. The read-only flag goes away with the dataset that bind replaces, but the
    // source is kept and bind does not switch automatic editing back on, so that lock has to come
    // last.
    const std::vector<std::pair<const char*, std::function<void(platform::ClientDataSet&, platform::DataSource&)>>> locks = {
        {"read-only dataset", [](platform::ClientDataSet& data, platform::DataSource&) { data.setReadOnly(true); }},
        {"no automatic editing", [](platform::ClientDataSet&, platform::DataSource& src) { src.setAutoEdit(false); }},
    };
    for (const auto& [lock, apply] : locks) {
        bind({QStringLiteral("1")});
        apply(*notes, source);
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->currentText(), QStringLiteral("Media")) << lock;
        // Typing selects by the first letter; the choice is undone and the list offered again.
        QTest::keyClicks(box, QStringLiteral("B"));
        EXPECT_EQ(box->currentText(), QStringLiteral("Media")) << lock;
        EXPECT_TRUE(box->view()->isVisible()) << lock;
        // The refused letter left the list open, so it is closed before the focus moves on.
        box->hidePopup();
        leaveTheBox();
        EXPECT_EQ(stored(), QStringLiteral("1")) << lock;
        EXPECT_EQ(notes->state(), DataSetState::Browse) << lock;
        // The next pass creates a new pair on the same form; without these deletes the old
        // controls would stay there as children.
        delete box;
        delete elsewhere;
    }
}

TEST_F(PriorityBox, OpeningTheListStartsTheEditAndClosingItUneditedShowsTheFieldAgain)
{
    bind({QStringLiteral("0")});
    int dropDowns = 0;
    box->OnDropDown = [&](TDBCmbCodigoBox&) { ++dropDowns; };
    QTest::keyClick(box, Qt::Key_F4);
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_EQ(notes->state(), DataSetState::Edit);
    EXPECT_EQ(dropDowns, 1);
    box->hidePopup();
    // Opening the list started an edit. It is cancelled so that the read-only half begins in
    // Browse.
    notes->cancel();

    notes->setReadOnly(true);
    // Setting the index from code shows "Baja" while the field still holds "0". Closing the list
    // outside an edit must bring back "Alta", the field's own description.
    box->setCurrentIndex(2);
    box->showPopup();
    EXPECT_EQ(notes->state(), DataSetState::Browse);
    box->hidePopup();
    EXPECT_EQ(box->currentText(), QStringLiteral("Alta")) << "closed while not editing";
}

TEST_F(PriorityBox, CharactersANumberFieldRejectsAreDiscarded)
{
    // The test needs an integer field, which the notes dataset lacks, so it builds one row with
    // the value 1 and does the binding itself.
    platform::DataPacket packet;
    packet.fields = {platform::FieldDescriptor{QStringLiteral("NIV_ALER"), platform::FieldType::Integer}};
    packet.cells = {platform::Variant(qint32{1})};
    notes = std::make_unique<platform::ClientDataSet>();
    notes->setData(packet);
    source.setDataSet(notes.get());
    box = new TDBCmbCodigoBox(&form);
    box->SetItems({QStringLiteral("Uno"), QStringLiteral("Dos")});
    box->SetCodigos({QStringLiteral("1"), QStringLiteral("2")});
    box->SetDataSource(&source);
    box->SetDataField(QStringLiteral("NIV_ALER"));
    form.show();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("Uno"));
    // The digit is accepted although 7 is not among the codes: characters are filtered by the
    // field's type, not by the list.
    QTest::keyClicks(box, QStringLiteral("7"));
    EXPECT_TRUE(box->lineEdit()->text().contains(u'7'));
    EXPECT_EQ(notes->state(), DataSetState::Edit);
}

TEST_F(PriorityBox, AFieldThatRefusesTheCodeKeepsTheFocusAndTheErrorReachesTheApplication)
{
    platform::DataPacket packet;
    packet.fields = {platform::FieldDescriptor{QStringLiteral("NIV_ALER"), platform::FieldType::Integer}};
    packet.cells = {platform::Variant(qint32{1})};
    notes = std::make_unique<platform::ClientDataSet>();
    notes->setData(packet);
    source.setDataSet(notes.get());
    box = new TDBCmbCodigoBox(&form);
    box->SetStyle(TDBCmbCodigoBox::csDropDownList);
    box->SetItems({QStringLiteral("Uno"), QStringLiteral("Mal")});
    // The second code is deliberately not a number. Choosing "Mal" is allowed, and the conversion
    // to integer fails only when leaving the box tries to write "uno".
    box->SetCodigos({QStringLiteral("1"), QStringLiteral("uno")});
    box->SetDataSource(&source);
    box->SetDataField(QStringLiteral("NIV_ALER"));
    elsewhere = new QLineEdit(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    leaveTheBox();
    EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("'uno' no es un valor entero válido")});
    // The failed write brings the focus back to the box, and the field keeps its 1.
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(notes->fieldByName(QStringLiteral("NIV_ALER")).asInteger(), 1);
}

TEST_F(PriorityBox, OwnerDrawnBoxDrawsItsEditPartThroughOnDrawItem)
{
    bind({QStringLiteral("2")});
    std::vector<int> drawn;
    // The handler paints the whole rectangle orange, a colour that shows in the picture only if
    // the box really used the handler.
    box->OnDrawItem = [&](TDBCmbCodigoBox&, int index, QPainter& canvas, const QRect& rect, QStyle::State) {
        drawn.push_back(index);
        canvas.fillRect(rect, QColor(255, 128, 0));
    };
    const QImage picture = grabbed(*box);
    ASSERT_FALSE(drawn.empty());
    // Code "2" sits at position 2. The last call counts, since painting may ask for the handler
    // more than once.
    EXPECT_EQ(drawn.back(), 2);
    EXPECT_EQ(QColor(picture.pixel(20, picture.height() / 2)), QColor(255, 128, 0));
}

TEST(CodeCombo, CallersReadTheCodeAtTheSelectedPositionWhateverTheListsLengths)
{
    TKsCmbCodigo companies;
    companies.setObjectName(QStringLiteral("cmbEmpresa"));
    companies.addItems({QStringLiteral("Orvalia S.A."), QStringLiteral("Andina Ltda."), QStringLiteral("Sin código")});
    // Three companies but only two codes: position 2 has none. The list is filled through the
    // returned reference, so it must refer to the box's own list.
    companies.Codigos() << QStringLiteral("1") << QStringLiteral("7");
    companies.show();
    companies.setFocus();
    QTest::keyClick(&companies, Qt::Key_Down);
    EXPECT_EQ(companies.Codigos().value(companies.currentIndex()), QStringLiteral("7"));
    QTest::keyClick(&companies, Qt::Key_Down);
    // QStringList::value gives an empty string for a position past the end, where at() would
    // require a valid one. Callers depend on that when the lists differ in length.
    EXPECT_EQ(companies.Codigos().value(companies.currentIndex()), QString());
    EXPECT_EQ(companies.Codigos().indexOf(QStringLiteral("1")), 0) << "a code's position selects its company";
}

} // namespace
