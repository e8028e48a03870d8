/*
 * Checks the icon library from id to finished pixels: the resource path of an id, the pixmap
 * loaded from it, its recolouring with a pen and a fill, and the icons built for the different
 * modes. Pixmaps and icons are turned into images so that sizes, colours and alpha can be compared
 * exactly. The circle icon is the reference throughout, since ids and paths without an image of
 * their own must draw it.
 */
#include "test_helpers.h"

#include "vel_widgets/theme/vel_icon_lib.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// Converting to ARGB32 gives both sides of a comparison the same format, which QImage equality
// requires, and makes alpha directly readable.
QImage imageOf(const QIcon& icon, QIcon::Mode mode, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(64, 64), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A 4 x 4 source: (1, 1) opaque red, (2, 2) red at alpha 128, the rest transparent.
QString writeSource(const QTemporaryDir& dir)
{
    // PNG is lossless and keeps alpha, so the values set here survive the round trip through the
    // file. The file lives only as long as dir, so the caller must keep dir in scope while it uses
    // the path.
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(1, 1, QColor(255, 0, 0, 255));
    source.setPixelColor(2, 2, QColor(255, 0, 0, 128));
    const QString path = dir.filePath("source.png");
    source.save(path);
    return path;
}

} // namespace

// The paths at both ends of the id range are pinned here: 88 shares the circle path with 17, while
// 89 and -1 yield an empty string.
TEST(IconLibrary, PathsFollowTheNumberedNames)
{
    const struct
    {
        int id;
        const char* path;
    } cases[] = {
        {0, ":/ressources/icon_lib/angle-down"},
        {3, ":/ressources/icon_lib/arrows-h"},
        {4, ":/ressources/icon_lib/arrow-down"},
        {15, ":/ressources/icon_lib/check-square-o"},
        {17, ":/ressources/icon_lib/circle-o"},
        {50, ":/ressources/icon_lib/new-burst"},
        {70, ":/ressources/icon_lib/square-o"},
        {83, ":/ressources/icon_lib/triangle-down"},
        {84, ":/ressources/icon_lib/triangle-up"},
        {87, ":/ressources/icon_lib/wrench"},
        {88, ":/ressources/icon_lib/circle-o"},
        {89, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vel_icon_lib::getPath(c.id).toStdString(), c.path) << "id " << c.id;
}

TEST(IconLibrary, EveryNumberedIconHasItsOwnImage)
{
    Vel_icon_lib::getPixmap(Vel_icon_id::circle_o, Qt::black); // registers the resources
    const QImage fallback = Vel_icon_lib::getPixmap(Vel_icon_id::circle_o, Qt::black).toImage();
    for (int id = 0; id < vel_icon_count; ++id) {
        const QString path = Vel_icon_lib::getPath(id);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        const QImage image = Vel_icon_lib::getPixmap(static_cast<Vel_icon_id>(id), Qt::black).toImage();
        EXPECT_EQ(image.size(), QSize(64, 64)) << path.toStdString();
        // These two ids draw the circle themselves, so they would equal the fallback even when
        // everything works. For the others, equality would mean that the image failed to load.
        if (id != static_cast<int>(Vel_icon_id::circle_o) && id != static_cast<int>(Vel_icon_id::no_icon)) {
            EXPECT_NE(image, fallback) << path.toStdString() << " shows the fallback";
        }
    }
}

TEST(IconLibrary, RecolouringKeepsTheShapeInThePenColour)
{
    QTemporaryDir dir;
    const QString path = writeSource(dir);

    const QColor pen(0x12, 0x34, 0x56);
    const QImage plain = Vel_icon_lib::colorizedPixmap(path, pen, Qt::transparent).toImage();
    EXPECT_EQ(plain.pixelColor(1, 1), pen); // an opaque red pixel takes exactly the pen colour
    EXPECT_EQ(plain.pixelColor(2, 2).alpha(), 128);
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0);

    // Pen alpha and source alpha multiply: the opaque pixel gives 255 * 128 / 255 = 128, the
    // half-transparent one 128 * 128 / 255 = 64 in integer division.
    QColor half_pen = pen;
    half_pen.setAlpha(128);
    const QImage halved = Vel_icon_lib::colorizedPixmap(path, half_pen, Qt::transparent).toImage();
    EXPECT_EQ(halved.pixelColor(1, 1).alpha(), 128);
    EXPECT_EQ(halved.pixelColor(2, 2).alpha(), 128 * 128 / 255);

    const QColor fill(0, 200, 0);
    // With a transparent pen the shape adds nothing, yet it must not cut a hole in the fill
    // either, so all 16 pixels carry the fill colour.
    const QImage fill_only = Vel_icon_lib::colorizedPixmap(path, Qt::transparent, fill).toImage();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(fill_only.pixelColor(x, y), fill) << x << "," << y;
    }
}

TEST(IconLibrary, UnknownImagesShowTheCircle)
{
    const QIcon circle = Vel_icon_lib::getIcon(Vel_icon_id::circle_o, Qt::black, Qt::gray, Qt::blue, Qt::red);
    const QIcon unknown =
        Vel_icon_lib::getIcon(static_cast<Vel_icon_id>(89), Qt::black, Qt::gray, Qt::blue, Qt::red);
    const QIcon no_icon = Vel_icon_lib::getIcon(Vel_icon_id::no_icon, Qt::black, Qt::gray, Qt::blue, Qt::red);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        EXPECT_EQ(imageOf(unknown, mode), imageOf(circle, mode));
        EXPECT_EQ(imageOf(no_icon, mode), imageOf(circle, mode));
    }
    // An empty path takes the same fallback as an unknown id, drawn in the given pen.
    EXPECT_EQ(Vel_icon_lib::colorizedPixmap(QString(), Qt::black, Qt::transparent).toImage(),
              Vel_icon_lib::getPixmap(Vel_icon_id::circle_o, Qt::black).toImage());
}

// The four pens come first, then the four fills, both in the order normal, disabled, active,
// selected. Pixel (32, 32) lies inside the square and shows the pen; (1, 1) lies outside it and
// shows the fill, yellow for selected and transparent for normal.
TEST(IconLibrary, EachModeTakesItsOwnPenAndFill)
{
    // The stop icon is a filled square: its centre is fully opaque.
    const QIcon icon = Vel_icon_lib::getIcon(Vel_icon_id::stop, Qt::red, Qt::green, Qt::blue, Qt::black,
                                             Qt::transparent, Qt::transparent, Qt::transparent, Qt::yellow);
    EXPECT_EQ(imageOf(icon, QIcon::Normal).pixelColor(32, 32), QColor(Qt::red));
    EXPECT_EQ(imageOf(icon, QIcon::Disabled).pixelColor(32, 32), QColor(Qt::green));
    EXPECT_EQ(imageOf(icon, QIcon::Active).pixelColor(32, 32), QColor(Qt::blue));
    EXPECT_EQ(imageOf(icon, QIcon::Selected).pixelColor(32, 32), QColor(Qt::black));
    EXPECT_EQ(imageOf(icon, QIcon::Selected).pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_EQ(imageOf(icon, QIcon::Normal).pixelColor(1, 1).alpha(), 0);
}
