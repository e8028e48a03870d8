#include "vel_widgets/theme/vel_color.h"

#include <QDebug>

#include <array>
#include <atomic>
#include <mutex>

namespace Vel_widgets {

namespace {

struct role_colors
{
    QRgb light;
    QRgb dark;
};

constexpr std::array<role_colors, 16> role_table{{
    {0xffffff, 0x404040}, // Background
    {0x787878, 0xffffff}, // Text
    {0x3070a0, 0x62a3dd}, // Accent
    {0xcecece, 0x868686}, // Disabled
    {0x787878, 0xffffff}, // ButtonText
    {0xffffff, 0xffffff}, // TextOnAccent
    {0x787878, 0xffffff}, // IconHover
    {0xcecece, 0x404040}, // Track
    {0xff6600, 0xff6600}, // Orange
    {0xffffff, 0x202020}, // ViewBackground
    {0x414141, 0x414141}, // DarkGrey
    {0xf1d076, 0xf1d076}, // Yellow
    {0x8feb98, 0x8feb98}, // Green
    {0xdb8cf9, 0xdb8cf9}, // Purple
    {0xff0000, 0xff0000}, // Red
    {0x62a3dd, 0x3070a0}, // AccentPressed
}};

// The theme lives outside the object so getColor() answers before it exists;
// atomic because painting reads it without the mutex.
std::atomic<int> current_theme{Vel_color::light_theme};
std::mutex theme_mutex;
bool instance_created = false;
Vel_color* the_instance = nullptr;

} // namespace

Vel_color* Vel_color::instance()
{
    std::lock_guard<std::mutex> lock(theme_mutex);
    if (!instance_created) {
        the_instance = new Vel_color();
        instance_created = true;
    }
    return the_instance;
}

QColor Vel_color::getColor(int role)
{
    const int theme = current_theme.load();
    if (role < 0 || role >= static_cast<int>(role_table.size()))
        return QColor();
    if (theme == light_theme)
        return QColor::fromRgb(role_table[role].light | 0xff000000u);
    if (theme == dark_theme)
        return QColor::fromRgb(role_table[role].dark | 0xff000000u);
    return QColor();
}

void Vel_color::setTheme(int theme)
{
    {
        std::lock_guard<std::mutex> lock(theme_mutex);
        current_theme.store(theme);
    }
    // Emitted unlocked: a directly connected receiver may ask getTheme().
    emit updateColor();
}

int Vel_color::getTheme() const
{
    std::lock_guard<std::mutex> lock(theme_mutex);
    return current_theme.load();
}

Vel_color::~Vel_color()
{
    qDebug() << "color Destructor";
    std::lock_guard<std::mutex> lock(theme_mutex);
    instance_created = false;
    if (the_instance == this)
        the_instance = nullptr;
}

} // namespace Vel_widgets
