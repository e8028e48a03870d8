#pragma once

#include <QPushButton>

namespace Vel_widgets {

// The 35 px header of a form section: arrow, title and a thin line to the
// right edge.
class Vel_vtab_button : public QPushButton
{
    Q_OBJECT

public:
    // Takes the parent's width when there is a parent, else keeps its own.
    Vel_vtab_button(QWidget* parent, const QString& text);

    void updateColors();

    // What the last enabled paint showed: 0 collapsed, 1 expanded.
    int displayState() const { return shownState; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int shownState = 0;
};

} // namespace Vel_widgets
