#pragma once

#include <QString>

#include <functional>

namespace trs {
class store;
}

namespace script {

// Which builder run writes which channel store, for the whole process: a
// channel has one writer at a time, or the transitions of two scripts would
// interleave. A run takes a channel at its first write and gives back all it
// took when it ends; builders share nothing else through which to agree.
namespace channel_writers {

// True when the channel was free (it is now the run's) or is the run's
// already; otherwise false, and holder names the run that writes it.
bool take(const trs::store* channel, const void* run, const QString& run_name, QString& holder);
// Runs the action when no run writes the channel, no run taking it
// meanwhile; false, without running it, when a run writes it.
bool run_if_unwritten(const trs::store* channel, const std::function<void()>& action);
// Gives back every channel the run holds.
void give_back(const void* run);

} // namespace channel_writers

} // namespace script
