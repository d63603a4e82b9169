/*
 * Defines the shared module pointer and the constructor naming the module.
 */
#include "reports/DPsLista.h"

QPointer<TDtmPsLista> DtmPsLista;

TDtmPsLista::TDtmPsLista(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DtmPsLista"));
}
