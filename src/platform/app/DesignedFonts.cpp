/*
 * Loads a fixed list of font files from the Wine folder into Qt's font database and collects the
 * family names they provide. A file that cannot be loaded costs a warning, not the rest of the
 * list.
 */
#include "platform/app/DesignedFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace platform {

namespace {

// Where Debian's fonts-wine puts them.
const char* const kWineFonts = "/usr/share/wine/fonts/";
const char* const kFaceFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};

QStringList registerFaces()
{
    QStringList families;
    for (const char* file : kFaceFiles) {
        const QString path = QString::fromLatin1(kWineFonts) + QString::fromLatin1(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qWarning("%s is not installed (package fonts-wine): its captions take a wider face", qUtf8Printable(path));
            continue;
        }
        // Several files can belong to one family, such as a regular and a bold face, so names are
        // listed once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family))
                families.append(family);
    }
    return families;
}

} // namespace

QStringList installDesignedFonts()
{
    if (!QGuiApplication::instance()) {
        qWarning("the forms' faces need a running application");
        return {};
    }
    // The application test comes before this static, so a call made too early does not fix an
    // empty list for the whole process.
    static const QStringList families = registerFaces();
    return families;
}

} // namespace platform
