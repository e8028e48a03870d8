#pragma once

#include <QObject>

namespace Vel_widgets {

// Process-wide hub through which the waveform view fades every open bubble.
class Vel_bubble_manager : public QObject
{
    Q_OBJECT

public:
    // GUI thread only.
    static Vel_bubble_manager* instance();
    ~Vel_bubble_manager() override;

public slots:
    void onOpacityBubblesNeed();

signals:
    void opacityBubbles();

private:
    Vel_bubble_manager() = default;
};

} // namespace Vel_widgets
