// The client ancestor form's helpers on real widgets, its remote call against the real
// in-process application server, and the run-time component list.

#include "forms/ClientForm.h"

#include "data/SDCOMConnection.h"
#include "platform/errors/errors.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoServer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using platform::Variant;
using platform::VariantArray;

namespace platform {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in Variant's own
// namespace; in the anonymous one below it would not be picked up. Failure messages then show the
// kind followed by the value, while arrays, empty and null variants show just their kind.
void PrintTo(const Variant& value, std::ostream* out)
{
    *out << kindName(value.kind()).toStdString();
    if (!value.isArray() && !value.isEmpty() && !value.isNull())
        *out << " " << value.toString().toStdString();
}
} // namespace platform

namespace {

// ---- ValOfVarArray ----

TEST(ValOfVarArray, AnswersTheElementOrTheDefaultButNeverEmptyOrNull)
{
    // The four slots hold a text, a null, an empty value and a number, so valid indexes run from 0
    // to 3 and index 4 is the first one past the end. The null and empty slots are in range, yet
    // they must give the default just as a missing element does.
    const Variant array(VariantArray::of({Variant(u"uno"), Variant::null(), Variant(), Variant(qint32(4))}));
    const Variant fallback(u"defecto");
    const struct {
        const char* name;
        Variant value;
        int index;
        Variant defaultValue;
        // A null default comes out as empty, so a caller has to test the result for empty only,
        // not for null as well.
        Variant expected;
    } cases[] = {
        {"element in range", array, 0, fallback, Variant(u"uno")},
        {"last element", array, 3, fallback, Variant(qint32(4))},
        {"beyond the upper bound", array, 4, fallback, fallback},
        {"beyond the upper bound without default", array, 4, Variant(), Variant()},
        {"null element", array, 1, fallback, fallback},
        {"null element without default", array, 1, Variant(), Variant()},
        {"empty element", array, 2, fallback, fallback},
        {"not an array", Variant(qint32(7)), 0, fallback, fallback},
        {"not an array without default", Variant(u"texto"), 0, Variant(), Variant()},
        {"null default gives empty", Variant(qint32(7)), 0, Variant::null(), Variant()},
        {"empty array", Variant(VariantArray()), 0, fallback, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TFrmCliAncestro::ValOfVarArray(c.value, c.index, c.defaultValue), c.expected);
    }
}

// The two ends are treated differently: an index past the upper bound quietly gives the default,
// while -1 throws even though a default is at hand.
TEST(ValOfVarArray, AnIndexBelowTheLowerBoundFailsEvenWithADefault)
{
    const Variant array(VariantArray::of({Variant(u"uno")}));
    EXPECT_THROW(TFrmCliAncestro::ValOfVarArray(array, -1, Variant(u"defecto")), platform::EVariantError);
}

// ---- CenterControl ----

TEST(CenterControl, HalvesAreTruncatedAndTheTopMovesOnlyWhenAsked)
{
    // Odd sizes make the truncation visible: 101 / 2 gives 50 and 51 / 2 gives 25, and the
    // control's height of 9 gives 4. The control lands at x = 50 - 10 = 40 and, when the top moves
    // too, at y = 25 - 4 = 21.
    QWidget parent;
    parent.resize(101, 51);
    auto* control = new QWidget(&parent);
    control->setGeometry(3, 7, 20, 9);

    TFrmCliAncestro::CenterControl(control, &parent, false);
    // The top keeps the 7 it was given, because the last argument is false.
    EXPECT_EQ(control->pos(), QPoint(50 - 10, 7));

    TFrmCliAncestro::CenterControl(control, &parent, true);
    EXPECT_EQ(control->pos(), QPoint(40, 25 - 4));

    // A control wider than its parent is not held at the left edge: 50 - 65 puts it at x = -15, so
    // it sticks out on both sides.
    control->resize(131, 9);
    TFrmCliAncestro::CenterControl(control, &parent, false);
    EXPECT_EQ(control->x(), 50 - 65);
}

// ---- PropagateEnable ----

// A panel with an edit, a label, a button and a nested panel holding another edit.
struct ControlTree {
    // The panel must be declared first and inner before innerEdit, because the later members are
    // constructed with them as parents. The panel owns its children through Qt and deletes them
    // when the struct goes.
    QFrame panel;
    QLineEdit* edit = new QLineEdit(&panel);
    QLabel* label = new QLabel(QStringLiteral("Etiqueta"), &panel);
    QPushButton* button = new QPushButton(QStringLiteral("Aceptar"), &panel);
    QFrame* inner = new QFrame(&panel);
    QLineEdit* innerEdit = new QLineEdit(inner);

    std::vector<QWidget*> all() { return {&panel, edit, label, button, inner, innerEdit}; }
};

// Qt sets this attribute on a widget that was given a palette itself, not on one that merely
// inherits its parent's. That tells a coloured control apart from a label sitting on a coloured
// panel.
bool ownPalette(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_SetPalette);
}

TEST(PropagateEnable, SetsTheEnabledStateOfEveryControlEvenOneDisabledOnItsOwn)
{
    ControlTree tree;
    // In Qt a child disabled by its own call stays disabled when its parent is enabled. Enabling
    // the panel alone would therefore leave this edit off; the call has to reach each control by
    // itself.
    tree.innerEdit->setEnabled(false);
    TFrmCliAncestro::PropagateEnable(&tree.panel, true, clNone, clNone);
    for (QWidget* widget : tree.all())
        EXPECT_TRUE(widget->isEnabled()) << widget->metaObject()->className();

    TFrmCliAncestro::PropagateEnable(&tree.panel, false, clNone, clNone);
    for (QWidget* widget : tree.all())
        EXPECT_TRUE(widget->testAttribute(Qt::WA_Disabled)) << widget->metaObject()->className();
}

TEST(PropagateEnable, ColoursEditsAndPanelsButNotLabelsOrButtons)
{
    // A TColor keeps red in its lowest byte, so 0x00332211 is red 0x11, green 0x22 and blue 0x33,
    // the same colour as this QColor. The three channels differ so that a swap of red and blue
    // would be noticed.
    const QColor red(0x11, 0x22, 0x33);
    const QColor grey(0x80, 0x81, 0x82);
    const struct {
        const char* name;
        bool value;
        TColor enabled;
        TColor disabled;
        // No value means that no control of the tree, edits and panels included, may receive a
        // palette of its own.
        std::optional<QColor> expected;
    } cases[] = {
        {"enabling takes the enabled colour", true, 0x00332211, 0x00828180, red},
        {"disabling takes the disabled colour", false, 0x00332211, 0x00828180, grey},
        {"none leaves the colour", true, clNone, 0x00828180, std::nullopt},
        {"both none change only the enabled state", false, clNone, clNone, std::nullopt},
        {"a system colour is the scheme's", false, clWindow, clBtnFace,
         QApplication::palette().color(QPalette::Window)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTree tree;
        TFrmCliAncestro::PropagateEnable(&tree.panel, c.value, c.enabled, c.disabled);
        EXPECT_EQ(tree.edit->isEnabled(), c.value);
        EXPECT_FALSE(ownPalette(tree.label));
        EXPECT_FALSE(ownPalette(tree.button));
        if (!c.expected) {
            for (QWidget* widget : tree.all())
                EXPECT_FALSE(ownPalette(widget)) << widget->metaObject()->className();
            continue;
        }
        // A disabled widget draws from the Disabled colour group, so the colour has to be looked
        // up in the group that matches the new state. Edits carry it in the Base role and panels
        // in Window.
        const QPalette::ColorGroup group = c.value ? QPalette::Active : QPalette::Disabled;
        EXPECT_EQ(tree.edit->palette().color(group, QPalette::Base), *c.expected);
        EXPECT_EQ(tree.innerEdit->palette().color(group, QPalette::Base), *c.expected);
        EXPECT_EQ(tree.panel.palette().color(group, QPalette::Window), *c.expected);
        EXPECT_EQ(tree.inner->palette().color(group, QPalette::Window), *c.expected);
        // Qt does not paint a child widget's Window colour by default; without this flag the panel
        // would hold the new colour and not show it.
        EXPECT_TRUE(tree.panel.autoFillBackground());
    }
}

// The nested edits are checked, so the call must reach down into both trees and not stop at the
// first one in the list.
TEST(PropagateEnable, TheListFormTreatsEveryControl)
{
    ControlTree first;
    ControlTree second;
    TFrmCliAncestro::PropagateEnable({&first.panel, &second.panel}, false, clNone, clNone);
    EXPECT_FALSE(first.innerEdit->isEnabled());
    EXPECT_FALSE(second.innerEdit->isEnabled());
}

// ---- SetPageControlTab ----

struct PageControl {
    // Opens three pages on the given one and counts the changes signalled afterwards. The signal
    // is connected last, so choosing the starting page is not counted, and the widget is shown
    // because a page's isVisible() is true only inside a visible window.
    QTabWidget pages;
    int changes = 0;

    explicit PageControl(int active)
    {
        for (const char* name : {"TabGeneral", "TabDetalle", "TabTotales"})
            pages.addTab(new QLabel(QString::fromLatin1(name)), QString::fromLatin1(name));
        pages.setCurrentIndex(active);
        pages.resize(300, 200);
        pages.show();
        QObject::connect(&pages, &QTabWidget::currentChanged, [this] { ++changes; });
    }
    std::vector<bool> tabsShown() const
    {
        std::vector<bool> shown;
        for (int page = 0; page < pages.count(); ++page)
            shown.push_back(pages.isTabVisible(page));
        return shown;
    }
};

TEST(SetPageControlTab, ChoosesThePageAndItsTab)
{
    // The cases start on page 1. The chosen page's own tab follows activeTabVisible and the other
    // tabs follow hideTabs: index 2 with true and true leaves {false, false, true}, while index 0
    // with false and true leaves no tab at all. An index of -1 or 3 names no page, so page 1
    // stays.
    const struct {
        const char* name;
        int index;
        bool activeTabVisible;
        bool hideTabs;
        int expectedPage;
        std::vector<bool> expectedTabs;
    } cases[] = {
        {"index -1 keeps the active page", -1, true, false, 1, {true, true, true}},
        {"index -1 keeps it also when its tab hides", -1, false, false, 1, {true, false, true}},
        {"index -1 keeps it when every tab hides", -1, false, true, 1, {false, false, false}},
        {"index past the pages keeps the active page", 3, true, false, 1, {true, true, true}},
        {"a page without the other tabs", 2, true, true, 2, {false, false, true}},
        {"a page without any tab", 0, false, true, 0, {false, false, false}},
        {"a page among all tabs", 0, true, false, 0, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageControl control(1);
        TFrmCliAncestro::SetPageControlTab(&control.pages, c.index, c.activeTabVisible, c.hideTabs);
        EXPECT_EQ(control.pages.currentIndex(), c.expectedPage);
        EXPECT_EQ(control.tabsShown(), c.expectedTabs);
        // The page shows also without its tab, and it is the one the change signal told of.
        EXPECT_TRUE(control.pages.currentWidget()->isVisible());
        // Qt moves to another page by itself when the current tab is hidden. Such steps must not
        // reach the listeners: staying on page 1 signals nothing, and going to another page
        // signals exactly once.
        EXPECT_EQ(control.changes, c.expectedPage == 1 ? 0 : 1);
        // Painting has to be on again when the call returns, otherwise the control would stay
        // frozen on screen.
        EXPECT_TRUE(control.pages.updatesEnabled());
    }
}

// ---- ExecRemoteFunction ----

class RemoteFunction : public ::testing::Test {
protected:
    // The server and the connection are created once and shared by the fixture's tests. release()
    // hands the connection over to a plain pointer, so TearDownTestSuite has to delete it, and
    // does so before the server it is connected to.
    static void SetUpTestSuite()
    {
        server_ = new test_support::DemoServer();
        connection_ = server_->connect().release();
    }
    static void TearDownTestSuite()
    {
        delete connection_;
        delete server_;
    }
    static inline test_support::DemoServer* server_ = nullptr;
    static inline SDCOMConnection* connection_ = nullptr;
};

// One entry point of the call, with no input values.
using RemoteCall = std::function<int(const QString& function, Variant& out, QString& error)>;

TEST_F(RemoteFunction, EveryFormCallsTheServersFunction)
{
    TFrmCliAncestro form;
    const Variant none;
    // The three ways into the call go through the same checks: the form's method, the class
    // function, and its overload with a leading qint16. The lambdas hold form and none by
    // reference, so both must be declared before the table.
    const struct {
        const char* name;
        RemoteCall call;
    } forms[] = {
        {"form", [&](const QString& function, Variant& out, QString& error) {
             return form.ExecRemoteFunction(connection_, function, none, out, error);
         }},
        {"class", [&](const QString& function, Variant& out, QString& error) {
             return TFrmCliAncestro::ExecRemoteFunctionTS(connection_, function, none, out, error);
         }},
        {"class with lSm", [&](const QString& function, Variant& out, QString& error) {
             return TFrmCliAncestro::ExecRemoteFunctionTS(qint16(3), connection_, function, none, out, error);
         }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        Variant out;
        // Starts with a leftover text, so the check below shows that a successful call clears the
        // error and does not just leave it alone.
        QString error = QStringLiteral("anterior");
        EXPECT_EQ(f.call(QStringLiteral("VersionServidor"), out, error), 0);
        EXPECT_EQ(error, QString());
        EXPECT_EQ(out, Variant(VariantArray::of({Variant(u"1.0.0")})));

        // Reuses out, which still holds the version from the call before. A failed call must
        // return 1 and replace that value with an empty array, so a caller cannot mistake an old
        // answer for a new one.
        EXPECT_EQ(f.call(QStringLiteral("NOEXISTE"), out, error), 1);
        EXPECT_EQ(error, QStringLiteral("La función remota 'NOEXISTE' no existe en el servidor."));
        EXPECT_EQ(out, Variant(VariantArray()));
    }
}

// ---- Dependency dialog ----

TEST(ShowDependInfo, ShowsTheDialogModallyWithTheFormAsOwnerAndFreesIt)
{
    TFrmCliAncestro form;
    test_support::ScriptedDialogs dialogs;
    // A QPointer turns null when its object is destroyed. The form, which is the dialog's parent,
    // is still alive at the last check, so a null there means that ShowDependInfo freed the dialog
    // itself.
    QPointer<QDialog> shown;
    dialogs.answerExec([&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &form);
        shown = &dialog;
        return int(QDialog::Accepted);
    });
    // The factory receives the owner and hands back a unique_ptr, so the dialog belongs to
    // ShowDependInfo from then on.
    form.ShowDependInfo([](QWidget* owner) {
        auto dialog = std::make_unique<QDialog>(owner);
        dialog->setObjectName(QStringLiteral("DlgDependInfo"));
        return dialog;
    });
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogKind::Exec);
    EXPECT_EQ(dialogs.requests()[0].objectName, QStringLiteral("DlgDependInfo"));
    EXPECT_TRUE(shown.isNull());
}

// ---- TKListComponents ----

std::unique_ptr<QObject> named(std::unique_ptr<QObject> item, const char* name)
{
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

TEST(TKListComponents, FindsItemsByNameWithoutRegardToCaseOrBlanksAndChecksTheirClass)
{
    // Add answers the index of the new slot. A null pointer still takes slot 0, and Add() without
    // an argument fills slot 3 with a plain QObject that has no parent, so the four slots run from
    // 0 to 3.
    TKListComponents list;
    EXPECT_EQ(list.Add(std::unique_ptr<QObject>()), 0);
    EXPECT_EQ(list.Add(named(std::make_unique<QAction>(), "MNUPARAMETROSDEPENDINFO")), 1);
    EXPECT_EQ(list.Add(named(std::make_unique<QTimer>(), " TmrUno ")), 2);
    EXPECT_EQ(list.Add(), 3);

    // Blanks and case are ignored on both sides: here the blanks are in the name asked for, and in
    // the next check they are in the stored name " TmrUno ".
    EXPECT_EQ(list.ItemByName(QStringLiteral("  mnuParametrosDependInfo ")), list.Items(1));
    EXPECT_EQ(list.ItemByName(QStringLiteral("tmruno")), list.Items(2));
    EXPECT_EQ(list.ItemByName(QStringLiteral("MnuOtro")), nullptr);
    EXPECT_STREQ(list.Items(3)->metaObject()->className(), "QObject");
    EXPECT_EQ(list.Items(3)->parent(), nullptr);

    const struct {
        const char* name;
        std::function<bool()> check;
        bool expected;
    } cases[] = {
        {"name, own class", [&] { return list.ItemIs(QStringLiteral(" tmruno"), QTimer::staticMetaObject); }, true},
        {"name, ancestor class", [&] { return list.ItemIs(QStringLiteral("TMRUNO"), QObject::staticMetaObject); },
         true},
        {"name, other class", [&] { return list.ItemIs(QStringLiteral("TMRUNO"), QAction::staticMetaObject); }, false},
        {"name not found", [&] { return list.ItemIs(QStringLiteral("MnuOtro"), QObject::staticMetaObject); }, false},
        {"index, own class", [&] { return list.ItemIs(1, QAction::staticMetaObject); }, true},
        {"index, descendant is not ancestor", [&] { return list.ItemIs(3, QTimer::staticMetaObject); }, false},
        {"index, empty slot", [&] { return list.ItemIs(0, QObject::staticMetaObject); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.check(), c.expected) << c.name;
    // An index outside the slots throws, whereas an empty slot or an unknown name merely answers
    // false. Index 4 is the first one past the end.
    EXPECT_THROW(list.ItemIs(4, QObject::staticMetaObject), platform::EListError);
    EXPECT_THROW(list.ItemIs(-1, QObject::staticMetaObject), platform::EListError);
}

TEST(TKListComponents, DestroysItsItemsLastFirstAndSkipsOnesDestroyedMeanwhile)
{
    QStringList destroyed;
    // Each watched object writes its name to destroyed as it goes. The list of names is held by
    // reference, so it must be declared outside the block in which the components die.
    const auto watched = [&destroyed](const char* name) {
        auto item = named(std::make_unique<QObject>(), name);
        QObject::connect(item.get(), &QObject::destroyed,
                         [&destroyed, name] { destroyed << QString::fromLatin1(name); });
        return item;
    };
    {
        TKListComponents list;
        list.Add(watched("A"));
        const int child = list.Add(watched("HIJO"));
        list.Add(watched("B"));
        // The later item is the Qt parent of the earlier one: its destruction takes the child
        // along, and the list must not destroy the child again.
        const int parent = list.Add(watched("PADRE"));
        list.Items(child)->setParent(list.Items(parent));
        list.Add(watched("C"));
        // Slot 2 is B, deleted here behind the list's back. The list must notice and stop finding
        // it by name; the record is then cleared, because this deletion has already added "B" to
        // it.
        auto* gone = list.Items(2);
        delete gone;
        EXPECT_EQ(list.ItemByName(QStringLiteral("B")), nullptr);
        destroyed.clear();
    }
    // The slots are A, HIJO, B, PADRE and C, and the list works from the last to the first. C
    // goes, then PADRE, whose destroyed signal comes before Qt deletes its child HIJO. The slots
    // of B and HIJO are then skipped, and A goes last.
    EXPECT_EQ(destroyed, (QStringList{QStringLiteral("C"), QStringLiteral("PADRE"), QStringLiteral("HIJO"),
                                      QStringLiteral("A")}));
}

} // namespace
