#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace script {

// Which builder run writes which channel store, for the whole process: a
// channel has one writer at a time, or the transitions of two scripts would
// interleave. A run takes a channel at its first write and gives back all it
// took when it ends (and a builder, when it goes, whatever it still holds);
// builders share nothing else through which to agree. Channels are named by
// their store's identity and runs by their builder's script id, neither ever
// used again: a store or a builder made later inherits no hold.
namespace channel_writers {

// True when the channel was free (it is now the run's) or is the run's
// already; otherwise false, and holder names the run that writes it.
bool take(std::uint64_t channel, std::uint64_t run, const QString& run_name, QString& holder);
// Runs the action when no run writes the channel, no run taking it
// meanwhile; false, without running it, when a run writes it.
bool run_if_unwritten(std::uint64_t channel, const std::function<void()>& action);
// Gives back every channel the run holds.
void give_back(std::uint64_t run);

} // namespace channel_writers

} // namespace script
