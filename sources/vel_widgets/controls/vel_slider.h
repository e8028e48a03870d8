#pragma once

#include <QSlider>

namespace Vel_widgets {

// The kit's slider. At an end of its range a wheel turn is swallowed rather
// than passed on, so the surrounding view does not scroll instead.
class Vel_slider : public QSlider
{
    Q_OBJECT

public:
    Vel_slider(Qt::Orientation orientation, QWidget* parent);

    void updateColors();

protected:
    void wheelEvent(QWheelEvent* e) override;
};

} // namespace Vel_widgets
