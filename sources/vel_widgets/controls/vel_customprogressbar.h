/*
 * Declares a progress bar widget that keeps no state of its own beside the member d. Getters,
 * setters and resets all pass through to d, and the colours and the format are also reachable as
 * Qt properties. Numbers go in as qreal and come out as int.
 */
#pragma once

#include "vel_widgets/controls/vel_progressbar_private.h"

#include <QWidget>

namespace Vel_widgets {

// The thin progress bar of the download, upload and script-manager dialogs.
class Vel_customprogressbar : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("Version", "1.0.0")
    Q_PROPERTY(QColor colorBack READ colorBack WRITE setColorBack RESET resetColorBack)
    Q_PROPERTY(QColor colorProgress READ colorProgress WRITE setColorProgress RESET resetColorProgress)
    Q_PROPERTY(QColor colorBorder READ colorBorder WRITE setColorBorder RESET resetColorBorder)
    Q_PROPERTY(QColor colorText READ colorText WRITE setColorText RESET resetColorText)
    Q_PROPERTY(QString format READ format WRITE setFormat RESET resetFormat)

public:
    explicit Vel_customprogressbar(QWidget* parent);

    // The Q_PROPERTY lines above name these accessors, so renaming one means changing its property
    // line too; the reset functions serve QMetaProperty::reset.
    QColor colorBack() const { return d.colorBack(); }
    void setColorBack(const QColor& color) { d.setColorBack(color); }
    void resetColorBack() { d.resetColorBack(); }
    QColor colorProgress() const { return d.colorProgress(); }
    void setColorProgress(const QColor& color) { d.setColorProgress(color); }
    void resetColorProgress() { d.resetColorProgress(); }
    QColor colorBorder() const { return d.colorBorder(); }
    void setColorBorder(const QColor& color) { d.setColorBorder(color); }
    void resetColorBorder() { d.resetColorBorder(); }
    QColor colorText() const { return d.colorText(); }
    void setColorText(const QColor& color) { d.setColorText(color); }
    void resetColorText() { d.resetColorText(); }

    QString format() const { return d.format(); }
    void setFormat(const QString& format) { d.setFormat(format); }
    void resetFormat() { d.resetFormat(); }

    // A fraction does not survive the round trip: setValue(2.9) hands 2 to d, and value() returns
    // an int.
    int value() const { return d.value(); }
    int minimum() const { return d.minimum(); }
    int maximum() const { return d.maximum(); }
    bool isIndefinite() const { return d.isBusyEnabled(); }
    bool isTextVisible() const { return d.isTextVisible(); }
    bool isTextCenter() const { return d.isTextCenter(); }
    // Built anew by d for the current value on each call, not stored here.
    QString text() const { return d.valueText(d.value()); }

public slots:
    // Values are truncated toward zero; out-of-range and NaN values are clamped.
    void setRange(qreal min, qreal max);
    void setMinimum(qreal min);
    void setMaximum(qreal max);
    void setValue(qreal val);
    void setIndefinite(bool enabled);
    void setTextVisible(bool visible);
    void setTextCenter(bool movable);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Held by value, so it is constructed after the QWidget base and destroyed before it; the
    // `this` given to its constructor already points to a complete QWidget.
    VelProgressBarPrivate d;
};

} // namespace Vel_widgets
