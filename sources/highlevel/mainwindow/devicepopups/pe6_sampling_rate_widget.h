#pragma once

#include "highlevel/mainwindow/devicepopups/sampling_rate_widget.h"
#include "hw/pe6/config.h"

#include <optional>

// The PE6 sampling-rate popup: 250 MHz divided by 1, 2, 10, 20, 40 or 100,
// written as the sampling clock's requested frequency.
class PE6SamplingRateWidget : public SamplingRateWidget
{
    Q_OBJECT

public:
    explicit PE6SamplingRateWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_.has_value(); }
    QVector<int> divisorList(Workspace_device& device) const override;
    std::uint32_t storedRate() const override;
    void writeRate(Workspace_device& device, std::uint32_t rate) override;
    void dropCopy() override { copy_.reset(); }

private:
    std::optional<pe6::config_t> copy_;
};
