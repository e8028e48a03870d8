#pragma once

#include <QSlider>

namespace Vel_widgets {

// The kit's flat slider, one step per page and per single step. At an end of
// its range a wheel turn is left unaccepted, so the surrounding view scrolls.
class Vel_slider : public QSlider
{
    Q_OBJECT

public:
    Vel_slider(Qt::Orientation orientation, QWidget* parent);

    void updateColors();
    // Public: owners forward wheel turns made over their own widgets.
    void wheelEvent(QWheelEvent* e) override;
};

} // namespace Vel_widgets
