/*
 * Keeps one process-wide map from channel to the run writing it, guarded by a single mutex. An
 * entry appears at a run's first take and stays until give_back removes that run's entries.
 */
#include "features/scripting/builder/channel_writers.h"

#include <mutex>
#include <unordered_map>

namespace script::channel_writers {

namespace {

struct writer
{
    std::uint64_t run;
    QString name;
};

struct table
{
    std::mutex mutex;
    std::unordered_map<std::uint64_t, writer> writers;
};

table& writers_table()
{
    static table shared;
    return shared;
}

} // namespace

bool take(std::uint64_t channel, std::uint64_t run, const QString& run_name, QString& holder)
{
    table& t = writers_table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // try_emplace leaves an existing entry as it is, so a refused run cannot displace the holder.
    const auto [at, taken] = t.writers.try_emplace(channel, writer{run, run_name});
    if (taken || at->second.run == run)
        return true;
    holder = at->second.name;
    return false;
}

bool run_if_unwritten(std::uint64_t channel, const std::function<void()>& action)
{
    table& t = writers_table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.writers.count(channel) != 0)
        return false;
    // Runs under the table's lock, which is not recursive: an action that calls back into these
    // functions would deadlock.
    action();
    return true;
}

void give_back(std::uint64_t run)
{
    table& t = writers_table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.writers.begin(); it != t.writers.end();) {
        if (it->second.run == run)
            it = t.writers.erase(it);
        else
            ++it;
    }
}

} // namespace script::channel_writers
