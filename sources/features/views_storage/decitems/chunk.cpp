#include "features/views_storage/decitems/chunk.h"

#include <algorithm>

namespace decitems {

chunk::chunk()
{
    items_.reserve(chunk_size);
}

void chunk::append(item&& new_item)
{
    max_end_ = std::max(max_end_, new_item.end);
    max_width_ = std::max(max_width_, new_item.end - new_item.start);
    items_.push_back(std::move(new_item));
}

} // namespace decitems
