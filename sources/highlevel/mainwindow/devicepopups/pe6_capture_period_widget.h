/*
 * Holds the PE6 configuration for the capture-period popup; an empty optional means nothing is
 * loaded, and reading samples or rate then is not allowed.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"
#include "hw/pe6/config.h"

#include <optional>

// The PE6 capture-period popup.
class PE6CapturePeriodWidget : public CapturePeriodWidget
{
    Q_OBJECT

public:
    explicit PE6CapturePeriodWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_.has_value(); }
    qint64 storedSamples() const override;
    double timeRate() const override;
    void writeSamples(Workspace_device& device, qint64 samples) override;
    void dropCopy() override { copy_.reset(); }

private:
    std::optional<pe6::config_t> copy_;
};
