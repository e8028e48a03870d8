/*
 * Adapts the shared capture-period popup to the VT7G by supplying its access to the total sample
 * count and sampling rate.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include <optional>

// The VT7G capture-period popup.
class VT7GCapturePeriodWidget : public CapturePeriodWidget
{
    Q_OBJECT

public:
    explicit VT7GCapturePeriodWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_.has_value(); }
    qint64 storedSamples() const override;
    double timeRate() const override;
    void writeSamples(Workspace_device& device, qint64 samples) override;
    void dropCopy() override { copy_.reset(); }

private:
    // Holds the whole record between reading and writing; empty before readCopy() and after
    // dropCopy(), when the functions that dereference it must not be called.
    std::optional<vt7g::config> copy_;
};
