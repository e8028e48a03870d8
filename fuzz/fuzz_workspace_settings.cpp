// The workspace settings records: byte 0 picks the record, the rest is its
// stream.

#include "global/app_settings_records.h"
#include "global/workspace_settings/trigger_set.h"
#include "global/workspace_settings/view_sets.h"
#include "global/workspace_settings/waveforms_set_stream.h"
#include "global/workspace_settings/workspace_layout_set.h"

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

// Reads one settings record per input into a fresh object and discards it. A std::runtime_error
// counts as a refused stream; another exception type would escape and end the run.
template <typename Record>
void read_record(QDataStream& stream)
{
    Record record;
    try {
        stream >> record;
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The array borrows the input without copying it, so it is valid only during this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QDataStream stream(bytes);
    // The remainder gives every byte value a record: 6 picks TriggerSet again, 11 HexViewSet.
    // Reordering the cases changes what stored inputs mean.
    switch (data[0] % 6) {
    case 0:
        read_record<TriggerSet>(stream);
        break;
    case 1:
        read_record<WaveformsSet>(stream);
        break;
    case 2:
        read_record<WorkspaceLayoutSet>(stream);
        break;
    case 3:
        read_record<RawViewSet>(stream);
        break;
    case 4:
        read_record<PacketViewSet>(stream);
        break;
    default:
        read_record<HexViewSet>(stream);
        break;
    }
    return 0;
}
