/*
 * Runs one CSV export at a time on a thread of its own. A launchExport() call stores the settings
 * through prepare(), collects channel cursors or decoders on the caller's thread and starts run(),
 * which picks the export by mode_. The export passes through beginExport(), polls stopRequested()
 * while it writes and ends in finish(), which emits the outcome. The settings are plain members,
 * written only while no run is going; the abort, pause and run flags are atomic because both
 * threads use them.
 */
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"

#include "features/annotations/manager.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_file_writer.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <algorithm>

ExportToCsvThread::ExportToCsvThread(QObject* parent) : QThread(parent)
{
    // Signals queued to another thread need the type of their arguments registered.
    qRegisterMetaType<MODE_EXPORT>("MODE_EXPORT");
}

ExportToCsvThread::~ExportToCsvThread()
{
    // The run uses this object's members, so it must have ended before they are destroyed.
    abort();
    wait();
}

Workspace* ExportToCsvThread::exportedWorkspace() const
{
    // workspace_ keeps its value after a run, so it counts only while the thread is running.
    return isRunning() ? workspace_ : nullptr;
}

bool ExportToCsvThread::abortAndWaitFor(Workspace* workspace)
{
    if (workspace == nullptr || !isRunning() || workspace_ != workspace)
        return false;
    abort();
    wait();
    return true;
}

bool ExportToCsvThread::prepare(Workspace* ws, MODE_EXPORT mode, const QString& outPath, imarker m1,
                                imarker m2, const QString& sep, bool dec_is_dot)
{
    // isRunning() holds until the thread has really ended, slightly longer than inRun_, so the
    // members below are not written while a run may still read them.
    if (isRunning() || ws == nullptr || ws->get_device() == nullptr)
        return false;
    workspace_ = ws;
    mode_ = mode;
    outPath_ = outPath;
    m1_ = m1;
    m2_ = m2;
    separator_ = csv_cells::separatorText(sep);
    decIsDot_ = dec_is_dot;
    // Cleared here, before the start: an abort asked between now and the
    // run's first line is kept.
    abort_ = false;
    pause_ = false;
    lastProgress_ = 0;
    return true;
}

void ExportToCsvThread::clearChannels()
{
    channels_.clear();
}

bool ExportToCsvThread::launchExport(Workspace* ws, QList<CsvChannelsIterator*> list, QString outPath,
                                     imarker m1, imarker m2, QString sep, bool dec_is_dot)
{
    if (!prepare(ws, MODE_EXPORT_CHANNELS, outPath, m1, m2, sep, dec_is_dot)) {
        // Refused: the records still are the caller's to free.
        qDeleteAll(list);
        return false;
    }
    clearChannels();
    lastChannels_.clear();
    for (CsvChannelsIterator* channel : list) {
        if (channel == nullptr)
            continue;
        channels_.emplace_back(channel);
        lastChannels_.append({channel->channel, channel->name});
    }
    decoders_.clear();
    // Set before start(): set after it, a short run could already have cleared the flag, which
    // would then stay true.
    inRun_ = true;
    start();
    return true;
}

void ExportToCsvThread::launchExport(Workspace* ws, QString outPath, MODE_EXPORT mode)
{
    // Any other value would match no case in run(), and the run would end without a signal.
    if (mode != MODE_EXPORT_CHANNELS && mode != MODE_EXPORT_RAW && mode != MODE_EXPORT_PACKET)
        return;
    // separator_ already holds the text to write, not the setting name; separatorText() returns
    // such a text unchanged, so a tab stays a tab.
    if (!prepare(ws, mode, outPath, m1_, m2_, separator_, decIsDot_))
        return;
    clearChannels();
    decoders_.clear();
    if (mode == MODE_EXPORT_CHANNELS) {
        trs::manager& transitions = ws->get_device()->get_trs_manager();
        for (const QPair<quint8, QString>& channel : qAsConst(lastChannels_)) {
            if (channel.first < transitions.channels_count())
                channels_.push_back(std::make_unique<CsvChannelsIterator>(
                    channel.first, channel.second, transitions.get_iterator(channel.first)));
        }
    } else {
        // Raw and packet exports each keep their own id list, so repeating one kind does not pick
        // up the other's selection.
        takeDecoders(mode == MODE_EXPORT_RAW ? rawIds_ : packetIds_);
    }
    inRun_ = true;
    start();
}

bool ExportToCsvThread::launchExport(Workspace* ws, QString outPath, QList<quint64> list, imarker m1,
                                     imarker m2, QString sep, bool dec_is_dot)
{
    if (!prepare(ws, MODE_EXPORT_RAW, outPath, m1, m2, sep, dec_is_dot))
        return false;
    rawIds_ = list;
    clearChannels();
    takeDecoders(list);
    inRun_ = true;
    start();
    return true;
}

bool ExportToCsvThread::launchExport(Workspace* ws, QList<quint64> list, QString outPath, imarker m1,
                                     imarker m2, QString sep, bool dec_is_dot)
{
    if (!prepare(ws, MODE_EXPORT_PACKET, outPath, m1, m2, sep, dec_is_dot))
        return false;
    packetIds_ = list;
    clearChannels();
    takeDecoders(list);
    inRun_ = true;
    start();
    return true;
}

// Taken on the caller's (GUI) thread, where the decoder list changes: the
// run reads only this snapshot. A listed id whose decoder is gone is left out.
void ExportToCsvThread::takeDecoders(const QList<quint64>& ids)
{
    decoders_.clear();
    const Script_manager& scripts = workspace_->get_device()->get_script_manager();
    // Columns follow the workspace's decoder order, not the order of `ids`. The shared pointer
    // keeps a decoder alive for the run even if the workspace drops it meanwhile.
    for (const std::shared_ptr<script::decoder>& decoder : scripts.get_decoders()) {
        if (!decoder)
            continue;
        const script::id id = decoder->get_id();
        if (ids.contains(id))
            decoders_.push_back(decoder_ref{id, decoder->get_script_instance_name(), decoder});
    }
}

void ExportToCsvThread::pause()
{
    pause_ = true;
}

void ExportToCsvThread::resume()
{
    {
        // Without the lock the change could fall between the waiting run's check of its condition
        // and its sleep; the notification would be lost and the run would stay paused.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        pause_ = false;
    }
    pauseCondition_.notify_all();
}

void ExportToCsvThread::abort()
{
    {
        // Locked for the same reason as in resume(). pause_ is left as it is, since abort_ alone
        // ends the wait.
        std::lock_guard<std::mutex> lock(pauseMutex_);
        abort_ = true;
    }
    pauseCondition_.notify_all();
}

bool ExportToCsvThread::stopRequested()
{
    // The mutex is taken only when paused, which keeps this cheap enough to call for each line.
    if (pause_.load()) {
        std::unique_lock<std::mutex> lock(pauseMutex_);
        pauseCondition_.wait(lock, [this] { return !pause_.load() || abort_.load(); });
    }
    return abort_.load();
}

void ExportToCsvThread::run()
{
    if (runObserver_)
        runObserver_(mode_);
    switch (mode_) {
    case MODE_EXPORT_CHANNELS:
        exportChannels();
        break;
    case MODE_EXPORT_RAW:
        exportRawData();
        break;
    case MODE_EXPORT_PACKET:
        exportPacketData();
        break;
    }
    // The cursors point into the workspace's stores: none outlives the run.
    channels_.clear();
    decoders_.clear();
    inRun_ = false;
}

bool ExportToCsvThread::beginExport(MODE_EXPORT mode, bool selected, const QString& nothingSelected,
                                    CsvFileWriter& out)
{
    // Sent before the checks, so an error too comes after a start. The file is opened last, so a
    // refused export creates no temporary file.
    emit exportStart(mode);
    if (!selected) {
        emit exportError(mode, nothingSelected);
        return false;
    }
    if (workspace_->get_device()->get_trs_manager().get_available_samples() <= 0) {
        emit exportError(mode, tr("No samples detected"));
        return false;
    }
    if (!out.open()) {
        emit exportError(mode, tr("An error occured while trying to open %1").arg(outPath_));
        return false;
    }
    // Forced, because prepare() has already set lastProgress_ to 0 and a plain call would emit
    // nothing.
    setProgress(0, true);
    return true;
}

void ExportToCsvThread::finish(MODE_EXPORT mode, CsvFileWriter& out)
{
    // An abort asked before this point discards the file even if all lines are written; one asked
    // later no longer has an effect.
    if (abort_.load()) {
        out.cancel();
        emit exportAbort(mode);
        return;
    }
    if (!out.commit()) {
        emit exportError(mode, tr("An error occured while writing %1: %2").arg(outPath_, out.errorString()));
        return;
    }
    emit exportFinish(mode);
}

ExportToCsvThread::sample_range ExportToCsvThread::exportRange() const
{
    Workspace_device& device = *workspace_->get_device();
    // One copy of the list, so a marker removed meanwhile cannot shift the
    // other bound.
    const std::vector<annotations::marker> markers = device.get_annotations().get_markers().get_markers();
    // With 3 markers, indexes 0 to 2 give their samples; -1 or 3 gives `otherwise`.
    const auto markerSample = [&markers](imarker index, qint64 otherwise) {
        if (index < 0 || static_cast<std::size_t>(index) >= markers.size())
            return otherwise;
        return static_cast<qint64>(markers[static_cast<std::size_t>(index)].sample);
    };
    qint64 start = markerSample(m1_, 0);
    qint64 end = markerSample(m2_, device.get_trs_manager().get_available_samples());
    // Markers at 900 and 200 give the range 200 to 900. With only the first marker set, at 500,
    // the range runs from 500 to the number of available samples.
    if (start > end)
        std::swap(start, end);
    return sample_range{start, end};
}

void ExportToCsvThread::setProgress(qint8 progress, bool always)
{
    // Skips repeated values, so a long export queues a signal per percent step rather than one per
    // line.
    if (progress == lastProgress_ && !always)
        return;
    lastProgress_ = progress;
    emit progressChanged(progress);
}
