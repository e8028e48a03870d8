#pragma once

// The decoders, signal builders and pattern-generator builders of one
// workspace. Here only what the workspace's construction wires: the stores
// the runners will write to and the channel colours given to each decoder.

#include "global/workspace_settings/trigger_set.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

class HexDatastorage;
class PacketStorage;
class RawDatastorage;
class Workspace;
class vnt_core;

namespace decitems {
class global_store;
}
namespace trs {
class manager;
}
namespace vac {
class manager;
}
namespace vel {
class semaphore;
}

class Script_manager
{
public:
    using console_fn = std::function<void(QString, QString, qint64, QtMsgType)>;

    struct stores
    {
        HexDatastorage& hex;
        PacketStorage& packet;
        RawDatastorage& raw;
        decitems::global_store& decoder_items;
        vac::manager& analog_channels;
    };

    // Every reference belongs to the device part and outlives the manager.
    Script_manager(Workspace& workspace, trs::manager& transitions, vel::semaphore& new_data,
                   const stores& storages, const std::array<vnt_core*, 2>& triggers,
                   TriggerSet& trigger_set_a, TriggerSet& trigger_set_b, const QString& model_name,
                   const console_fn& console);
    Script_manager(const Script_manager&) = delete;
    Script_manager& operator=(const Script_manager&) = delete;

    void set_channel_colors(const std::vector<QColor>& colors);
    std::vector<QColor> get_channel_colors() const;
    QString get_model_name() const { return model_name_; }

private:
    Workspace& workspace_;
    trs::manager& transitions_;
    vel::semaphore& new_data_;
    stores storages_;
    std::array<vnt_core*, 2> triggers_;
    TriggerSet& trigger_set_a_;
    TriggerSet& trigger_set_b_;
    const QString model_name_;
    const console_fn& console_;
    mutable std::mutex mutex_;
    std::vector<QColor> channel_colors_;
};
