#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

class QPainter;
class QRect;

// State and drawing of the kit's progress bar, with a "busy" animation for
// work whose length is unknown. Emits update() after every change.
class VelProgressBarPrivate : public QObject
{
    Q_OBJECT

public:
    explicit VelProgressBarPrivate(QObject* parent);

    QColor colorBack() const { return back; }
    void setColorBack(const QColor& color);
    void resetColorBack();
    QColor colorProgress() const { return progress; }
    void setColorProgress(const QColor& color);
    void resetColorProgress();
    QColor colorBorder() const { return border; }
    void setColorBorder(const QColor& color);
    void resetColorBorder();
    QColor colorText() const { return text; }
    void setColorText(const QColor& color);
    void resetColorText();

    QString format() const { return textFormat; }
    void setFormat(const QString& format);
    void resetFormat();

    int value() const { return currentValue; }
    int minimum() const { return minimumValue; }
    int maximum() const { return maximumValue; }
    bool isTextVisible() const { return textVisible; }
    bool isTextCenter() const { return textCentered; }
    bool isBusy() const { return busyTicker.isActive(); }

    void setRange(int a, int b);
    void setMinimum(int v) { setRange(v, maximumValue); }
    void setMaximum(int v) { setRange(minimumValue, v); }
    // Stored as given: the drawing clamps, the owner decides.
    void setValue(int v);
    void setTextVisible(bool visible);
    void setTextCenter(bool centered);
    void setBusyEnabled(bool on);

    // The text that format() gives for the current value.
    QString shownText() const;
    void paint(QPainter* p, const QRect& r) const;

signals:
    void update();

private:
    void tick();

    static constexpr int busy_step_ms = 30;
    static constexpr int busy_steps = 64;

    int minimumValue = 0;
    int maximumValue = 100;
    int currentValue = 0;
    QString textFormat = QStringLiteral("%p%");
    bool textVisible = true;
    bool textCentered = false;
    QColor back;
    QColor progress;
    QColor border;
    QColor text;
    // A GUI-thread timer drives the busy animation: it only asks for repaints.
    QTimer busyTicker;
    int busyPhase = 0;
};
