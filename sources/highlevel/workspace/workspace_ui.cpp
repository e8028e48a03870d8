#include "highlevel/workspace/workspace_ui.h"

#include "global/app_settings.h"

Workspace_UI::Workspace_UI(Workspace* workspace, QObject* parent) : QObject(parent), workspace_(workspace)
{
    if (AppSettings* settings = AppSettings::global()) {
        waveforms_ = settings->getWaveformsSet();
    }
}

WaveformsSet Workspace_UI::get_waveforms_set() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waveforms_;
}

void Workspace_UI::set_waveforms_set(const WaveformsSet& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waveforms_ = settings;
}

QList<qint64> Workspace_UI::get_vac_ids() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vac_ids_;
}

void Workspace_UI::onVacAdded(qint64 id, QString)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!vac_ids_.contains(id)) {
        vac_ids_.append(id);
    }
}

void Workspace_UI::onVacRemoved(qint64 id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    vac_ids_.removeAll(id);
}
