#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCache>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <mutex>

// Resources of a static library are not registered on their own.
static void registerKitResources()
{
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(vel_widgets); });
}

namespace Vel_widgets {
namespace Vel_icon_lib {

namespace {

const QString icon_folder = QStringLiteral(":/ressources/icon_lib/");
const QString fallback_path = QStringLiteral(":/ressources/icon_lib/circle-o");
// The colourised icons kept, in KB.
constexpr int icon_cache_kb = 32 * 1024;

constexpr std::array<const char*, vel_icon_count> icon_names{
    "angle-down",
    "angle-right",
    "angle-up",
    "arrows-h",
    "arrow-down",
    "arrow-left",
    "arrow-right",
    "arrow-up",
    "ban",
    "bars",
    "bolt",
    "chain",
    "chain-broken",
    "check",
    "check-circle-o",
    "check-square-o",
    "circle",
    "circle-o",
    "clipboard",
    "clone",
    "close",
    "cloud-download",
    "code",
    "cog",
    "cogs",
    "compass",
    "dashboard",
    "dot-circle-o",
    "download",
    "edit",
    "ellipsis-h",
    "eraser",
    "exchange",
    "exclamation-circle",
    "expand",
    "eye",
    "eye-slash",
    "file-code-o",
    "file-o",
    "folder-open",
    "github",
    "hammer",
    "info",
    "info-circle",
    "life-ring",
    "lock",
    "magic",
    "microchip",
    "minus",
    "minus-square-o",
    "new-burst",
    "parking",
    "pencil",
    "play",
    "plus",
    "plus-circle",
    "plus-square-o",
    "power-off",
    "random",
    "refresh",
    "repeat",
    "save",
    "search",
    "sequence",
    "share",
    "shopping-cart",
    "sign-out",
    "sliders",
    "sort-number",
    "spinner",
    "square-o",
    "stop",
    "suitcase",
    "table",
    "tag",
    "tags",
    "terminal",
    "th",
    "th-list",
    "times",
    "times-circle",
    "times-circle-o",
    "trash-o",
    "triangle-down",
    "triangle-up",
    "undo",
    "warning",
    "wrench",
    "circle-o",
};

// Bitmap images through the image plug-ins, SVG through QtSvg at its own size.
QImage loadImage(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    registerKitResources();
    QImageReader reader(path);
    QImage image;
    if (reader.canRead() && reader.read(&image))
        return image;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return QImage();
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Widgets rebuild their icons on every theme change, a page of them hundreds
// at a time, so each image is read once and kept in 32-bit ARGB.
QImage sourceImage(const QString& path)
{
    static std::mutex mutex;
    static QHash<QString, QImage> images;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = images.constFind(path);
    if (found != images.constEnd())
        return *found;
    QImage image = loadImage(path);
    if (image.isNull())
        image = loadImage(fallback_path);
    image = image.convertToFormat(QImage::Format_ARGB32);
    images.insert(path, image);
    return image;
}

} // namespace

QString getPath(int id)
{
    if (id < 0 || id >= vel_icon_count)
        return QString();
    return icon_folder + QLatin1String(icon_names[static_cast<size_t>(id)]);
}

QPixmap colorizedPixmap(const QString& path, const QColor& color, const QColor& fill)
{
    const QString key = QStringLiteral("vel_icon:%1:%2:%3")
                            .arg(path)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(fill.rgba(), 8, 16, QLatin1Char('0'));
    // A cache of the kit's own: Qt's shared pixmap cache is also the style's,
    // and at its default size it evicted icons between two theme changes, so
    // each change rendered dozens again. A pixmap is small (tens of KB) and
    // the icons times the theme colours are a few hundred at most.
    static QCache<QString, QPixmap> pixmaps(icon_cache_kb);
    if (const QPixmap* cached = pixmaps.object(key))
        return *cached;

    const QImage source = sourceImage(path);

    // Every pixel takes the pen colour with the source's alpha scaled by the
    // pen's; the whole layer then goes over the fill in one pass, which is the
    // same as drawing each point over it.
    QImage layer(source.size(), QImage::Format_ARGB32);
    const int red = color.red(), green = color.green(), blue = color.blue(), alpha = color.alpha();
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = qRgba(red, green, blue, alpha * qAlpha(in[x]) / 255);
    }

    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(fill);
    QPainter painter(&result);
    painter.drawImage(0, 0, layer);
    painter.end();
    const QPixmap pixmap = QPixmap::fromImage(result);
    pixmaps.insert(key, new QPixmap(pixmap), qMax(1, static_cast<int>(result.sizeInBytes() / 1024)));
    return pixmap;
}

QIcon buildIcon(const QString& path, const QColor& normal, const QColor& disabled, const QColor& active,
                const QColor& selected, const QColor& fillNormal, const QColor& fillDisabled,
                const QColor& fillActive, const QColor& fillSelected)
{
    QIcon icon;
    icon.addPixmap(colorizedPixmap(path, normal, fillNormal), QIcon::Normal, QIcon::Off);
    icon.addPixmap(colorizedPixmap(path, disabled, fillDisabled), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(colorizedPixmap(path, active, fillActive), QIcon::Active, QIcon::Off);
    icon.addPixmap(colorizedPixmap(path, selected, fillSelected), QIcon::Selected, QIcon::Off);
    return icon;
}

QIcon getIcon(const Vel_icon_id& id, const QColor& normal, const QColor& disabled, const QColor& active,
              const QColor& selected, const QColor& fillNormal, const QColor& fillDisabled,
              const QColor& fillActive, const QColor& fillSelected)
{
    return buildIcon(getPath(static_cast<int>(id)), normal, disabled, active, selected, fillNormal,
                     fillDisabled, fillActive, fillSelected);
}

QPixmap getPixmap(const Vel_icon_id& id, const QColor& color, const QColor& fill)
{
    return colorizedPixmap(getPath(static_cast<int>(id)), color, fill);
}

QIcon getTwoStateIcon(const Vel_icon_id& offId, const Vel_icon_id& onId, const QColor& normal,
                      const QColor& disabled, const QColor& active, const QColor& selected)
{
    QIcon icon = getIcon(offId, normal, disabled, active, selected);
    icon.addPixmap(getPixmap(onId, normal), QIcon::Normal, QIcon::On);
    icon.addPixmap(getPixmap(onId, disabled), QIcon::Disabled, QIcon::On);
    icon.addPixmap(getPixmap(onId, active), QIcon::Active, QIcon::On);
    icon.addPixmap(getPixmap(onId, selected), QIcon::Selected, QIcon::On);
    return icon;
}

QPixmap pictureOfHeight(const QString& path, int height, qreal devicePixelRatio)
{
    registerKitResources();
    if (height <= 0 || path.isEmpty())
        return QPixmap();
    const int device_height = qRound(height * devicePixelRatio);
    QImage image;
    QSvgRenderer renderer(path);
    if (renderer.isValid() && !renderer.defaultSize().isEmpty()) {
        const QSize natural = renderer.defaultSize();
        const QSize size(qMax(1, qRound(qreal(natural.width()) * device_height / natural.height())),
                         device_height);
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
    } else {
        image = loadImage(path);
        if (image.isNull())
            return QPixmap();
        image = image.scaledToHeight(device_height, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Vel_icon_lib
} // namespace Vel_widgets
