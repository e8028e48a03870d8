#pragma once

#include "features/scripting/descriptor.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace script {

// The list of the scripts in the user script library folder, rescanned by a
// thread of its own every 20 s. Callers take fresh copies of it.
class library
{
public:
    // The one list of the process.
    static library& instance();

    library();
    ~library();
    library(const library&) = delete;
    library& operator=(const library&) = delete;

    // Starts the rescan thread. It is stopped at the latest when the
    // application object goes, so no scan runs while Qt shuts down.
    void start();
    void stop();

    void rescan();
    // Descriptors of the last scan's files, each read afresh.
    std::vector<script::descriptor> get_scripts(bool rescan_first);

    static constexpr std::uint32_t rescan_period_ms = 20000;

private:
    void run();

    std::vector<script::descriptor> scripts;
    std::atomic<bool> stop_requested{false};
    std::mutex list_mutex;
    vel::semaphore wake{1, 0};
    std::mutex thread_mutex;
    std::thread thread;
};

} // namespace script
