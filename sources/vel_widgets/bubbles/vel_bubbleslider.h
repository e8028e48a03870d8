#pragma once

#include "vel_widgets/bubbles/vel_bubbleslider_base.h"

namespace Vel_widgets {

// Picks a sampling frequency from labels such as "200 MHz".
class Vel_bubbleslider : public Vel_bubbleslider_base
{
    Q_OBJECT

public:
    explicit Vel_bubbleslider(QWidget* anchor);

    // Exact match in hertz; no match selects the bottom label.
    void setCurrentValue(int value);
    // "Resolution: " and the sampling period of the selected label.
    QString getResolutionText() const;

    static qint64 getFrequency(const QString& label);
    static QString getPeriodText(const QString& label);

signals:
    void valueApply(int value);

protected:
    void applyCurrent() override;
};

} // namespace Vel_widgets
