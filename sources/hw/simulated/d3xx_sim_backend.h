#pragma once

#include "hw/d3xx/d3xx_library.h"
#include "hw/simulated/call_gate.h"
#include "hw/simulated/d3xx_sim_device.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sim {

// The two variants of the D3XX library over a table of simulated devices.
// Each variant lists the devices it sees; a library file can be made
// unloadable and a function missing from it.
class d3xx_backend : public d3xx::library_loader, public std::enable_shared_from_this<d3xx_backend>
{
public:
    d3xx_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan);

    void plug(std::shared_ptr<d3xx_device> device);
    void unplug(const std::string& serial);
    std::shared_ptr<d3xx_device> find(const std::string& serial) const;
    std::size_t open_handle_count() const;

    void set_loadable(d3xx::variant which, bool loadable);
    // A package without that variant (as the maker's Linux package has no WU).
    void set_offered(d3xx::variant which, bool offered);
    void set_missing_function(d3xx::variant which, const std::string& name);
    // Library files loaded so far.
    std::size_t load_count() const;

    std::shared_ptr<d3xx::api> load(d3xx::variant which) override;
    bool offers(d3xx::variant which) const override;
    bool simulated() const override { return true; }

    // For the variant tables.
    struct open_pipe_state
    {
        std::shared_ptr<d3xx_device> device;
        std::atomic<std::uint32_t> in_pipe_timeout_ms{5000};
    };
    std::vector<std::shared_ptr<d3xx_device>> visible_to(d3xx::variant which) const;
    d3xx::status_t create(d3xx::variant which, std::uint32_t index, d3xx::handle_t& handle);
    d3xx::status_t close(d3xx::handle_t handle);
    // Null with status set when the handle is unknown or its device gone.
    std::shared_ptr<open_pipe_state> state_of(d3xx::handle_t handle, d3xx::status_t& status);
    void snapshot(d3xx::variant which);
    std::vector<std::shared_ptr<d3xx_device>> last_snapshot(d3xx::variant which) const;
    std::shared_ptr<call_log> log() const { return log_; }
    std::shared_ptr<fault_plan> plan() const { return plan_; }

private:
    std::shared_ptr<call_log> log_;
    std::shared_ptr<fault_plan> plan_;
    call_gate gate_;

    // Adds the variant to a set of what is lacking, or takes it out.
    void set_lacking(std::set<d3xx::variant>& lacking, d3xx::variant which, bool has);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<d3xx_device>> plugged_;
    std::map<d3xx::variant, std::vector<std::shared_ptr<d3xx_device>>> snapshots_;
    std::map<std::uintptr_t, std::shared_ptr<open_pipe_state>> handles_;
    std::uintptr_t next_handle_ = 1;
    std::set<d3xx::variant> unloadable_;
    std::set<d3xx::variant> unoffered_;
    std::map<d3xx::variant, std::string> missing_function_;
    std::size_t loads_ = 0;
};

} // namespace sim
