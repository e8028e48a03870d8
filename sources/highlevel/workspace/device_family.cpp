/*
 * Maps a device type to the function that builds its family's part, through a fixed table. find()
 * reads a row and install() swaps one under the same mutex, so a lookup cannot meet a half-made
 * change.
 */
#include "highlevel/workspace/device_family.h"

#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/family_pa2.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm3.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/family_vt7g.h"

#include <mutex>

namespace workspace_family {
namespace {

struct family_row
{
    hw::device_t type;
    factory make;
};

std::mutex rows_mutex;

// One row per family, in the family order of the device part.
family_row family_rows[] = {
    {hw::device_t::kt, make_kt},  {hw::device_t::rm3x, make_rm3}, {hw::device_t::vt7g, make_vt7g},
    {hw::device_t::pa, make_pa2}, {hw::device_t::rm5x, make_rm5}, {hw::device_t::pe6, make_pe6},
};

} // namespace

factory find(hw::device_t type)
{
    std::lock_guard<std::mutex> lock(rows_mutex);
    for (const family_row& row : family_rows) {
        if (row.type == type) {
            return row.make;
        }
    }
    // A type without a row ends here, so callers have to test for null before calling the result.
    return nullptr;
}

factory install(hw::device_t type, factory replacement)
{
    std::lock_guard<std::mutex> lock(rows_mutex);
    for (family_row& row : family_rows) {
        if (row.type == type) {
            std::swap(row.make, replacement);
            return replacement;
        }
    }
    // No row is added for an unlisted type: the replacement is dropped and the table stays as it
    // was.
    return nullptr;
}

} // namespace workspace_family
