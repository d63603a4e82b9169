#pragma once
// The menu program's frame: hosts one module window and keeps it sized to the frame.

#include "launch/LaunchProfile.h"
#include "launch/ModuleLibrary.h"

#include <QMainWindow>
#include <QPointer>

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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool askForCredential();

    LaunchSettings settings_;
    ModuleLibrary module_;
    QFrame* frame_ = nullptr;
    QPointer<QWidget> moduleWindow_;
    bool loaded_ = false;
};
