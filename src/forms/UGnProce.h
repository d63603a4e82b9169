#pragma once
// The ancestor of every process window of the suite: the borderless frame the host embeds,
// and the start-up that runs the first time it is shown.

#include "forms/UCliAncestro.h"

#include <QString>

#include <exception>

class TFrmFormaProcesos : public TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TFrmFormaProcesos(QWidget* parent = nullptr);
    ~TFrmFormaProcesos() override;

    // The host's resize calls: the frame's height and width less the border the embedded
    // window leaves around itself. A limit that comes out at zero or below means none.
    void CambiarTamano(int height, int width);
    void CambiarAltura(int height);

    // Start-up runs inside the first show, where nothing may be thrown through the
    // toolkit; its failure is kept here for the one who showed the form.
    void rethrowStartupFailure() const;

    // The workstation's computer name, read at start-up into a buffer of gWrTamano.
    QString gStMaquina;
    quint32 gWrTamano = 50;

protected:
    // The start-up sequence; descendants set up their own part and call it.
    virtual void FormCreate();
    virtual void FormClose();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fillParent();

    bool started_ = false;
    std::exception_ptr startupFailure_;
};
