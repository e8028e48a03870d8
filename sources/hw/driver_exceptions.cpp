/*
 * Supplies the fixed what() text of each driver exception type; the texts are string literals, so
 * the pointers stay valid after the exception is gone.
 */
#include "hw/driver_exceptions.h"

const char* d2xx::exception::what() const noexcept
{
    return "FTDI Error";
}

const char* d3xx::exception::what() const noexcept
{
    return "FTDI-D3XX Error";
}

const char* libusb::exception::what() const noexcept
{
    return "LIBUSB Error";
}

const char* vel_com::except::what() const noexcept
{
    return "VELCOM Error";
}
