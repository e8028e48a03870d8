#include "highlevel/workspace/workspace_colors.h"

#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

Workspace_colors::Workspace_colors(Workspace* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace)
{}

std::vector<QColor> Workspace_colors::get_all_channel_colors() const
{
    Workspace_device* device = workspace_->get_device();
    std::vector<QColor> colors(static_cast<std::size_t>(device->get_channels_count()),
                               QColor(Qt::transparent));
    if (AppSettings* settings = AppSettings::global()) {
        const int set = settings->getZelvaroSet().enable_printer_friendly_colors ? 1 : 0;
        const int type = static_cast<int>(device->get_type());
        for (std::size_t i = 0; i < colors.size(); ++i) {
            colors[i] = settings->getColor(i, type, set);
        }
    }
    return colors;
}
