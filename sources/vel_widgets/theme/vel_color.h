#pragma once

#include <QColor>
#include <QObject>

namespace Vel_widgets {

// The process-wide light/dark colour theme. Widgets keep no colours of their
// own: they ask getColor() for a role whenever they paint or restyle.
class Vel_color : public QObject
{
    Q_OBJECT

public:
    enum class Role : int {
        Background = 0,
        Text = 1,
        Accent = 2,
        Disabled = 3,
        ButtonText = 4,
        TextOnAccent = 5,
        IconHover = 6,
        Track = 7,
        Orange = 8,
        ViewBackground = 9,
        DarkGrey = 10,
        Yellow = 11,
        Green = 12,
        Purple = 13,
        Red = 14,
        AccentPressed = 15,
    };
    static constexpr int light_theme = 0;
    static constexpr int dark_theme = 1;

    static Vel_color* instance();

    // Invalid colour for an unknown role or theme. Works before instance().
    static QColor getColor(int role);
    static QColor getColor(Role role) { return getColor(static_cast<int>(role)); }

    void setTheme(int theme);
    int getTheme() const;

    ~Vel_color() override;

signals:
    void updateColor();

private:
    Vel_color() = default;
};

} // namespace Vel_widgets
