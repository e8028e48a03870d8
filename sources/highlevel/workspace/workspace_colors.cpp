/*
 * Answers colour queries, mostly by a palette lookup keyed by an index, the device type and the
 * colour set. A plain channel uses its own number as the index, a paired one an entry from 0 to 3,
 * and an element is resolved through its id. The list getters repeat the single lookups, one entry
 * per channel. The device and UI parts are fetched from the workspace on each call, so they must
 * exist by the time a lookup reaches them.
 */
#include "highlevel/workspace/workspace_colors.h"

#include "global/app_settings.h"
#include "highlevel/workspace/element.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

// Only stores the pointer, so the workspace's other parts need not exist yet.
Workspace_colors::Workspace_colors(Workspace* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace)
{}

int Workspace_colors::device_type() const
{
    return static_cast<int>(workspace_->get_device()->get_type());
}

int Workspace_colors::get_color_set() const
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr && settings->getZelvaroSet().enable_printer_friendly_colors ? 1 : 0;
}

QColor Workspace_colors::palette_color(quint64 index) const
{
    const AppSettings* settings = AppSettings::global();
    // Tested before device_type(), so without settings the device part is not touched.
    if (settings == nullptr) {
        return QColor(Qt::transparent);
    }
    return settings->getColor(index, device_type(), get_color_set());
}

QColor Workspace_colors::get_channel_color(trs::ich channel) const
{
    return palette_color(channel);
}

QColor Workspace_colors::get_element_color(const Element& element) const
{
    const quint64 id = element.get_id();
    // Must come first: the id is used below as a palette index or a manager key, and no_id is
    // neither.
    if (id == Element::no_id) {
        return QColor(Qt::black);
    }
    if (element.is_channel()) {
        return get_channel_color(id);
    }
    if (element.is_vac()) {
        // One lookup under the manager's lock: gray for a channel that is gone.
        return workspace_->get_device()->get_vac_manager().get_color(static_cast<vac::unique_id>(id));
    }
    return QColor(Qt::black);
}

QColor Workspace_colors::get_pair_color_first(trs::ich channel) const
{
    if (!workspace_->get_ui()->is_paired_channel(channel)) {
        return get_channel_color(channel);
    }
    // Both channels of a pair get the same answer: 0 and 1 give entry 0, 2 and 3 give entry 2.
    // With the second getter, channel 3 yields entries 2 and 3.
    return palette_color(channel < 2 ? 0 : 2);
}

QColor Workspace_colors::get_pair_color_second(trs::ich channel) const
{
    if (!workspace_->get_ui()->is_paired_channel(channel)) {
        return get_channel_color(channel);
    }
    return palette_color(channel < 2 ? 1 : 3);
}

Workspace_colors::pair_colors Workspace_colors::get_pair_colors(trs::ich channel) const
{
    return {get_pair_color_first(channel), get_pair_color_second(channel)};
}

std::vector<QColor> Workspace_colors::get_all_channel_colors() const
{
    // The device part refuses a serial number without channels, so the count is positive and the
    // cast cannot wrap.
    const auto count = static_cast<std::size_t>(workspace_->get_device()->get_channels_count());
    std::vector<QColor> colors;
    colors.reserve(count);
    for (std::size_t channel = 0; channel < count; ++channel) {
        colors.push_back(get_channel_color(channel));
    }
    return colors;
}

// Colours follow the order of the UI part's list: if it holds channels 1 and 3, position 0 is
// channel 1's colour.
QList<QColor> Workspace_colors::get_channel_colors(int filter) const
{
    QList<QColor> colors;
    for (const trs::ich channel : workspace_->get_ui()->get_channels(filter)) {
        colors.append(get_channel_color(channel));
    }
    return colors;
}

QList<Workspace_colors::pair_colors> Workspace_colors::get_pair_colors_list(int filter) const
{
    QList<pair_colors> colors;
    for (const trs::ich channel : workspace_->get_ui()->get_channels(filter)) {
        colors.append(get_pair_colors(channel));
    }
    return colors;
}

QColor Workspace_colors::get_theme_color_a() const
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr ? settings->getBackgroundColor(device_type(), get_color_set())
                               : QColor(Qt::transparent);
}

QColor Workspace_colors::get_theme_color_b() const
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr ? settings->getForegroundColor(device_type(), get_color_set())
                               : QColor(Qt::transparent);
}

QColor Workspace_colors::get_theme_color_c() const
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr ? settings->getLineColor(device_type(), get_color_set())
                               : QColor(Qt::transparent);
}

// Falls back to a width of 1 without settings, where the theme colours fall back to transparent.
int Workspace_colors::get_theme_value() const
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr ? settings->getPenWidth(device_type(), get_color_set()) : 1;
}
