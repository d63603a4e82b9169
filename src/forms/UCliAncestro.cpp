/*
 * Gives the client forms a common starting name, title, font and size, which a descendant's
 * constructor can replace.
 */
#include "forms/UCliAncestro.h"

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmCliAncestro"));
    setWindowTitle(QStringLiteral("FrmCliAncestro"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(527, 242);
}
