/*
 * Keeps an embedded, frameless form fitted to its parent and runs its start-up once, on the first
 * show. The host's resize calls only set upper limits; the geometry itself comes from fillParent,
 * which also runs when the parent changes or is resized. A start-up failure is stored during the
 * show, so the caller has to ask for it afterwards with rethrowStartupFailure.
 */
#include "forms/UGnProce.h"

#include "host/Session.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QCloseEvent>
#include <QEvent>
#include <QShowEvent>

namespace {

// A height of 500 arrives here as 482 and stays so; a height of 18 arrives as 0 and lifts the
// limit.
int limitOrNone(int limit)
{
    return limit > 0 ? limit : QWIDGETSIZE_MAX;
}

} // namespace

TFrmFormaProcesos::TFrmFormaProcesos(QWidget* parent)
    : TFrmCliAncestro(parent)
{
    setObjectName(QStringLiteral("FrmFormaProcesos"));
    setWindowFlag(Qt::FramelessWindowHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(674, 477);
}

TFrmFormaProcesos::~TFrmFormaProcesos()
{
    gLstDigiflags.reset();
}

void TFrmFormaProcesos::CambiarTamano(int height, int width)
{
    setMaximumHeight(limitOrNone(height - 18));
    setMaximumWidth(limitOrNone(width - 2));
    fillParent();
}

void TFrmFormaProcesos::CambiarAltura(int height)
{
    setMaximumHeight(limitOrNone(height - 18));
    fillParent();
}

void TFrmFormaProcesos::rethrowStartupFailure() const
{
    if (startupFailure_)
        std::rethrow_exception(startupFailure_);
}

void TFrmFormaProcesos::FormCreate()
{
    gLstDigiflags = std::make_unique<QStringList>();
    readWorkstationAddress();

    gStUsuarioRed = platform::logonUserName();
    if (!gStPermisos.isEmpty())
        deriveCompanyAndUserType();

    gStMaquina = platform::computerName(static_cast<int>(gWrTamano));
}

void TFrmFormaProcesos::FormClose()
{
    gLstDigiflags.reset();
}

void TFrmFormaProcesos::showEvent(QShowEvent* event)
{
    TFrmCliAncestro::showEvent(event);
    if (started_)
        return;
    // Set before the start-up runs, so a failed start-up is not repeated by a later show.
    started_ = true;
    try {
        FormCreate();
    } catch (...) {
        startupFailure_ = std::current_exception();
    }
}

void TFrmFormaProcesos::closeEvent(QCloseEvent* event)
{
    FormClose();
    TFrmCliAncestro::closeEvent(event);
}

// Embedded, the form fills its parent, within the limits the host set.
bool TFrmFormaProcesos::event(QEvent* event)
{
    // At this event parentWidget() is still the old parent; at ParentChange below it is already
    // the new one.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = TFrmCliAncestro::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        fillParent();
    }
    return handled;
}

bool TFrmFormaProcesos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fillParent();
    return TFrmCliAncestro::eventFilter(watched, event);
}

void TFrmFormaProcesos::fillParent()
{
    // With limits of 698 by 482, a parent of 800 by 600 gives a form of 698 by 482 at its top left
    // corner.
    if (QWidget* parent = parentWidget())
        setGeometry(QRect(QPoint(0, 0), parent->size().boundedTo(maximumSize())));
}
