#pragma once

#include <memory>
#include <utility>

namespace hw {

// The workspace holds its family core, and the PE6 and RM5 configuration
// records, in shared pointers made together with their control blocks.
// Releasing the last owner disposes of the core: its destructor shuts its
// link down in the family's order (a d2xx::device, d3xx::device or
// libusb::handle member closes itself without throwing), then the members go
// in reverse order and its core_thread members join their threads. A core is
// released only after the workspace has closed it.
template <class Core, class... Args>
std::shared_ptr<Core> make_core(Args&&... args)
{
    return std::make_shared<Core>(std::forward<Args>(args)...);
}

} // namespace hw
