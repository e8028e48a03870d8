/*
 * Holds a copy of the marker list sorted by sample and turns a marker into the text of its circle.
 * update() rebuilds both vectors when the list's address or revision differs from its last take,
 * and clear() makes that comparison fail. label() uses none of this state.
 */
#include "highlevel/mainwindow/signalarea/marker_places.h"

#include "features/annotations/markers.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <algorithm>
#include <utility>

void MarkerPlaces::update(const annotations::markers& list)
{
    // Read before the list: a change made while it is copied is taken by the
    // next call.
    const std::uint64_t revision = list.revision();
    if (list_ == &list && revision == revision_) {
        return;
    }
    std::vector<annotations::marker> records = list.get_positions();
    // Ordered by sample, then by list position: small keys sorted, the
    // records moved once.
    std::vector<std::pair<qint64, std::uint32_t>> order;
    order.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        order.emplace_back(records[i].sample, static_cast<std::uint32_t>(i));
    }
    // Samples 50, 20, 50 give the keys (20,1), (50,0), (50,2), so the records come out from list
    // positions 1, 0, 2. Each index occurs once, so no record is moved from twice.
    std::sort(order.begin(), order.end());
    places_.clear();
    places_.reserve(records.size());
    for (const auto& [sample, index] : order) {
        places_.push_back({std::move(records[index]), index});
    }
    triggers_.clear();
    // Walked in sample order, so the trigger positions are ascending too.
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (places_[i].record.type == annotations::marker_trigger) {
            triggers_.push_back(i);
        }
    }
    list_ = &list;
    revision_ = revision;
    ++takes_;
}

QString MarkerPlaces::label(const annotations::markers& list, const annotations::marker& record)
{
    if (record.type == annotations::marker_trigger) {
        return QStringLiteral("T");
    }
    if (record.type == annotations::marker_log_view) {
        return QStringLiteral("L");
    }
    return list.read_name(record.id, [](const std::string& name) {
        return Vel_widgets::shownName(name, label_characters).remove(QLatin1Char('M'));
    });
}

void MarkerPlaces::clear()
{
    // update() compares this with the address of a real list, so the next call takes the list
    // again even at an unchanged revision.
    list_ = nullptr;
    places_.clear();
    triggers_.clear();
}
