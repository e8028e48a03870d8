#pragma once

#include "vel_cpp/velcom/velcom_packetizer.h"

#include <cstdint>

// The four framings the velcom target and its seeds share: one- or two-byte
// length field, with or without a byte transform.
inline vel_com::config fuzz_velcom_framing(std::uint8_t choice)
{
    vel_com::config cfg{{0x55, 0xAA}, (choice & 1) ? 1u : 2u, {}};
    if (choice & 2) {
        cfg.transform = [](const vel_com::bytes& in) {
            vel_com::bytes out(in);
            for (std::uint8_t& b : out)
                b ^= 0x5A;
            return out;
        };
    }
    return cfg;
}
