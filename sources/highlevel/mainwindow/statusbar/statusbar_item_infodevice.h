#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

// The status bar's device item: a coloured state bar at the left, the device
// name above its state. The bar takes the colour of the state and blinks
// while the device waits for its next trigger.
class StatusBar_item_infodevice : public QWidget
{
    Q_OBJECT

public:
    static constexpr int blink_interval_ms = 200;
    static constexpr int item_width = 200;
    static constexpr int item_height = 40;

    explicit StatusBar_item_infodevice(QWidget* parent);

    void setStatus(const QString& text);
    // The current status again, so that its colour follows a theme change.
    void refresh();
    void setName(const QString& text);
    void setServerConnected(bool connected);
    bool serverConnected() const { return serverHighlight; }

    QString name() const { return nameText; }
    QString status() const { return statusText; }
    QColor statusColor() const { return color; }
    bool isBlinking() const { return blinking; }
    bool isBlinkTimerActive() const { return blinkTimer.isActive(); }

    // The colour role a status text paints its bar in.
    static int statusRole(const QString& text);

public slots:
    void refreshTimeoutBlink();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool serverHighlight = false;
    QString nameText;
    QString statusText;
    QColor color;
    bool blinking = false;
    QTimer blinkTimer;
};
