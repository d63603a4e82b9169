#pragma once
// The module's main form: the one whose window the host embeds.

#include "forms/UGnProce.h"

#include <QPointer>

class TFrmPsLista : public TFrmFormaProcesos {
    Q_OBJECT
public:
    explicit TFrmPsLista(QWidget* parent = nullptr);

    // The user code, as the report variables ask for it.
    QString CodUsua() const;

protected:
    void FormCreate() override;
};

extern QPointer<TFrmPsLista> FrmPsLista;
