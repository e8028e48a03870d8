#pragma once

// The part of a family whose core keeps two trigger engines, a sampling-clock
// divider and a firmware update thread (RM5x, PE6): the configuration
// records are whole shared records, so a reader keeps the record it got
// while a setter swaps in a new one.

#include "highlevel/workspace/device_family.h"

#include <memory>
#include <mutex>
#include <utility>

namespace workspace_family {

template <class Config, class Core, class Sink>
class shared_config_part : public part
{
public:
    hw::status& status() override { return core_->status; }
    std::uint8_t progress() const override { return core_->progress.get(); }
    vnt_core& trigger(int slot) override { return core_->trig_engines[slot == 1 ? 1 : 0]; }
    bool has_trigger_set_b() const override { return true; }
    double sampling_period() const override { return 1.0 / config()->sample_clock.get_frequency(); }
    bool firmware_update_running() const override { return core_->update_busy(); }
    void rethrow_stored_exception() override { core_->exception_holder.rethrow_if_set(); }

    demo_capture take_demo_capture() override
    {
        std::shared_ptr<const Config> taken;
        {
            std::lock_guard<std::mutex> lock(config_mutex_);
            capture_config_ = config_;
            taken = config_;
        }
        return {demo_period(*taken), static_cast<qint64>(taken->samples)};
    }

    std::shared_ptr<const Config> config() const
    {
        std::lock_guard<std::mutex> lock(config_mutex_);
        return config_;
    }
    void set_config(const Config& config) { replace(config_, config); }
    std::shared_ptr<const Config> capture_config() const
    {
        std::lock_guard<std::mutex> lock(config_mutex_);
        return capture_config_;
    }
    // The copy a capture takes when it starts.
    void set_capture_config(const Config& config) { replace(capture_config_, config); }
    // What a capture start takes: a copy of the current record, adjusted,
    // becomes both the current and the capture record (a reader of the old
    // one keeps it unchanged).
    template <class Adjust>
    std::shared_ptr<const Config> take_capture_config(Adjust adjust)
    {
        std::lock_guard<std::mutex> lock(config_mutex_);
        auto copy = std::make_shared<Config>(*config_);
        adjust(*copy);
        config_ = copy;
        capture_config_ = copy;
        return copy;
    }

    Core& core() { return *core_; }

protected:
    // make_core builds the core over the capture pipeline.
    template <class MakeCore>
    shared_config_part(std::shared_ptr<Sink> capture, MakeCore make_core,
                       std::shared_ptr<const Config> config)
        : capture_(std::move(capture)), core_(make_core(*capture_)), config_(std::move(config)),
          capture_config_(std::make_shared<const Config>())
    {}

    // The period of a demo capture of the record.
    virtual double demo_period(const Config& config) const
    {
        return 1.0 / config.sample_clock.get_frequency();
    }

private:
    void replace(std::shared_ptr<const Config>& slot, const Config& config)
    {
        auto copy = std::make_shared<const Config>(config);
        std::lock_guard<std::mutex> lock(config_mutex_);
        slot = std::move(copy);
    }

    std::shared_ptr<Sink> capture_;
    std::shared_ptr<Core> core_;
    mutable std::mutex config_mutex_;
    std::shared_ptr<const Config> config_;
    std::shared_ptr<const Config> capture_config_;
};

} // namespace workspace_family
