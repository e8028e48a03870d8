/*
 * Sends a trigger program as one command per 64-bit word, each carrying its group, engine and byte
 * address. Each word waits for its reply through exchange before the next goes out.
 */
#include "hw/vt7g/trigger_loader.h"

#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "hw/exception.h"
#include "hw/vt7g/reply_exchange.h"
#include "vel_cpp/utils/serdes.h"
#include "vel_cpp/utils/vel_assert.h"

namespace vt7g {

trigger_loader::trigger_loader(communication& link) : link_(link)
{
    link_.add_handler(command::trigger_word, reply_releaser(reply_));
}

trigger_loader::~trigger_loader()
{
    // The handler refers to reply_, so it goes before that member is destroyed.
    link_.remove_handler(command::trigger_word);
}

void trigger_loader::load(std::uint8_t engine_index, std::uint8_t group_index,
                          const std::vector<std::uint64_t>& program)
{
    VEL_ASSERT(engine_index < capabilities::trig_engine_count);
    if (program.size() > max_program_words) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    for (std::size_t i = 0; i < program.size(); ++i) {
        vel_com::bytes payload{group_index, engine_index};
        // Word 3 goes to address 24; word 8191, the last allowed, to 65528, which still fits 16
        // bits.
        serdes::serialize(payload, static_cast<std::uint16_t>(i * 8));
        serdes::serialize(payload, program[i]);
        exchange(link_, reply_, command::trigger_word, payload, reply_timeout_ms);
    }
}

} // namespace vt7g
