/*
 * Checks hw::status, which holds a state number with a text, notifies a semaphore and calls an
 * observer when either of them changes. Setting a state without a text selects a default text, and
 * setting the same pair again must have no effect. The fixture owns the semaphore, so a test can
 * count the notifications after each set.
 */
#include "hw/status.h"

#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class StatusTest : public ::testing::Test
{
protected:
    // Drains the event and tells whether it had been notified.
    bool notified() { return event.wait(vel::timeout{0, false}); }

    // Must stay declared before status: members are built in the order of declaration, and status
    // is constructed with this event.
    vel::semaphore event{100, 0};
    hw::status status{event};
};

TEST_F(StatusTest, StartsIdleWithEmptyText)
{
    EXPECT_EQ(status.get().state, 1);
    EXPECT_EQ(status.get().text, "");
}

// State 1 is left out because its default text is empty, which other tests cover. 11 and 255 lie
// past the named states and must give "?" without failing.
TEST_F(StatusTest, DefaultTexts)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Unknown error"},
        {2, "Preparing"},
        {3, "Aborting"},
        {4, "Waiting trigger"},
        {5, "Trigg'd, collecting samples"},
        {6, "Downloading"},
        {7, "Uploading"},
        {8, "Streaming"},
        {9, "Generating"},
        {10, "Updating firmware"},
        {11, "?"},
        {255, "?"},
    };
    for (const auto& [state, text] : rows) {
        status.set(static_cast<std::uint8_t>(state));
        EXPECT_EQ(status.get().state, state);
        EXPECT_EQ(status.get().text, text);
    }
}

TEST_F(StatusTest, NotifiesOnlyRealChanges)
{
    status.set(hw::state_t::preparing);
    EXPECT_EQ(status.get().text, "Preparing");
    EXPECT_TRUE(notified());
    status.set(hw::state_t::preparing);
    // Passing the default text explicitly equals leaving it out, so this is the same pair as
    // before and no notification follows.
    status.set(hw::state_t::preparing, "Preparing");
    EXPECT_FALSE(notified());

    // Same state, another text: a change.
    status.set(5, "first");
    status.set(5, "second");
    // Each change adds one to the count; two changes in a row are not merged into a single
    // notification.
    EXPECT_EQ(event.count(), 2);
    // Clears the two pending notifications, so the next check sees the change to idle alone.
    event.set_count(0);

    // Back to idle with the empty default text.
    status.set(hw::state_t::idle);
    EXPECT_TRUE(notified());
    EXPECT_EQ(status.get().text, "");
    // The plain number 1 is the idle state, and the empty text is its default, so the pair is
    // unchanged.
    status.set(1, "");
    EXPECT_FALSE(notified());
}

TEST_F(StatusTest, CallersTextReplacesTheDefault)
{
    status.set(hw::state_t::waiting_trigger, "Waiting for device startup");
    EXPECT_EQ(status.get().state, 4);
    EXPECT_EQ(status.get().text, "Waiting for device startup");
}

TEST_F(StatusTest, ObserverSeesEveryChangeInOrder)
{
    std::vector<std::pair<int, std::string>> seen;
    // The observer stores copies, since the text arrives by reference.
    status.set_observer([&](std::uint8_t state, const std::string& text) { seen.emplace_back(state, text); });
    status.set(hw::state_t::preparing, "memory overflow");
    status.set(hw::state_t::preparing, "memory overflow"); // no change
    status.set(hw::state_t::idle);
    // Three calls give two entries: the repeated pair is skipped, and idle arrives with its empty
    // default instead of the previous text.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{2, "memory overflow"}, {1, ""}}));
}

// The observer runs outside the status lock: it may read the status it was
// told of (under the lock this call never returned).
TEST_F(StatusTest, ObserverReadsTheStatusItIsToldOf)
{
    std::vector<int> read;
    status.set_observer([&](std::uint8_t, const std::string&) { read.push_back(status.get().state); });
    status.set(hw::state_t::waiting_trigger);
    status.set(hw::state_t::idle);
    // Each nested read already returns the new state, so the values are stored before the observer
    // is called.
    EXPECT_EQ(read, (std::vector<int>{4, 1}));
}

} // namespace
