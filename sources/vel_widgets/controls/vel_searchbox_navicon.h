#pragma once

#include <QPushButton>

namespace Vel_widgets {

// One of the search box's small icon buttons: previous match, next match or
// clear. Only the icon is drawn.
class Vel_searchbox_navicon : public QPushButton
{
    Q_OBJECT

public:
    enum Kind : int {
        Previous = 0,
        Next = 1,
        Clear = 2,
    };

    // A kind outside 0..2 has no icon.
    Vel_searchbox_navicon(int kind, QWidget* parent);

    int kind() const { return buttonKind; }
    void updateColors();

    static constexpr int button_width = 25;
    static constexpr int button_height = 28;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void buildIcon();

    int buttonKind;
};

} // namespace Vel_widgets
