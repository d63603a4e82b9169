#pragma once
// The module's pictures by the names the forms use ("NOTAS", "dbn_first", "Fecha"),
// matched without regard to case, as the resource names of the suite are.

#include <QCursor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace resources {

// The picture drawn at the given size (its own size when size is empty); a null pixmap
// when there is no picture of that name.
QPixmap suitePicture(const QString& name, QSize size = {});

// A cursor made from a picture, its hot spot at (hotX, hotY) of the picture's own size;
// the arrow cursor when there is no picture of that name.
QCursor suiteCursor(const QString& name, int hotX = 0, int hotY = 0);

// The names of every picture, in upper case.
QStringList suitePictureNames();

} // namespace resources
