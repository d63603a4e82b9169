#pragma once
// The suite's unit UDlgDependInfo (TDlgDependInfo).
// The suite libraries the module can reach: for each one that loads, where its file is,
// which version it carries and when it was written.

#include <QDialog>
#include <QStringList>

class QShowEvent;
class SDataSource;
class TVarselDBgrid;
namespace platform {
class ClientDataSet;
}

class TDlgDependInfo : public QDialog {
    Q_OBJECT
public:
    // libraries: Windows names ("VLuError.dll"), looked up on the suite library path.
    explicit TDlgDependInfo(QWidget* owner, QStringList libraries = suiteLibraries());

    // The suite's shared libraries, a setting of the build.
    static QStringList suiteLibraries();

    TVarselDBgrid* DbgMain = nullptr;
    // An in-memory table: no provider behind it.
    platform::ClientDataSet* cdsMain = nullptr;
    SDataSource* dtsMain = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listLibraries();

    QStringList libraries_;
};
