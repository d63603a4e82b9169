#include "resources/SuiteResources.h"

#include "support/QtPrinters.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Share of the picture's pixels that are not fully transparent.
double coveredShare(const QPixmap& picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    qsizetype covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return static_cast<double>(covered) / static_cast<double>(image.width() * image.height());
}

bool samePixels(const QPixmap& left, const QPixmap& right)
{
    return left.toImage().convertToFormat(QImage::Format_ARGB32) ==
        right.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pictures the process form asks for by name, at the size each is drawn for.
const struct {
    const char* name;
    QSize ownSize;
} kFormPictures[] = {
    {"NOTAS", {25, 25}},
    {"NOTASB", {25, 25}},
    {"QBE", {24, 24}},
    {"AYUDA", {32, 32}},
    // The header's logo panel: the second grid column, 185 wide, in a 63 pixel header.
    {"VarseL", {185, 63}},
};

TEST(SuiteResources, TheFormsPicturesExistAtTheSizeTheyAreDrawnFor)
{
    for (const auto& picture : kFormPictures) {
        const QPixmap drawn = resources::suitePicture(QString::fromLatin1(picture.name));
        EXPECT_FALSE(drawn.isNull()) << picture.name;
        EXPECT_EQ(drawn.size(), picture.ownSize) << picture.name;
    }
}

// A picture drawn outside its view box, or one the SVG renderer cannot read, comes out
// blank: a button without a face.
TEST(SuiteResources, EveryPictureShowsSomethingAtButtonAndCursorSizes)
{
    const QStringList names = resources::suitePictureNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        for (const QSize size : {QSize(16, 16), QSize(32, 32)}) {
            const QPixmap drawn = resources::suitePicture(name, size);
            EXPECT_EQ(drawn.size(), size) << name.toStdString();
            EXPECT_GT(coveredShare(drawn), 0.1) << name.toStdString() << " at " << size.width();
        }
    }
}

TEST(SuiteResources, NamesAreMatchedWithoutRegardToCase)
{
    for (const char* spelling : {"notasb", "NotasB", "qbe", "Ayuda", "VARSEL"}) {
        const QString name = QString::fromLatin1(spelling);
        const QPixmap drawn = resources::suitePicture(name, {32, 32});
        EXPECT_FALSE(drawn.isNull()) << spelling;
        EXPECT_TRUE(samePixels(drawn, resources::suitePicture(name.toUpper(), {32, 32}))) << spelling;
    }
    EXPECT_TRUE(resources::suitePicture(QStringLiteral("NoExiste")).isNull());
}

// The notes button tells by its face alone whether notes exist.
TEST(SuiteResources, TheNotesPicturesForNotesAndForNoneDiffer)
{
    EXPECT_FALSE(samePixels(resources::suitePicture(QStringLiteral("NOTAS")),
                            resources::suitePicture(QStringLiteral("NOTASB"))));
}

// The help cursor points with the tip of its arrow, the picture's top left pixel, which
// the default hot spot names.
TEST(SuiteResources, TheHelpCursorPointsWithTheTipOfItsArrow)
{
    const QCursor cursor = resources::suiteCursor(QStringLiteral("ayuda"));
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(qAlpha(picture.pixel(0, 0)), 0);

    EXPECT_EQ(resources::suiteCursor(QStringLiteral("NoExiste")).shape(), Qt::ArrowCursor);
}

} // namespace
