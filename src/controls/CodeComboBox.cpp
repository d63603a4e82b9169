// The suite's unit KsCmCod (TKsCmbCodigo): the code combo box.
#include "controls/CodeComboBox.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget* AOwner)
    : QComboBox(AOwner)
{
}
