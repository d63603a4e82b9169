/*
 * Finds embedded SVG drawings by name and rasterises them anew on each call; only the table from
 * name to path is kept between calls. The cursor is built on the pixmap function, so an unknown
 * name and an unreadable drawing both end there as a null pixmap.
 */
#include "resources/SuiteResources.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace resources {

namespace {

// Upper-case name -> resource path, built once from the embedded folder.
const QHash<QString, QString>& pictureFiles()
{
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> found;
        const QDir folder(QStringLiteral(":/pictures"));
        for (const QString& file : folder.entryList({QStringLiteral("*.svg")}, QDir::Files))
            found.insert(QFileInfo(file).completeBaseName().toUpper(), folder.filePath(file));
        return found;
    }();
    return files;
}

} // namespace

QPixmap suitePicture(const QString& name, QSize size)
{
    // The keys are upper case, so "dbn_first" finds "DBN_FIRST"; a missing name yields an empty
    // path.
    const QString file = pictureFiles().value(name.toUpper());
    if (file.isEmpty())
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // A size with just one side missing counts as empty too: 16 by 0 gives the drawing's default
    // size.
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    QPixmap picture(target);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QCursor suiteCursor(const QString& name, int hotX, int hotY)
{
    const QPixmap picture = suitePicture(name);
    return picture.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(picture, hotX, hotY);
}

QStringList suitePictureNames()
{
    // A hash has no fixed key order; sorting makes the list repeatable.
    QStringList names = pictureFiles().keys();
    names.sort();
    return names;
}

} // namespace resources
