#include "menu/MenuWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

MenuWindow::MenuWindow(LaunchSettings settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings))
{
    setObjectName(QStringLiteral("FrmMenu"));
    setWindowTitle(QStringLiteral("VarseL - Menú"));
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("PnlModulo"));
    frame_->installEventFilter(this);
    setCentralWidget(frame_);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
    file->addAction(QStringLiteral("&Salir"), QKeySequence(Qt::ALT | Qt::Key_F4), this, &QWidget::close);
    statusBar()->showMessage(QStringLiteral("Usuario: %1").arg(settings_.values.userCode));
    resize(700, 560);
}

MenuWindow::~MenuWindow()
{
    stopModule();
}

bool MenuWindow::askForCredential()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgIngreso"));
    dialog.setWindowTitle(QStringLiteral("Ingreso a VarseL"));
    auto* layout = new QFormLayout(&dialog);
    auto* user = new QLineEdit(settings_.values.userCode, &dialog);
    user->setObjectName(QStringLiteral("EdtUsuario"));
    auto* secret = new QLineEdit(&dialog);
    secret->setObjectName(QStringLiteral("EdtClave"));
    secret->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("&Usuario"), user);
    layout->addRow(QStringLiteral("&Clave"), secret);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (settings_.values.userCode.isEmpty())
        user->setFocus();
    else
        secret->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings_.values.userCode = user->text().trimmed();
    settings_.values.credential = secret->text();
    return true;
}

bool MenuWindow::startModule()
{
    for (const QString& warning : settings_.warnings)
        QMessageBox::warning(this, windowTitle(), warning);
    if (!settings_.credentialKnown && !askForCredential())
        return false;

    QString errorText;
    moduleWindow_ = module_.start(settings_.modulePath, settings_.values, errorText);
    if (!moduleWindow_) {
        QMessageBox::critical(this, windowTitle(), errorText);
        return false;
    }
    loaded_ = true;
    setWindowTitle(QStringLiteral("VarseL - %1").arg(moduleWindow_->windowTitle().trimmed()));
    moduleWindow_->setParent(frame_);
    moduleWindow_->show();
    module_.resize(frame_->height(), frame_->width());
    return true;
}

void MenuWindow::stopModule()
{
    if (!loaded_)
        return;
    loaded_ = false;
    module_.unload();
    module_.close();
}

void MenuWindow::closeEvent(QCloseEvent* event)
{
    stopModule();
    QMainWindow::closeEvent(event);
}

bool MenuWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frame_ && event->type() == QEvent::Resize && loaded_)
        module_.resize(frame_->height(), frame_->width());
    return QMainWindow::eventFilter(watched, event);
}
