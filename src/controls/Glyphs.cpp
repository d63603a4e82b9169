/*
 * Cuts one wide picture into the enabled and disabled images of a button icon.
 */
#include "controls/Glyphs.h"

#include "resources/SuiteResources.h"

#include <QPixmap>

namespace controls {

QIcon twoImageGlyph(const QString& pictureName, QSize imageSize)
{
    // For 16 by 16 images the picture is requested at 32 by 16 and cut at x = 16.
    const QPixmap picture = resources::suitePicture(pictureName, QSize(2 * imageSize.width(), imageSize.height()));
    if (picture.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(picture.copy(0, 0, imageSize.width(), imageSize.height()), QIcon::Normal);
    icon.addPixmap(picture.copy(imageSize.width(), 0, imageSize.width(), imageSize.height()), QIcon::Disabled);
    return icon;
}

} // namespace controls
