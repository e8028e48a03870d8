/*
 * Declares the hooks that fill the general popup with this device's rates and store the chosen
 * one. The copy lasts from readCopy() to dropCopy(); storedRate() and writeRate() dereference it,
 * so they may run only in between, which hasCopy() tells.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/sampling_rate_widget.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include <memory>

// The VT7G sampling-rate popup: 1 GHz divided by 1, 2, 4, 8, 20 and the
// 2-5-10 series from 20 below the model's largest divider.
class VT7GSamplingRateWidget : public SamplingRateWidget
{
    Q_OBJECT

public:
    explicit VT7GSamplingRateWidget(QWidget* parent);
    ~VT7GSamplingRateWidget() override;

    static QVector<int> divisorsBelow(int largestDivider);

protected:
    void readCopy(Workspace_device& device) override;
    bool hasCopy() const override { return copy_ != nullptr; }
    QVector<int> divisorList(Workspace_device& device) const override;
    std::uint32_t storedRate() const override;
    void writeRate(Workspace_device& device, std::uint32_t rate) override;
    void dropCopy() override { copy_.reset(); }

private:
    std::unique_ptr<vt7g::config> copy_;
};
