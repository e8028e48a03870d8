/*
 * Keeps one process-wide callback behind a mutex, to be replaced or run.
 */
#include "highlevel/workspace/demo_offer.h"

#include <mutex>

namespace demo_offer {
namespace {

std::mutex offer_mutex;
runner installed_offer;

} // namespace

void run(Workspace& workspace)
{
    runner offer;
    {
        std::lock_guard<std::mutex> lock(offer_mutex);
        offer = installed_offer;
    }
    // The copy is called with the lock released, so an offer may itself call install() without a
    // deadlock.
    if (offer) {
        offer(workspace);
    }
}

runner install(runner replacement)
{
    std::lock_guard<std::mutex> lock(offer_mutex);
    std::swap(installed_offer, replacement);
    return replacement;
}

} // namespace demo_offer
