#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QPainter;
class QRect;
class QRectF;
class VelProgressBarThread;

// State and drawing of the kit's custom progress bar: a filled share of a
// range with a text made from a format ("%p%"), or, in busy mode, a block of
// 30 % of the width sweeping left to right, driven by a worker thread.
// Emits update() after every change that shows.
class VelProgressBarPrivate : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("Version", "1.0.0")
    Q_PROPERTY(
        QColor colorBack READ colorBack WRITE setColorBack RESET resetColorBack NOTIFY backColorChanged)
    Q_PROPERTY(QColor colorProgress READ colorProgress WRITE setColorProgress RESET resetColorProgress NOTIFY
                   progressColorChanged)
    Q_PROPERTY(QColor colorBorder READ colorBorder WRITE setColorBorder RESET resetColorBorder NOTIFY
                   borderColorChanged)
    Q_PROPERTY(
        QColor colorText READ colorText WRITE setColorText RESET resetColorText NOTIFY textColorChanged)

public:
    explicit VelProgressBarPrivate(QObject* parent);
    // Deletes the busy thread, which stops and joins its loop.
    ~VelProgressBarPrivate() override;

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

    int value() const { return currentValue; }
    int minimum() const { return minimumValue; }
    int maximum() const { return maximumValue; }
    // -1 when not busy, else the block's position 0 ... 100.
    int busyValue() const { return busyPosition; }
    QString format() const { return textFormat; }
    bool isTextVisible() const { return textVisible; }
    bool isTextCenter() const { return textCentered; }
    void setFormat(const QString& format);
    void resetFormat();
    // The busy loop runs: from setBusyEnabled(true) until the loop has ended
    // after setBusyEnabled(false) (within a step or a pause poll).
    bool isBusyEnabled() const;
    VelProgressBarThread* busyThread() const { return thread; }

    void paint(QPainter* p, const QRect& rect);

    // The format with "%v" (value), "%p" (percentage) and "%m" (number of
    // steps, maximum - minimum + 1) filled in; empty for an empty range.
    virtual QString valueText(int value) const;
    // The bare number for a text that does not fit; empty for an empty range.
    virtual QString compactText(int value) const;

public slots:
    void setBusyEnabled(bool enabled);
    // Either way round; the value is pulled into the new range.
    void setRange(int min, int max);
    void setMinimum(int min);
    void setMaximum(int maximum);
    // Stored as given, not clamped.
    void setValue(int val);
    void setTextVisible(bool visible);
    void setTextCenter(bool center);

signals:
    void update();
    void backColorChanged();
    void progressColorChanged();
    void borderColorChanged();
    void textColorChanged();

protected:
    virtual void drawBackground(QPainter* p, const QRectF& rect);
    virtual void drawBusy(QPainter* p, const QRectF& rect);
    virtual void drawProgress(QPainter* p, const QRectF& rect, int value);
    virtual void drawText(QPainter* p, const QRectF& rect, const QRectF& filled, int value);
    virtual void triggerUpdate();

private slots:
    void setBusyValue(int val);
    bool isLightColor(QColor color);
    bool isDarkColor(QColor color);

private:
    bool emptyRange() const { return maximumValue == minimumValue; }
    // (value - minimum) * 100 / (maximum - minimum), in 64 bits.
    qint64 percentOf(int value) const;

    VelProgressBarThread* thread;
    int minimumValue = 0;
    int maximumValue = 100;
    int currentValue = 0;
    int busyPosition = -1;
    QString textFormat = QStringLiteral("%p%");
    bool textVisible = true;
    bool textCentered = false;
    QColor border;
    QColor progress;
    QColor back;
    QColor text;
};
