#pragma once

// The markers of a workspace ordered by sample, taken again only when the
// list changed: a paint finds the markers on screen, and the nearest other
// marker of each, without walking the others. Their names are left in the
// list (a file may make them long): a paint reads the few it shows.

#include "features/annotations/marker.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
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
    // The list's names revision when it was last taken: a marker's id names
    // the same name while it stays.
    std::uint64_t names_revision() const { return names_revision_; }
    // What a marker's circle shows: "T" for the trigger marker, "L" for the
    // log marker, else its name without any "M".
    static QString label(std::uint32_t type, const std::string& name);
    // How many times the list was taken.
    std::uint64_t takes() const { return takes_; }

private:
    const annotations::markers* list_ = nullptr;
    std::uint64_t revision_ = 0;
    std::uint64_t names_revision_ = 0;
    std::uint64_t takes_ = 0;
    std::vector<place> places_;
    std::vector<std::size_t> triggers_;
};
