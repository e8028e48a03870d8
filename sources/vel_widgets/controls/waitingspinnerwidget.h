#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A rotating ring of fading bars that says "please wait".
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    WaitingSpinnerWidget(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning);

    void start();
    void stop();
    bool isSpinning() const { return spinning; }

    void setColor(const QColor& color);
    QColor color() const { return barColor; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void rotate();
    void placeOnParent();

    static constexpr int bar_count = 12;
    static constexpr int inner_radius_px = 8;
    static constexpr int bar_length_px = 8;
    static constexpr int bar_width_px = 3;
    static constexpr int step_ms = 80;

    bool centerOnParent;
    bool disableParentWhenSpinning;
    bool spinning = false;
    int currentBar = 0;
    QColor barColor = Qt::black;
    QTimer timer;
};
