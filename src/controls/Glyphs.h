#pragma once
// Button pictures of the suite hold two images side by side: the left one for the
// enabled button, the right one for the disabled button.

#include <QIcon>
#include <QSize>
#include <QString>

namespace controls {

// The icon of such a picture, each image drawn at imageSize; a null icon when there is
// no picture of that name.
QIcon twoImageGlyph(const QString& pictureName, QSize imageSize);

} // namespace controls
