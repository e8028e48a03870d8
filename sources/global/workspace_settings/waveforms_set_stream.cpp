/*
 * Writes and reads a WaveformsSet as a version byte followed by its fields in one fixed order, so
 * the two operators have to be changed together.
 */
#include "global/workspace_settings/waveforms_set_stream.h"

#include "global/workspace_settings/record_stream.h"

QDataStream& operator<<(QDataStream& out, const WaveformsSet& set)
{
    return out << qint8(1) << set.view_value_1 << set.view_value_2 << set.view_value_3 << set.view_scale
               << set.v_grid << set.h_grid << set.time_mk << set.mk_visible << set.tb_visible
               << set.default_timeblock_info;
}

QDataStream& operator>>(QDataStream& in, WaveformsSet& set)
{
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version != 0 && version != 1) {
        record_stream::refuse_version(in, "WaveformsSet", version);
    }
    in >> set.view_value_1 >> set.view_value_2;
    if (version == 1) {
        in >> set.view_value_3;
    } else {
        // A version 0 stream goes straight from the second view value to view_scale; reading a
        // value here would shift every later field.
        set.view_value_3 = 0;
    }
    in >> set.view_scale >> set.v_grid >> set.h_grid >> set.time_mk >> set.mk_visible >> set.tb_visible >>
        set.default_timeblock_info;
    // The flag is not part of the stream, so a set that is reused for reading comes out with it
    // cleared.
    set.capture_flag = false;
    return in;
}
