#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QPoint;
class QWidget;

namespace Vel_widgets {

// Process-wide hub through which the waveform view fades every open bubble.
class Vel_bubble_manager : public QObject
{
    Q_OBJECT

public:
    // GUI thread only.
    static Vel_bubble_manager* instance();
    ~Vel_bubble_manager() override;

    // The pointer entering one of these widgets fades every open bubble (the
    // waveform view). A widget is forgotten once it is destroyed.
    void addFadingArea(QWidget* area);
    // Whether the global point lies on a shown fading area.
    bool isInFadingArea(const QPoint& global) const;

public slots:
    void onOpacityBubblesNeed();

signals:
    void opacityBubbles();

private:
    Vel_bubble_manager() = default;

    std::vector<QPointer<QWidget>> fadingAreas;
};

} // namespace Vel_widgets
