/*
 * Holds the PA2 configuration from readCopy() until dropCopy(); the sample and rate methods
 * dereference it, so they may only be called while hasCopy() is true.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"
#include "hw/drivers/driver-pa2/pa2_config.h"

#include <optional>

// The PA2 capture-period popup.
class PA2CapturePeriodWidget : public CapturePeriodWidget
{
    Q_OBJECT

public:
    explicit PA2CapturePeriodWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_.has_value(); }
    qint64 storedSamples() const override;
    double timeRate() const override;
    void writeSamples(Workspace_device& device, qint64 samples) override;
    void dropCopy() override { copy_.reset(); }

private:
    std::optional<pa2::config> copy_;
};
