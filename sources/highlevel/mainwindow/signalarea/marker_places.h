#pragma once

// The markers of a workspace ordered by sample, taken again only when the
// list changed: a paint finds the markers on screen, and the nearest other
// marker of each, without walking the others. Their names are left in the
// list (a file may make them long): a paint reads what its labels show.

#include "features/annotations/marker.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace annotations {
class markers;
}

class MarkerPlaces
{
public:
    struct place
    {
        // Without its name.
        annotations::marker record;
        // Position in the marker list.
        std::uint32_t index = 0;
    };

    // Takes the list again when it changed since the last call.
    void update(const annotations::markers& list);
    // Forgets the list (another workspace is shown).
    void clear();
    // By sample; markers of one sample in list order.
    const std::vector<place>& by_sample() const { return places_; }
    // Positions in by_sample() of the trigger markers.
    const std::vector<std::size_t>& triggers() const { return triggers_; }
    // Characters with room of their own that a label takes of a name at
    // most: a name a person writes whole; of a longer one, as many as its
    // circle could ever need and more, then an ellipsis.
    static constexpr int label_characters = 64;
    // What a marker's circle shows: "T" for the trigger marker, "L" for the
    // log marker, else its name without any "M", of which only what shows
    // is read (Vel_widgets::shownName, label_characters). std::runtime_error
    // when the marker is not in the list any more.
    static QString label(const annotations::markers& list, const annotations::marker& record);
    // How many times the list was taken.
    std::uint64_t takes() const { return takes_; }

private:
    const annotations::markers* list_ = nullptr;
    std::uint64_t revision_ = 0;
    std::uint64_t takes_ = 0;
    std::vector<place> places_;
    std::vector<std::size_t> triggers_;
};
