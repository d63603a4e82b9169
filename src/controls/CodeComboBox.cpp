/*
 * Builds the box with Codigos empty; users fill it afterwards.
 */
#include "controls/CodeComboBox.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget* AOwner)
    : QComboBox(AOwner)
{
}
