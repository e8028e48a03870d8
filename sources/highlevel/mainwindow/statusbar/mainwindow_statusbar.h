#pragma once

#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/mainwindow/statusbar/statusbar_item_cursorinfo.h"
#include "highlevel/mainwindow/statusbar/statusbar_item_infodevice.h"

#include <QLabel>
#include <QStatusBar>

// The main window's status bar, left to right: the device item, the three
// capture-summary labels of the current workspace (sampling rate, capture
// time, trigger) and the cursor item. It only shows what it is told: the
// window feeds the device and summary texts, the waveform view the cursor.
class MainWindowStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit MainWindowStatusBar(QWidget* parent);

    void themeChanged();

    // The parts, for tests and look checks.
    StatusBar_item_infodevice& deviceItem() { return device; }
    StatusBar_item_cursorinfo& cursorItem() { return cursor; }
    QString deviceStatus() const { return device.status(); }
    QString deviceName() const { return device.name(); }
    QString samplingRate() const { return samplingRateLabel.text(); }
    QString captureTime() const { return captureTimeLabel.text(); }
    QString triggerInfo() const { return triggerLabel.text(); }

public slots:
    void setDeviceStatus(QString text);
    void setDeviceName(QString text);
    void setSamplingRate(QString text);
    void setCaptureTime(QString text);
    void setTriggerInfo(QString text);
    void setTime(QString text);
    void setHint(WorkspacePainter::cursor_txt text);
    // Highlights the bar while a control-server client is connected.
    void onServeurConnection(bool en);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool serverHighlight = false;
    StatusBar_item_infodevice device;
    QLabel samplingRateLabel;
    QLabel captureTimeLabel;
    QLabel triggerLabel;
    StatusBar_item_cursorinfo cursor;
};
