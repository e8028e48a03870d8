/*
 * Adapts the shared capture-period popup to the RM5x by supplying its access to the sample count
 * and sampling clock.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"
#include "hw/rm5/config.h"

#include <optional>

// The RM5x capture-period popup.
class RM5xCapturePeriodWidget : public CapturePeriodWidget
{
    Q_OBJECT

public:
    explicit RM5xCapturePeriodWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_.has_value(); }
    qint64 storedSamples() const override;
    double timeRate() const override;
    void writeSamples(Workspace_device& device, qint64 samples) override;
    void dropCopy() override { copy_.reset(); }

private:
    // Empty before readCopy() and after dropCopy(); test hasCopy() before calling anything that
    // dereferences it.
    std::optional<rm5::config_t> copy_;
};
