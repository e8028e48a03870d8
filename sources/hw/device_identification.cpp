/*
 * Works out what a device is from the first digits of its serial number. get_device_type gives the
 * family and get_model the exact model, each by testing prefixes in an order that matters. The
 * display look-ups go from serial to model and then to that model's row in one table, which
 * supplies the name, picture and product page.
 */
#include "hw/device_identification.h"

#include "hw/exception.h"

namespace hw {
namespace {

// substr shortens itself to the text available, so a serial shorter than the prefix compares
// unequal and does not throw.
bool begins_with(std::string_view serial, std::string_view prefix)
{
    return serial.substr(0, prefix.size()) == prefix;
}

// Product pages; the addresses are settings of this application.
constexpr const char* maker_home_page = "https://www.velomar.example/";
constexpr const char* kt_family_page = "https://www.velomar.example/products/kt";
constexpr const char* rm_page = "https://www.velomar.example/products/rm";
constexpr const char* vt7_family_page = "https://www.velomar.example/products/vt7";
constexpr const char* mirrow_manual_page = "https://www.velomar.example/manuals/mirrow";
constexpr const char* compatibility_page = "https://www.velomar.example/compatibility";
constexpr const char* trigger_accessory_page = "https://www.velomar.example/products/kelvrix";

// One model's display data. The picture base is a file name without folder, state suffix or
// extension, which get_device_picture adds.
struct model_row
{
    model_t model;
    const char* name;
    const char* picture_base;
    const char* product_url;
};

// The picture base need not match the name: the three VT7 models share one picture, and so do PA2
// and MIRROW.
constexpr model_row model_rows[] = {
    {model_t::kt1, "KT1", "KT1", kt_family_page},
    {model_t::kt2, "KT2", "KT2", kt_family_page},
    {model_t::kt3, "KT3", "KT3", kt_family_page},
    {model_t::kt4, "KT4", "KT4", kt_family_page},
    {model_t::pa2, "PA2", "rm", maker_home_page},
    {model_t::pe6, "PE6", "PE6", maker_home_page},
    {model_t::mirrow, "MIRROW", "rm", mirrow_manual_page},
    {model_t::rm3, "RM3", "RM3", rm_page},
    {model_t::rm5, "RM5", "RM5", rm_page},
    {model_t::rm3i, "RM3i", "RM3i", rm_page},
    {model_t::rm5i, "RM5i", "RM5i", rm_page},
    {model_t::vt7l, "VT7L", "VT7G", vt7_family_page},
    {model_t::vt7m, "VT7M", "VT7G", vt7_family_page},
    {model_t::vt7h, "VT7H", "VT7G", vt7_family_page},
};

// Searches by model, so the order of the rows is free. A model added to the rules of get_model
// needs a row here too, or its name look-up throws and its picture and page fall back.
const model_row& row_of(model_t model)
{
    for (const model_row& row : model_rows) {
        if (row.model == model) {
            return row;
        }
    }
    // Every model get_model can return has a row.
    throw exception(HW_invalid_serial_number);
}

} // namespace

device_t get_device_type(std::string_view serial)
{
    // The PE6 part number begins with the KT family code, so it goes first.
    if (begins_with(serial, part_number::pe6)) {
        return device_t::pe6;
    }
    // The family code has four digits, so this accepts more than get_model does: 6403999 is of the
    // KT family here, yet no model rule matches it.
    if (begins_with(serial, part_number::kt_family)) {
        return device_t::kt;
    }
    // Six digits cover both RM3 (6404610) and RM3i (6404611).
    if (begins_with(serial, part_number::rm3_prefix)) {
        return device_t::rm3x;
    }
    if (begins_with(serial, part_number::vt7_family)) {
        return device_t::vt7g;
    }
    if (begins_with(serial, part_number::pa2)) {
        return device_t::pa;
    }
    if (begins_with(serial, part_number::rm5_prefix)) {
        return device_t::rm5x;
    }
    // Serials beginning with 6402 also end here: device_t has no value for them, although
    // get_model returns mirrow.
    throw exception(HW_invalid_serial_number);
}

model_t get_model(std::string_view serial)
{
    struct rule
    {
        std::string_view prefix;
        model_t model;
    };
    // The Mirrow family code is shorter than the part numbers: it comes last.
    static constexpr rule rules[] = {
        {part_number::pa2, model_t::pa2},   {part_number::pe6, model_t::pe6},
        {part_number::kt1, model_t::kt1},   {part_number::kt2, model_t::kt2},
        {part_number::kt3, model_t::kt3},   {part_number::kt4, model_t::kt4},
        {part_number::rm3, model_t::rm3},   {part_number::rm5, model_t::rm5},
        {part_number::rm3i, model_t::rm3i}, {part_number::rm5i, model_t::rm5i},
        {part_number::vt7l, model_t::vt7l}, {part_number::vt7m, model_t::vt7m},
        {part_number::vt7h, model_t::vt7h}, {part_number::mirrow_family, model_t::mirrow},
    };
    // The first match wins. For 6404611-DEMO the rm3 rule (6404610) fails on the seventh digit and
    // the rm3i rule matches; the text after the prefix is not looked at.
    for (const rule& r : rules) {
        if (begins_with(serial, r.prefix)) {
            return r.model;
        }
    }
    throw exception(HW_invalid_serial_number);
}

std::string get_model_name(std::string_view serial)
{
    return row_of(get_model(serial)).name;
}

std::string get_device_picture(std::string_view serial, bool online)
{
    std::string path;
    try {
        // When the look-up throws, the assignment has not happened and path is still empty, so the
        // result is .png or _off.png.
        path = std::string(":/lowlevel/device_pics/") + row_of(get_model(serial)).picture_base;
    } catch (const exception&) {
        // No model: a path that names no resource, so no picture shows.
    }
    // Offline example: 6405732 is vt7m, whose picture base is VT7G, giving
    // :/lowlevel/device_pics/VT7G_off.png.
    if (!online) {
        path += "_off";
    }
    return path + ".png";
}

std::string get_product_url(std::string_view serial)
{
    try {
        // Some known models, such as PE6, have the home page in their row, so getting that address
        // does not mean the serial was unknown.
        return row_of(get_model(serial)).product_url;
    } catch (const exception&) {
        return maker_home_page;
    }
}

const char* get_compatibility_url() noexcept
{
    return compatibility_page;
}

const char* get_trigger_accessory_url() noexcept
{
    return trigger_accessory_page;
}

} // namespace hw
