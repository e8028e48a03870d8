#pragma once

#include "highlevel/mainwindow/devicepopups/sampling_rate_widget.h"

#include <optional>

// The RM5x sampling-rate popup: 250 MHz divided by 1, 2, 10, 20, 40 or 100,
// written as the sampling clock's requested frequency. Apply changes only
// that frequency in the record as it is at Apply, so what changed meanwhile
// (a trigger position, a depth) stays.
class RM5xSamplingRateWidget : public SamplingRateWidget
{
    Q_OBJECT

public:
    explicit RM5xSamplingRateWidget(QWidget* parent);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return stored_.has_value(); }
    QVector<int> divisorList(Workspace_device& device) const override;
    std::uint32_t storedRate() const override;
    void writeRate(Workspace_device& device, std::uint32_t rate) override;
    void dropCopy() override { stored_.reset(); }

private:
    // The requested frequency read at the last actualise().
    std::optional<std::uint32_t> stored_;
};
