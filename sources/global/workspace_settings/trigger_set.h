#pragma once

#include "features/varnet/vnt_step.h"

#include <QDataStream>
#include <QString>
#include <QtGlobal>
#include <vector>

// The trigger settings of one device trigger slot as the user left them.
struct TriggerSet
{
    TriggerSet() { setDefaults(); }
    void setDefaults();

    quint8 mode;                    // a vnt::mode_t
    quint8 channel;                 // edge modes
    qint64 channel_value;           // logic change: channel mask; pulse modes: the channel
    vnt::step_t step;               // pulse modes: t_min and t_max bound the pulse
    std::vector<vnt::step_t> steps; // multi-step mode
    qint32 bus;
    QString bus_value;
    bool center_on_trigger;
    bool fit_from_trigger;
};

QDataStream& operator<<(QDataStream& out, const TriggerSet& set);
// Takes versions 3 and 2; any other version, or a step block that cannot be
// a step, throws std::runtime_error.
QDataStream& operator>>(QDataStream& in, TriggerSet& set);
