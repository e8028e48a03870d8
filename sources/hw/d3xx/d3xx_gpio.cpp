/*
 * Drives one GPIO pin through the D3XX library, placing the pin's bit at its index in each mask.
 * The enable and direction masks live in the device and are shared by its pins, so each change
 * starts from the stored masks and keeps the other pin's bits.
 */
#include "hw/d3xx/d3xx_gpio.h"

#include "hw/d3xx/d3xx_device.h"
#include "hw/d3xx/d3xx_library.h"
#include "vel_cpp/utils/vel_assert.h"

d3xx_gpio::d3xx_gpio(d3xx::device& device, std::uint8_t gpio_index) : device_(&device), index_(gpio_index)
{
    VEL_ASSERT(gpio_index < 2);
}

d3xx::status_t d3xx_gpio::write(bool level)
{
    // For index 1 and a high level, mask and data are both 2; the mask limits the write to this
    // pin.
    return d3xx::table_for(d3xx::variant::plain)
        ->write_gpio(device_->handle(), bit(), static_cast<std::uint32_t>(level) << index_);
}

bool d3xx_gpio::read()
{
    std::uint32_t value = 0;
    if (d3xx::table_for(d3xx::variant::plain)->read_gpio(device_->handle(), value) != d3xx::status::ok) {
        return false;
    }
    return ((value >> index_) & 1u) != 0;
}

d3xx::status_t d3xx_gpio::set_input(std::uint32_t pull)
{
    const auto library = d3xx::table_for(d3xx::variant::plain);
    const d3xx::handle_t h = device_->handle();
    // Each pin has two pull bits: for index 1 a pull of 2 is shifted to 8.
    d3xx::status_t result = library->set_gpio_pull(h, bit(), pull << (2 * index_));
    if (result != d3xx::status::ok) {
        return result;
    }
    const std::uint32_t enable = device_->gpio_enable_mask_ | bit();
    // A cleared direction bit makes the pin an input, a set one an output.
    const std::uint32_t direction = device_->gpio_direction_mask_ & ~bit();
    result = library->enable_gpio(h, enable, direction);
    if (result == d3xx::status::ok) {
        device_->gpio_enable_mask_ = enable;
        device_->gpio_direction_mask_ = direction;
    }
    return result;
}

d3xx::status_t d3xx_gpio::set_output(bool level)
{
    const auto library = d3xx::table_for(d3xx::variant::plain);
    const d3xx::handle_t h = device_->handle();
    // The level is written before the direction changes, so the pin does not start driving with an
    // older level.
    d3xx::status_t result = library->write_gpio(h, bit(), static_cast<std::uint32_t>(level) << index_);
    if (result != d3xx::status::ok) {
        return result;
    }
    const std::uint32_t enable = device_->gpio_enable_mask_ | bit();
    const std::uint32_t direction = device_->gpio_direction_mask_ | bit();
    result = library->enable_gpio(h, enable, direction);
    if (result == d3xx::status::ok) {
        device_->gpio_enable_mask_ = enable;
        device_->gpio_direction_mask_ = direction;
    }
    return result;
}
