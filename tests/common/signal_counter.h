#pragma once

#include <QObject>

#include <atomic>
#include <memory>

// Counts the emissions of a signal that may come from any thread. QSignalSpy
// appends from the emitting thread without a lock, so a test that reads its
// count on its own thread can see an entry not yet written and destroy it
// half-made. The count lives as long as the connection that bumps it, and
// the connection as long as the sender: a counter that goes while another
// thread is still inside an emission (the last count seen, its emit not yet
// returned) leaves that call alone instead of disconnecting under it.
class signal_counter
{
public:
    template <typename Sender, typename Signal>
    signal_counter(const Sender* sender, Signal signal) : count_(std::make_shared<std::atomic<int>>(0))
    {
        auto count = count_;
        QObject::connect(sender, signal, [count] { ++*count; });
    }

    signal_counter(const signal_counter&) = delete;
    signal_counter& operator=(const signal_counter&) = delete;

    int count() const { return count_->load(); }

private:
    std::shared_ptr<std::atomic<int>> count_;
};
