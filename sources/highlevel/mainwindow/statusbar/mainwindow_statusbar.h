#pragma once

// STAND-IN: the smallest status bar the main window's requests need (the
// device status and name and the three capture-summary texts). The full
// status bar replaces this file and its source; keep the setter names and
// the read accessors the window tests use.

#include <QLabel>
#include <QStatusBar>
#include <QString>

class MainWindowStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit MainWindowStatusBar(QWidget* parent);

    QString deviceStatus() const { return status_.text(); }
    QString deviceName() const { return name_.text(); }
    QString samplingRate() const { return samplingRate_.text(); }
    QString captureTime() const { return captureTime_.text(); }
    QString triggerInfo() const { return trigger_.text(); }

    void themeChanged() {}

public slots:
    void setDeviceStatus(QString text) { status_.setText(text); }
    void setDeviceName(QString text) { name_.setText(text); }
    void setSamplingRate(QString text) { samplingRate_.setText(text); }
    void setCaptureTime(QString text) { captureTime_.setText(text); }
    void setTriggerInfo(QString text) { trigger_.setText(text); }

private:
    QLabel name_;
    QLabel status_;
    QLabel samplingRate_;
    QLabel captureTime_;
    QLabel trigger_;
};
