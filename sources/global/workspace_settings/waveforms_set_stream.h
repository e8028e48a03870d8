#pragma once

#include "global/app_settings_records.h"

#include <QDataStream>

// The workspace's own waveform view settings inside workspace files. The
// reader takes versions 1 and 0 (without the third view value); another
// version throws std::runtime_error.
QDataStream& operator<<(QDataStream& out, const WaveformsSet& set);
QDataStream& operator>>(QDataStream& in, WaveformsSet& set);
