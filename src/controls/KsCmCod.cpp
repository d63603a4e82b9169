/*
 * Hands the owner to QComboBox as parent and sets nothing else.
 */
#include "controls/KsCmCod.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget* AOwner)
    : QComboBox(AOwner)
{
}
