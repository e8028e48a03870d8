#include "highlevel/workspace/script_manager.h"

Script_manager::Script_manager(Workspace& workspace, trs::manager& transitions, vel::semaphore& new_data,
                               const stores& storages, const std::array<vnt_core*, 2>& triggers,
                               TriggerSet& trigger_set_a, TriggerSet& trigger_set_b,
                               const QString& model_name, const console_fn& console)
    : workspace_(workspace), transitions_(transitions), new_data_(new_data), storages_(storages),
      triggers_(triggers), trigger_set_a_(trigger_set_a), trigger_set_b_(trigger_set_b),
      model_name_(model_name), console_(console)
{}

void Script_manager::set_channel_colors(const std::vector<QColor>& colors)
{
    std::lock_guard<std::mutex> lock(mutex_);
    channel_colors_ = colors;
}

std::vector<QColor> Script_manager::get_channel_colors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_colors_;
}
