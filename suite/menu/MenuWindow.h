#pragma once
// The menu program's frame: hosts one module window and keeps it sized to the frame.
// It opens at a size that fits the screen and holds the module at its drawn size at
// least, remembers its size and place per user, and names the company and the module in
// its title.

#include "launch/LaunchProfile.h"
#include "launch/ModuleLibrary.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QFrame;

class MenuWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MenuWindow(LaunchSettings settings, QWidget* parent = nullptr);
    ~MenuWindow() override;

    // Loads the module and embeds its window; false (with the reason shown) when the
    // library cannot be loaded or its load call returns no window.
    bool startModule();
    // Unloads the module once; later calls do nothing.
    void stopModule();

    // Where the window's size and place are kept: <suite root>/Menu/<logon user>.ini.
    static QString windowSettingsPath();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool askForCredential();
    void placeOnScreen();
    void holdTheModule(QSize designed);
    void showTitle();
    void rememberPlace() const;

    LaunchSettings settings_;
    ModuleLibrary module_;
    QFrame* frame_ = nullptr;
    QPointer<QWidget> moduleWindow_;
    QString moduleTitle_;
    bool loaded_ = false;
};
