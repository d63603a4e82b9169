/*
 * Sets up the module's main form on top of TFrmFormaProcesos and records the module's program name
 * in the session.
 */
#include "reports/UPsLista.h"

#include "host/Session.h"

QPointer<TFrmPsLista> FrmPsLista;

TFrmPsLista::TFrmPsLista(QWidget* parent)
    : TFrmFormaProcesos(parent)
{
    setObjectName(QStringLiteral("FrmPsLista"));
    setWindowTitle(QStringLiteral("Reportes de Planta de Personal, Contratos y Encargos "));
    resize(width(), 509);
}

QString TFrmPsLista::CodUsua() const
{
    return gStCodUsua;
}

void TFrmPsLista::FormCreate()
{
    // Set before the base FormCreate, so whatever reads gStPrograma there finds it.
    gStPrograma = QStringLiteral("KPsLista");
    TFrmFormaProcesos::FormCreate();
}
