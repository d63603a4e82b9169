/*
 * Runs the window around one module: startModule() shows the warnings, prompts for the credential
 * if the profile gave none, starts the module and puts its window into the frame. From then on an
 * event filter passes frame sizes to the module and refreshes the title when a property of the
 * module's window changes. The loaded_ flag guards stopping and the filter's resizing, so closing,
 * the destructor and the program's last stopModule() can follow one another without unloading
 * twice.
 */
#include "menu/MenuWindow.h"

#include "platform/paths/SuitePaths.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

namespace {

const char* const kGeometryKey = "Ventana/Geometria";
// What a suite module leaves of the frame it is given (CambiarTamano): 2 pixels of the
// width and 18 of the height.
const QSize kModuleBorder(2, 18);
// The share of the screen a first start takes.
constexpr double kScreenShare = 0.9;

} // namespace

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
    QAction* quit = file->addAction(QStringLiteral("&Salir"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("MnuSalir"));
    quit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::ALT | Qt::Key_F4)});
    // Also while the module's window has the focus.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    statusBar()->showMessage(QStringLiteral("Usuario: %1").arg(settings_.values.userCode));
    placeOnScreen();
}

QString MenuWindow::windowSettingsPath()
{
    return QDir(platform::suiteRoot()).filePath(QStringLiteral("Menu/%1.ini").arg(platform::logonUserName()));
}

// Where the user left the window last time, else most of the screen, centred.
void MenuWindow::placeOnScreen()
{
    const QSettings remembered(windowSettingsPath(), QSettings::IniFormat);
    // On a first start the stored value is an empty array, which restoreGeometry() refuses, and
    // the default place below applies.
    if (restoreGeometry(remembered.value(QString::fromLatin1(kGeometryKey)).toByteArray()))
        return;
    const QRect available = screen()->availableGeometry();
    // An available area of 1920 by 1040 gives a window of 1728 by 936, with 96 pixels free at the
    // left and 52 at the top.
    QRect place(QPoint(0, 0), (QSizeF(available.size()) * kScreenShare).toSize());
    place.moveCenter(available.center());
    setGeometry(place);
}

void MenuWindow::rememberPlace() const
{
    QSettings remembered(windowSettingsPath(), QSettings::IniFormat);
    remembered.setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
}

// The frame is made large enough for the module at the size it was drawn at (what the
// host keeps of the frame included), as far as the screen allows.
void MenuWindow::holdTheModule(QSize designed)
{
    // A module drawn at 800 by 600 needs a frame of 802 by 618. In a frame of 780 by 700 the
    // difference is 22 by -82, and expandedTo() makes that 22 by 0: the window widens and keeps
    // its height.
    const QSize grow = (designed + kModuleBorder - frame_->size()).expandedTo(QSize(0, 0));
    if (grow != QSize(0, 0))
        resize((size() + grow).boundedTo(screen()->availableGeometry().size()));
}

// "VarseL - company - module", the company as the module shows it.
void MenuWindow::showTitle()
{
    QStringList parts{QStringLiteral("VarseL")};
    // Empty before a module runs, after its window is gone (the QPointer turns null) or while the
    // property is unset; the title then skips the company.
    const QString company = moduleWindow_ ? moduleWindow_->property("empresa").toString() : QString();
    if (!company.isEmpty())
        parts.append(company);
    if (!moduleTitle_.isEmpty())
        parts.append(moduleTitle_);
    setWindowTitle(parts.join(QStringLiteral(" - ")));
}

MenuWindow::~MenuWindow()
{
    // The module has to stop here, while module_ and the frame still exist.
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
    // The user code loses surrounding blanks; the secret is kept exactly as typed. Cancelling
    // changes neither.
    settings_.values.userCode = user->text().trimmed();
    settings_.values.credential = secret->text();
    return true;
}

bool MenuWindow::startModule()
{
    // Warnings come first, so the user learns why the profile's credential is not used before
    // being asked for one.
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
    // Set only now: after a failed start the library is already released, and stopModule() must
    // not unload it again.
    loaded_ = true;
    moduleTitle_ = moduleWindow_->windowTitle().trimmed();
    // The module follows its company through a property of its window.
    moduleWindow_->installEventFilter(this);
    showTitle();
    const QSize designed = moduleWindow_->size();
    moduleWindow_->setParent(frame_);
    // setParent() hides a widget, so it has to be shown again.
    moduleWindow_->show();
    holdTheModule(designed);
    // Called outright because a frame that did not need to grow may send no resize event. Height
    // goes first.
    module_.resize(frame_->height(), frame_->width());
    return true;
}

void MenuWindow::stopModule()
{
    if (!loaded_)
        return;
    // Cleared before the calls below, so a frame resize during unloading no longer reaches the
    // module.
    loaded_ = false;
    module_.unload();
    module_.close();
}

void MenuWindow::closeEvent(QCloseEvent* event)
{
    rememberPlace();
    stopModule();
    QMainWindow::closeEvent(event);
}

bool MenuWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frame_ && event->type() == QEvent::Resize && loaded_)
        module_.resize(frame_->height(), frame_->width());
    // Answers a change of any dynamic property, not just the company's; showTitle() simply reads
    // the company anew.
    if (watched == moduleWindow_ && event->type() == QEvent::DynamicPropertyChange)
        showTitle();
    return QMainWindow::eventFilter(watched, event);
}
