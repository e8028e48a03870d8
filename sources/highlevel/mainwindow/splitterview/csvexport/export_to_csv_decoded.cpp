// The decoded-data exports of ExportToCsvThread: raw items and packets.
//
// Both read one snapshot of the store's items, taken under the store's lock,
// and keep the items the views' filters accept for the range, in store
// order. The columns are fixed once from that snapshot, so header and lines
// always agree, even while decoders go on adding items.

#include "features/item_models/packet_items_filter.h"
#include "features/item_models/raw_items_filter.h"
#include "features/scripting/decoder/decoder.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_file_writer.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

qint8 itemProgress(int done, int total)
{
    if (total <= 0)
        return 0;
    // Item 1 of 3 gives 33, and the last item gives 99: 100 is left for the caller, after its
    // loop. The product is taken in 64 bits so that large item counts cannot overflow it.
    return static_cast<qint8>(std::min<qint64>(99, static_cast<qint64>(done) * 100 / total));
}

void appendSeparators(QByteArray& line, const QByteArray& sep, int count)
{
    for (int i = 0; i < count; ++i)
        line += sep;
}

} // namespace

// Works in two passes: the first over the snapshot picks the kept items and settles the columns,
// the second writes the lines. The header stands between them because a decoder's column count is
// known only after its last kept item has been seen.
void ExportToCsvThread::exportRawData()
{
    const MODE_EXPORT mode = MODE_EXPORT_RAW;
    CsvFileWriter out(outPath_);
    if (!beginExport(mode, !rawIds_.isEmpty() && !decoders_.empty(), tr("No any protocol selected."), out))
        return;
    const sample_range range = exportRange();

    Workspace_device& device = *workspace_->get_device();
    // Must live until the last line is written: `kept` holds pointers into it.
    const QVector<DataRecord> snapshot = device.get_raw_storage().records();
    RawItemsFilter filter;
    filter.setStartSample(range.start);
    filter.setEndSample(range.end);

    // Each decoder's columns: the channels it reports, then those its kept
    // items use besides, in order of first use.
    QHash<script::id, int> decoderIndex;
    // A channel's position in its decoder's list is its column offset within that decoder's group,
    // so the lists must not change once the header is written.
    std::vector<std::vector<qint64>> channels(decoders_.size());
    for (std::size_t d = 0; d < decoders_.size(); ++d) {
        decoderIndex.insert(decoders_[d].id, static_cast<int>(d));
        for (const std::uint8_t channel : decoders_[d].decoder->get_item_channels())
            channels[d].push_back(channel);
    }
    std::vector<const DataRecord*> kept;
    kept.reserve(static_cast<std::size_t>(snapshot.size()));
    for (const DataRecord& item : snapshot) {
        const auto found = decoderIndex.constFind(item.sourceId);
        if (found == decoderIndex.constEnd() || !filter.acceptRecord(item))
            continue;
        std::vector<qint64>& list = channels[static_cast<std::size_t>(found.value())];
        // Reached only for accepted items, so a channel used by rejected items alone gets no
        // column unless the decoder reports it.
        if (std::find(list.begin(), list.end(), item.channel) == list.end())
            list.push_back(item.channel);
        kept.push_back(&item);
    }
    // With no channel or a single one, the decoder has one column, titled with its name alone.
    const auto perChannel = [&channels](std::size_t d) { return channels[d].size() >= 2; };
    const auto columns = [&](std::size_t d) {
        return perChannel(d) ? static_cast<int>(channels[d].size()) : 1;
    };

    const csv_cells::line_format format(separator_, device.get_trs_manager().get_sampling_period(),
                                        decIsDot_);
    const QByteArray& sep = format.separator();
    Workspace_UI& ui = *workspace_->get_ui();
    QByteArray& line = out.line();
    line += tr("Time").toUtf8();
    for (std::size_t d = 0; d < decoders_.size(); ++d) {
        if (!perChannel(d)) {
            line += sep;
            csv_cells::appendText(line, decoders_[d].name, sep);
            continue;
        }
        for (const qint64 channel : channels[d]) {
            // A negative channel has no label to look up. The number in the title is one above the
            // stored one: channel 2 is titled CH3.
            const QString label =
                channel >= 0 ? ui.get_channel_label(static_cast<trs::ich>(channel)) : QString();
            line += sep;
            csv_cells::appendText(
                line, QStringLiteral("%1 %2 CH%3").arg(decoders_[d].name, label).arg(channel + 1), sep);
        }
    }
    out.endLine();

    // The time, then each decoder's cells; the item's content stands in the
    // column of its decoder and channel and is followed by a separator.
    const int total = static_cast<int>(kept.size());
    // Pause and abort take effect between two items, never inside a line.
    for (int i = 0; i < total && !stopRequested() && !out.failed(); ++i) {
        const DataRecord* item = kept[static_cast<std::size_t>(i)];
        const std::size_t own = static_cast<std::size_t>(decoderIndex.value(item->sourceId));
        format.appendTimeCell(line, item->startSample);
        line += sep;
        for (std::size_t d = 0; d < decoders_.size(); ++d) {
            // Example: the first decoder has 2 columns, the second 3, and the item belongs to the
            // second one's middle channel. After the time and its separator come 2 separators for
            // the first decoder and 1 for the channel before, so the text lands in column 4,
            // counting the time as 0, just under its title.
            if (d != own) {
                appendSeparators(line, sep, columns(d));
                continue;
            }
            if (perChannel(d)) {
                // The search succeeds for each kept item, as the first pass added its channel to
                // this list. Columns of the same decoder after this one get no separators: nothing
                // but empty cells follows the text, so no content shifts.
                const auto at = std::find(channels[d].begin(), channels[d].end(), qint64(item->channel));
                appendSeparators(line, sep, static_cast<int>(at - channels[d].begin()));
            }
            csv_cells::appendText(line, item->text, sep);
            line += sep;
        }
        out.endLine();
        setProgress(itemProgress(i + 1, total));
    }
    // Also reached when no item was kept: the loop then reports nothing and the file holds the
    // header alone.
    if (!abort_.load())
        setProgress(100);
    finish(mode, out);
}

// First groups the snapshot into packets with their fields, then writes the kept groups, each
// packet's line followed by those of its fields. Unlike the raw export, the columns do not depend
// on the items: each decoder has two, its name and DATA.
void ExportToCsvThread::exportPacketData()
{
    const MODE_EXPORT mode = MODE_EXPORT_PACKET;
    CsvFileWriter out(outPath_);
    if (!beginExport(mode, !packetIds_.isEmpty() && !decoders_.empty(), tr("No any protocol selected."), out))
        return;
    const sample_range range = exportRange();

    Workspace_device& device = *workspace_->get_device();
    const QVector<DataRecord> snapshot = device.get_packet_storage().records();
    PacketItemsFilter filter;
    filter.setStartSample(range.start);
    filter.setEndSample(range.end);

    QHash<script::id, int> decoderIndex;
    for (std::size_t d = 0; d < decoders_.size(); ++d)
        decoderIndex.insert(decoders_[d].id, static_cast<int>(d));

    // As the packet view shows them: a packet the filter keeps, or one with
    // a field it keeps, comes with all its fields of the snapshot.
    struct packet_rows
    {
        // Points into `snapshot`, as `fields` does, so the snapshot must outlive these groups.
        const DataRecord* packet;
        std::vector<const DataRecord*> fields;
        bool kept;
    };
    std::vector<packet_rows> packets;
    // Maps a packet's index to its position in `packets`; a position stays valid when the vector
    // grows, where a pointer to an element would not.
    QHash<qint64, std::size_t> packetAt;
    for (const DataRecord& item : snapshot) {
        if (!decoderIndex.contains(item.sourceId))
            continue;
        const DataRecord* packet = &item;
        const qint64 root = packet->parentIndex();
        // A parent index of -1 marks a packet; any other value is the index of the packet the
        // field belongs to. The lookup finds only packets already passed, so a packet has to
        // precede its fields in the snapshot.
        if (root == -1) {
            packetAt.insert(packet->index, packets.size());
            packets.push_back(packet_rows{packet, {}, filter.acceptRecord(*packet)});
            continue;
        }
        const auto found = packetAt.constFind(root);
        if (found == packetAt.constEnd())
            continue; // its packet was cleared
        packet_rows& rows = packets[found.value()];
        rows.fields.push_back(packet);
        // One accepted field is enough to keep the whole group, even when the packet itself was
        // rejected; the filter is not asked again once the group is kept.
        rows.kept = rows.kept || filter.acceptRecord(*packet);
    }

    const csv_cells::line_format format(separator_, device.get_trs_manager().get_sampling_period(),
                                        decIsDot_);
    const QByteArray& sep = format.separator();
    QByteArray& line = out.line();
    line += tr("Time").toUtf8();
    for (const decoder_ref& decoder : decoders_) {
        line += sep;
        csv_cells::appendText(line, decoder.name, sep);
        line += sep;
        line += "DATA";
    }
    out.endLine();

    // Each decoder takes two cells. For a row of the second decoder the line is the time, a
    // separator, two separators for the first decoder, then text and content in columns 3 and 4,
    // counting the time as 0.
    const auto writeRow = [&](const DataRecord* row, std::size_t own) {
        format.appendTimeCell(line, row->startSample);
        line += sep;
        for (std::size_t d = 0; d < decoders_.size(); ++d) {
            if (d != own) {
                line += sep;
                line += sep;
                continue;
            }
            csv_cells::appendText(line, row->text, sep);
            line += sep;
            // A row without extra data gets an empty content cell, so the cell count stays the
            // same.
            csv_cells::appendText(line, row->extra ? row->extra->content : QString(), sep);
            line += sep;
        }
        out.endLine();
    };

    // Counts rejected packets too, so progress can jump over a run of them.
    const int total = static_cast<int>(packets.size());
    for (int i = 0; i < total && !stopRequested() && !out.failed(); ++i) {
        const packet_rows& rows = packets[static_cast<std::size_t>(i)];
        if (!rows.kept)
            continue;
        // Fields are written in the columns of their packet's decoder.
        const std::size_t own = static_cast<std::size_t>(decoderIndex.value(rows.packet->sourceId));
        writeRow(rows.packet, own);
        // Checked for each field as well, so a packet with many fields does not delay a pause or
        // an abort.
        for (std::size_t f = 0; f < rows.fields.size() && !stopRequested(); ++f)
            writeRow(rows.fields[f], own);
        setProgress(itemProgress(i + 1, total));
    }
    // Needed for 100 to be reported at all: the loop stops at 99, or lower when the last packets
    // are rejected.
    if (!abort_.load())
        setProgress(100);
    finish(mode, out);
}
