#pragma once

#include "features/views_storage/base_data_item.h"
#include "features/views_storage/data_record.h"

// Which items a model shows. Filters are values: a change builds a new filter
// and installs it, an installed filter is never modified. Always owned by a
// std::shared_ptr created for the concrete class, hence the protected,
// non-virtual destructor.
class BaseFilter
{
public:
    // False for a null item.
    bool accept(const BaseDataItem* item) const { return item && acceptRecord(item->record()); }
    // The models filter their records with this one.
    virtual bool acceptRecord(const DataRecord& record) const = 0;
    // Same class and same settings.
    virtual bool isEqual(const BaseFilter* other) const = 0;

protected:
    BaseFilter() = default;
    BaseFilter(const BaseFilter&) = default;
    BaseFilter& operator=(const BaseFilter&) = default;
    ~BaseFilter() = default;
};
