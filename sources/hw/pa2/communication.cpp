/*
 * Adapts the shared vel_com link to the PA2 by filling one rules record, which the constructor
 * hands to the base class. The record holds two behaviour switches, two pause settings and a
 * report callback that turns a link fault into one printed line. The side that met the fault picks
 * the wording, except for a full queue and a lost write, which read the same from both.
 */
#include "hw/pa2/communication.h"

namespace pa2 {

namespace {

hw::velcom_link_rules pa2_link_rules(print_fn print)
{
    hw::velcom_link_rules rules;
    rules.ping_answer_is_prefix = true;
    rules.alive_survives_close = true;
    // Both pauses are given as pointers to timing profile members, so no length is fixed here.
    rules.idle_pause_ms = &hw::timing_profile::pa2_link_idle_ms;
    rules.closing_pause_ms = &hw::timing_profile::pa2_link_closing_pause_ms;
    rules.report = [print = std::move(print)](hw::link_side side, hw::link_fault fault, int code,
                                              const std::string& text) {
        const bool receiving = side == hw::link_side::receive;
        std::string line;
        switch (fault) {
        case hw::link_fault::queue_full:
            line = "NR1\n";
            break;
        case hw::link_fault::write_lost:
            line = formatted("LibUSB ERR - %d\n", code);
            break;
        case hw::link_fault::usb:
            line = receiving ? formatted("Error: libusb rx error #%d - %s\n", code, text.c_str())
                             : formatted("Libusb TX exception: %d\n", code);
            break;
        case hw::link_fault::frame:
            line = receiving ? formatted("Error: VELCOM error #%d\n", code)
                             : formatted("VELCOM error! %d \n", code);
            break;
        case hw::link_fault::hardware:
            line = receiving ? formatted("Error: hardware exception #%d\n", code)
                             : formatted("HW exception %d \n", code);
            break;
        case hw::link_fault::other:
            line = receiving ? formatted("Error: standard exception - %s\n", text.c_str())
                             : formatted("STD exception %s \n", text.c_str());
            break;
        }
        // Calling an empty print_fn would throw std::bad_function_call, so without one the line is
        // dropped.
        if (print) {
            print(line);
        }
    };
    return rules;
}

} // namespace

communication::communication(libusb::interface_bulk& control, print_fn print)
    : hw::velcom_link(control, pa2_link_rules(std::move(print)))
{}

} // namespace pa2
