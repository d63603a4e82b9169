/*
 * Shows a help file in a modal browser window at the anchor of a context number, which can be
 * looked up from a control and its parents.
 */
#include "forms/HelpViewer.h"

#include "platform/app/Dialogs.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpViewer::THelpViewer(QWidget* owner, const QString& helpFile, int context)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Ayuda"));
    resize(640, 480);
    TxtAyuda = new QTextBrowser(this);
    TxtAyuda->setObjectName(QStringLiteral("TxtAyuda"));
    TxtAyuda->setOpenExternalLinks(true);
    QUrl page = QUrl::fromLocalFile(helpFile);
    if (context != 0)
        page.setFragment(QString::number(context));
    TxtAyuda->setSource(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TxtAyuda);
}

void showHelp(QWidget* owner, const QString& helpFile, int context)
{
    // Opened only to find out whether it can be read, so that a failure is told with its reason
    // before a viewer is built; the browser is given the path, not this file.
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::Dialogs::messageDlg(QStringLiteral("No se pudo abrir la ayuda %1\r%2").arg(helpFile, file.errorString()),
                                      platform::DialogIcon::Error, platform::DialogButton::Ok);
        return;
    }
    THelpViewer viewer(owner, helpFile, context);
    platform::Dialogs::exec(viewer);
}

int helpContextOf(const QWidget* control)
{
    for (; control; control = control->parentWidget()) {
        // A property that is missing or not numeric reads as 0, so the search moves on to the
        // parent.
        const int context = control->property("HelpContext").toInt();
        if (context != 0)
            return context;
    }
    return 0;
}
