#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Vel_widgets {

// Numbered single-colour icons. Widgets keep the number and rebuild their
// pictures from it whenever the theme changes.
enum class Vel_icon_id : int {
    angle_down = 0,
    angle_right,
    angle_up,
    arrows_h,
    arrow_down,
    arrow_left,
    arrow_right,
    arrow_up,
    ban,
    bars,
    bolt = 10,
    chain,
    chain_broken,
    check,
    check_circle_o,
    check_square_o,
    circle,
    circle_o,
    clipboard,
    clone,
    close = 20,
    cloud_download,
    code,
    cog,
    cogs,
    compass,
    dashboard,
    dot_circle_o,
    download,
    edit,
    ellipsis_h = 30,
    eraser,
    exchange,
    exclamation_circle,
    expand,
    eye,
    eye_slash,
    file_code_o,
    file_o,
    folder_open,
    github = 40,
    hammer,
    info,
    info_circle,
    life_ring,
    lock,
    magic,
    microchip,
    minus,
    minus_square_o,
    new_burst = 50,
    parking,
    pencil,
    play,
    plus,
    plus_circle,
    plus_square_o,
    power_off,
    random,
    refresh,
    repeat = 60,
    save,
    search,
    sequence,
    share,
    shopping_cart,
    sign_out,
    sliders,
    sort_number,
    spinner,
    square_o = 70,
    stop,
    suitcase,
    table,
    tag,
    tags,
    terminal,
    th,
    th_list,
    times,
    times_circle = 80,
    times_circle_o,
    trash_o,
    triangle_down,
    triangle_up,
    undo,
    warning,
    wrench,
    no_icon = 88, // circle-o again: the picture of buttons given no icon
};

constexpr int vel_icon_count = 89;

namespace Vel_icon_lib {

// ":/ressources/icon_lib/<name>", or an empty string for an unknown id.
QString getPath(int id);

// The image at path (the circle-o image when it cannot be loaded) in one
// colour: every pixel takes color with alpha scaled by the image's alpha,
// drawn over fill.
QPixmap colorizedPixmap(const QString& path, const QColor& color, const QColor& fill);

// Pen and fill colours in the order Normal, Disabled, Active, Selected; all
// four pixmaps go to state Off.
QIcon buildIcon(const QString& path, const QColor& normal, const QColor& disabled, const QColor& active,
                const QColor& selected, const QColor& fillNormal, const QColor& fillDisabled,
                const QColor& fillActive, const QColor& fillSelected);

QIcon getIcon(const Vel_icon_id& id, const QColor& normal, const QColor& disabled, const QColor& active,
              const QColor& selected, const QColor& fillNormal = Qt::transparent,
              const QColor& fillDisabled = Qt::transparent, const QColor& fillActive = Qt::transparent,
              const QColor& fillSelected = Qt::transparent);

QPixmap getPixmap(const Vel_icon_id& id, const QColor& color, const QColor& fill = Qt::transparent);

// One icon for both states of a two-state widget: offId as state Off and
// onId as state On, each in the four modes' colours (Normal, Disabled,
// Active, Selected) on a transparent background.
QIcon getTwoStateIcon(const Vel_icon_id& offId, const Vel_icon_id& onId, const QColor& normal,
                      const QColor& disabled, const QColor& active, const QColor& selected);

// A picture of the resource tree, as drawn (not recoloured), height px high
// with the width in proportion; SVG is rendered at that size, bitmaps are
// scaled smoothly. Null when it cannot be loaded.
QPixmap pictureOfHeight(const QString& path, int height, qreal devicePixelRatio = 1.0);

} // namespace Vel_icon_lib
} // namespace Vel_widgets
