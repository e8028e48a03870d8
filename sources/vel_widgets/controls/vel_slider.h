#pragma once

#include <QSlider>

namespace Vel_widgets {

// The kit's flat slider, one step per page and per single step. At an end of
// its range a wheel turn is left unaccepted, so the surrounding view scrolls;
// so is every turn while the slider sits in a scrolled page or in a popup
// without the focus: the pointer passes over it and must not move it.
class Vel_slider : public QSlider
{
    Q_OBJECT

public:
    Vel_slider(Qt::Orientation orientation, QWidget* parent);

    void updateColors();
    // Public: owners forward wheel turns made over their own widgets.
    void wheelEvent(QWheelEvent* e) override;
    // Whether a wheel turn may move the slider now.
    bool takesWheel() const;

protected:
    // The style sheet's slider, then the frame of the keyboard's focus.
    void paintEvent(QPaintEvent* e) override;
};

} // namespace Vel_widgets
