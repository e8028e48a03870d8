#pragma once

#include "vel_widgets/bubbles/vel_bubbleslider_base.h"

namespace Vel_widgets {

// Picks a number of samples from labels such as "500M".
class Vel_bubbleslider_sample : public Vel_bubbleslider_base
{
    Q_OBJECT

public:
    explicit Vel_bubbleslider_sample(QWidget* anchor);

    // The smallest label not more than 16384 samples below value; above
    // every label, the top one.
    void setCurrentValue(qint64 value);
    qint64 getCurrentValue() const;
    // Capture duration of the selected label at 200 MHz (fastClock) or 100 MHz.
    QString getValueText(bool fastClock) const;

    static qint64 getSampleCount(const QString& label);
    static QString getDurationText(const QString& label, bool fastClock);

signals:
    void valueApply(qlonglong value);

protected:
    void applyCurrent() override;
};

} // namespace Vel_widgets
