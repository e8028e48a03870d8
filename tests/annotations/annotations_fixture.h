/*
 * Builds the data that annotation tests work on, without a device or a window. Members are
 * declared in order of dependence: the semaphore before the transitions that take its address, and
 * both data managers before `notes`, which is constructed from them and destroyed first. Tests
 * usually call capture to give the channels an extent and then place markers in it.
 */
#pragma once

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>

// A workspace's data: four channels, virtual analog channels and annotations.
class AnnotationsFixture : public ::testing::Test
{
protected:
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{4, &data_ready};
    vac::manager analog_channels;
    annotations::manager notes{transitions, analog_channels};

    annotations::markers& markers() { return notes.get_markers(); }
    annotations::tb_manager& timeblocks() { return notes.get_timeblocks(); }
    trs::store& channel(std::uint64_t index) { return *transitions.get_channel_store(index).transitions; }

    // Every channel reaches `last_sample`; channel 0 carries the transitions.
    void capture(std::initializer_list<std::pair<std::uint64_t, int>> edges, std::int64_t last_sample)
    {
        for (const auto& [sample, level] : edges)
            channel(0).add(sample, level);
        for (std::uint64_t i = 0; i < transitions.channels_count(); ++i)
            channel(i).set_end(last_sample, 0);
    }

    // Adds an ordinary marker and moves it with snapping off and no bounds. Ordinary markers are
    // kept inside the data, so capture comes first; the result is the id, not the sample reached.
    qint64 marker_at(qint64 sample)
    {
        const qint64 id = markers().add_marker(annotations::marker_ordinary);
        markers().move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                              annotations::markers::no_bound, annotations::markers::no_bound);
        return id;
    }

    static bool wait_for(const std::function<bool()>& done, int limit_ms = test_wait::generous_ms)
    {
        return test_wait::until(done, limit_ms);
    }
};
