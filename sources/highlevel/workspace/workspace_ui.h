#pragma once

// The display part of a workspace. Here only what the workspace's
// construction and start use: the waveform settings and the virtual analog
// channels shown.

#include "global/app_settings_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <mutex>

class Workspace;

class Workspace_UI : public QObject
{
    Q_OBJECT

public:
    Workspace_UI(Workspace* workspace, QObject* parent);

    WaveformsSet get_waveforms_set() const;
    void set_waveforms_set(const WaveformsSet& settings);
    QList<qint64> get_vac_ids() const;

public slots:
    void onVacAdded(qint64 id, QString name);
    void onVacRemoved(qint64 id);

private:
    Workspace* workspace_;
    mutable std::mutex mutex_;
    WaveformsSet waveforms_;
    QList<qint64> vac_ids_;
};
