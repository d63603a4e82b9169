// The suite's unit UCliAncestro (TFrmCliAncestro): the ancestor of the client forms.
#include "forms/ClientForm.h"

#include "data/RemoteCalls.h"
#include "platform/app/Dialogs.h"
#include "platform/errors/errors.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <optional>

using platform::Variant;

namespace {

// The toolkit's controls that publish a Color are the edits, combo boxes, lists, grids and
// memos, whose colour is that of their field, and the panels and group boxes, whose colour is
// their face; buttons, labels, page controls and their sheets have none. In Qt a field is
// painted in the palette's Base role and a face in its Window role.
std::optional<QPalette::ColorRole> colourRoleOf(const QWidget& control)
{
    if (qobject_cast<const QLineEdit*>(&control) || qobject_cast<const QAbstractSpinBox*>(&control)
        || qobject_cast<const QComboBox*>(&control) || qobject_cast<const QAbstractItemView*>(&control)
        || qobject_cast<const QTextEdit*>(&control) || qobject_cast<const QPlainTextEdit*>(&control))
        return QPalette::Base;
    if (qobject_cast<const QGroupBox*>(&control)
        || (qobject_cast<const QFrame*>(&control) && !qobject_cast<const QLabel*>(&control)
            && !qobject_cast<const QStackedWidget*>(&control)))
        return QPalette::Window;
    return std::nullopt;
}

// The desktop scheme's colours by the system's colour index, as the palette names them.
std::optional<QPalette::ColorRole> systemColourRole(TColor index)
{
    switch (index) {
    case 5: return QPalette::Base;            // window background
    case 8: return QPalette::Text;            // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Window;         // button face, also the face of forms and panels
    case 18: return QPalette::ButtonText;
    case 23: return QPalette::ToolTipText;    // info text
    case 24: return QPalette::ToolTipBase;    // info background
    default: return std::nullopt;
    }
}

// None for clNone, and for a system colour the palette has no role for: both leave the
// control's colour as it is.
std::optional<QColor> qtColour(TColor colour, const QWidget& control)
{
    if (colour == clNone)
        return std::nullopt;
    if ((colour & 0xFF000000u) == 0xFF000000u) {
        const std::optional<QPalette::ColorRole> role = systemColourRole(colour & 0x00FFFFFFu);
        if (!role)
            return std::nullopt;
        return QApplication::palette(&control).color(*role);
    }
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

void setColour(QWidget& control, TColor colour)
{
    const std::optional<QPalette::ColorRole> role = colourRoleOf(control);
    const std::optional<QColor> qColour = qtColour(colour, control);
    if (!role || !qColour)
        return;
    QPalette palette = control.palette();
    // Every colour group: a disabled control paints with the disabled one.
    palette.setColor(*role, *qColour);
    control.setPalette(palette);
    if (*role == QPalette::Window)
        control.setAutoFillBackground(true);
}

// Qt paints every widget through its window's back buffer, so a page control does not
// flicker the way the toolkit's did without composited painting. What remains is to repaint
// the page control once, after all its tabs changed, instead of once per change: while the
// guard lives, the page control and everything inside it wait with their updates.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget& widget) : widget_(widget), suspended_(widget.updatesEnabled())
    {
        if (suspended_)
            widget_.setUpdatesEnabled(false);
    }
    ~UpdatesSuspended()
    {
        if (suspended_)
            widget_.setUpdatesEnabled(true);
    }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget& widget_;
    bool suspended_;
};

// Only the tab: QTabWidget::setTabVisible would hide the page as well, and a page control
// shows its active page also when that page has no tab. The tab bar moves off a current tab
// it hides; the page stays, since which page is active is the caller's choice, and nobody
// hears of the passing change.
void setTabShown(QTabWidget& pages, int index, bool shown)
{
    const int active = pages.currentIndex();
    const QSignalBlocker quiet(pages);
    pages.tabBar()->setTabVisible(index, shown);
    pages.setCurrentIndex(active);
}

} // namespace

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmCliAncestro"));
    setWindowTitle(QStringLiteral("FrmCliAncestro"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(527, 242);
}

int TFrmCliAncestro::ExecRemoteFunction(SDCOMConnection* DCOMConn, const QString& FunctionName,
                                        const Variant& pDataIn, Variant& pDataOut, QString& pStError)
{
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName,
                                          const Variant& pDataIn, Variant& pDataOut, QString& pStError)
{
    return ::ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(qint16 /*lSm*/, SDCOMConnection* DCOMConn, const QString& FunctionName,
                                          const Variant& pDataIn, Variant& pDataOut, QString& pStError)
{
    return ::ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

Variant TFrmCliAncestro::ValOfVarArray(const Variant& Value, int ValIndex, const Variant& DefaultValue)
{
    Variant result;
    if (!DefaultValue.isEmpty() && !DefaultValue.isNull())
        result = DefaultValue;
    if (Value.isArray() && ValIndex <= Value.toArray().highBound()) {
        const Variant& element = Value.toArray().at(ValIndex);
        if (!element.isEmpty() && !element.isNull())
            result = element;
    }
    return result;
}

void TFrmCliAncestro::CenterControl(QWidget* aControl, const QWidget* aParent, bool doVertical)
{
    const int left = aParent->width() / 2 - aControl->width() / 2;
    const int top = doVertical ? aParent->height() / 2 - aControl->height() / 2 : aControl->y();
    aControl->move(left, top);
}

void TFrmCliAncestro::PropagateEnable(QWidget* pControl, bool Value, TColor aClEnabled, TColor aClDisabled)
{
    // Every child widget is a windowed control in Qt. The toolkit's graphic controls, which
    // only get their enabled state, are labels here, and a label has no colour to set, so
    // treating it like the others comes to the same. Windows of their own (dialogs, menus)
    // are no part of the control.
    for (QWidget* child : pControl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            PropagateEnable(child, Value, aClEnabled, aClDisabled);
    }
    pControl->setEnabled(Value);
    setColour(*pControl, Value ? aClEnabled : aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const QList<QWidget*>& pControls, bool Value, TColor aClEnabled,
                                      TColor aClDisabled)
{
    for (QWidget* control : pControls)
        PropagateEnable(control, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::SetPageControlTab(QTabWidget* aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                        bool HideTabs)
{
    const UpdatesSuspended repaintOnce(*aPageControl);
    if (HideTabs) {
        for (int page = 0; page < aPageControl->count(); ++page)
            setTabShown(*aPageControl, page, false);
    }
    if (aPageIndex >= 0 && aPageIndex < aPageControl->count())
        aPageControl->setCurrentIndex(aPageIndex);
    if (aPageControl->currentIndex() >= 0)
        setTabShown(*aPageControl, aPageControl->currentIndex(), ActivePageTabVisible);
}

void TFrmCliAncestro::ShowDependInfo(const DialogFactory& createDialog)
{
    const std::unique_ptr<QDialog> dialog = createDialog(this);
    platform::Dialogs::exec(*dialog);
}

TKListComponents::~TKListComponents()
{
    // Deleting a QObject cannot fail (destructors do not throw), and an item that someone
    // else destroyed meanwhile - the list's own earlier deletion of its Qt parent, say - has
    // left an empty slot behind: the walk never meets a dangling item.
    for (auto slot = items_.rbegin(); slot != items_.rend(); ++slot)
        delete slot->data();
}

int TKListComponents::Add()
{
    return Add(std::make_unique<QObject>());
}

int TKListComponents::Add(std::unique_ptr<QObject> item)
{
    items_.emplace_back(item.release());
    return Count() - 1;
}

int TKListComponents::Count() const
{
    return static_cast<int>(items_.size());
}

QObject* TKListComponents::Items(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw platform::EListError(QStringLiteral("Índice de lista fuera de límites (%1)").arg(aIndex));
    return items_[static_cast<std::size_t>(aIndex)];
}

QObject* TKListComponents::ItemByName(const QString& aName) const
{
    const QString wanted = aName.trimmed().toUpper();
    for (const QPointer<QObject>& item : items_) {
        if (item && item->objectName().trimmed().toUpper() == wanted)
            return item;
    }
    return nullptr;
}

bool TKListComponents::ItemIs(const QString& aName, const QMetaObject& aClass) const
{
    const QObject* item = ItemByName(aName);
    return item && item->metaObject()->inherits(&aClass);
}

bool TKListComponents::ItemIs(int aIndex, const QMetaObject& aClass) const
{
    const QObject* item = Items(aIndex);
    return item && item->metaObject()->inherits(&aClass);
}
