// The channel-level export of ExportToCsvThread.

#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_file_writer.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Where one channel stands: its level at the last line written and its next
// recorded change.
struct channel_walk
{
    trs::iterator* cursor;
    std::uint8_t level;
    bool has_next;
    trs::tr next;

    // Moves on from `next`, which has just been taken.
    void step()
    {
        if (next.last) {
            has_next = false;
            return;
        }
        next = cursor->next();
    }
};

qint8 channelProgress(qint64 sample, qint64 start, qint64 end)
{
    const qint64 percent = (sample - start) * 100 / (end - start);
    return static_cast<qint8>(std::clamp<qint64>(percent, 0, 99));
}

} // namespace

// One line at the start bound, one for every sample strictly inside the range
// at which an exported channel changes (however many change there), and a
// closing line at the end bound with the levels just before it. A line holds
// each channel's level at its sample; a channel with no record at all has an
// empty cell.
void ExportToCsvThread::exportChannels()
{
    const MODE_EXPORT mode = MODE_EXPORT_CHANNELS;
    CsvFileWriter out(outPath_);
    if (!beginExport(mode, !channels_.empty(), tr("No channels are selected"), out))
        return;
    const sample_range range = exportRange();

    const csv_cells::line_format format(
        separator_, workspace_->get_device()->get_trs_manager().get_sampling_period(), decIsDot_);
    const QByteArray& sep = format.separator();
    QByteArray& line = out.line();
    line += tr("Time").toUtf8();
    for (const auto& channel : channels_) {
        line += sep;
        csv_cells::appendText(line, channel->name, sep);
    }
    out.endLine();

    std::vector<channel_walk> walks;
    walks.reserve(channels_.size());
    for (const auto& channel : channels_) {
        trs::iterator& cursor = channel->cursor;
        // No transitions are merged at this resolution.
        cursor.reset(range.start, 10.0, 0);
        const trs::tr at = cursor.previous();
        channel_walk walk{&cursor, at.level, false, at};
        if (at.level != trs::level_none) {
            if (at.sample > range.start) {
                // No record at or before the start: no level there yet, the
                // first record is the next change.
                walk.level = trs::level_none;
                walk.has_next = true;
            } else if (!at.last) {
                walk.has_next = true;
                walk.next = cursor.next();
            }
        }
        channel->next = walk.next;
        walks.push_back(walk);
    }

    const auto writeLine = [&](qint64 sample) {
        format.appendTimeCell(line, sample);
        for (const channel_walk& walk : walks) {
            line += sep;
            csv_cells::appendLevel(line, walk.level);
        }
        out.endLine();
    };

    if (range.start < range.end)
        writeLine(range.start);
    while (!stopRequested() && !out.failed()) {
        qint64 t = std::numeric_limits<qint64>::max();
        for (const channel_walk& walk : walks) {
            if (walk.has_next && walk.next.sample < t)
                t = walk.next.sample;
        }
        if (t >= range.end) {
            writeLine(range.end);
            setProgress(100, true);
            break;
        }
        for (channel_walk& walk : walks) {
            // Several records on one sample: the last one holds.
            while (walk.has_next && walk.next.sample == t) {
                walk.level = walk.next.level;
                walk.step();
            }
        }
        setProgress(channelProgress(t, range.start, range.end));
        writeLine(t);
    }
    finish(mode, out);
}
