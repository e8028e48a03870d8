#pragma once

// Writes one CSV file per run on a thread of its own: the levels of chosen
// channels, or the raw items or packets of chosen decoders, over the range
// between two markers. One object serves every export of its owner; each
// launchExport starts one run, reported through the signals below (queued to
// the owner's thread). The file appears under its name only when the export
// is complete; an abort or a failure leaves whatever was there before.

#include "highlevel/mainwindow/splitterview/csvexport/csv_channels_iterator.h"

#include "features/scripting/core/script_id.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Workspace;
class CsvFileWriter;
namespace csv_cells {
class line_format;
}
namespace script {
class decoder;
}

enum MODE_EXPORT {
    MODE_EXPORT_CHANNELS = 1,
    MODE_EXPORT_RAW = 2,
    MODE_EXPORT_PACKET = 3,
};
Q_DECLARE_METATYPE(MODE_EXPORT)

class ExportToCsvThread : public QThread
{
    Q_OBJECT

public:
    // A marker index into the workspace's marker list; -1 is no marker.
    using imarker = qint32;

    explicit ExportToCsvThread(QObject* parent);
    // Aborts a running export and waits for its end.
    ~ExportToCsvThread() override;

    bool isInRun() const { return inRun_.load(); }
    // Called on the export thread at the start of every run, before
    // anything is reported: lets a test act at a point the threads would
    // otherwise reach only by chance. Set while no export runs.
    void setRunObserver(std::function<void(MODE_EXPORT)> observer) { runObserver_ = std::move(observer); }
    // The workspace of the running export; null when none runs.
    Workspace* exportedWorkspace() const;
    // For the owner of a workspace about to be closed: when an export of
    // `workspace` runs, aborts it and returns once its thread has ended (the
    // outcome signal is still delivered). True when it had to wait.
    bool abortAndWaitFor(Workspace* workspace);

public slots:
    // Every launchExport returns false, and changes nothing, while an export
    // runs or without a workspace. The separator may be a stored setting
    // name ("Tabulation", "Space"). Marker indexes at or past the marker
    // count stand for no marker; the range runs from the smaller bound to
    // the larger.
    //
    // The channel levels of the listed channels. The thread takes the
    // records, also when it refuses them (it frees them then).
    bool launchExport(Workspace* ws, QList<CsvChannelsIterator*> list, QString outPath, imarker m1 = -1,
                      imarker m2 = -1, QString sep = QStringLiteral(";"), bool dec_is_dot = true);
    // The raw items of the listed decoders (script ids).
    bool launchExport(Workspace* ws, QString outPath, QList<quint64> list, imarker m1 = -1, imarker m2 = -1,
                      QString sep = QStringLiteral(";"), bool dec_is_dot = true);
    // The packets and their fields of the listed decoders.
    bool launchExport(Workspace* ws, QList<quint64> list, QString outPath, imarker m1 = -1, imarker m2 = -1,
                      QString sep = QStringLiteral(";"), bool dec_is_dot = true);
    // The last export's choices again (its channels or decoders, range,
    // separator and decimal mark) for this kind of export, on `ws` into
    // `outPath`. Nothing happens while an export runs or without a
    // workspace; a channel the workspace does not have, or a decoder it no
    // longer holds, is left out.
    void launchExport(Workspace* ws, QString outPath, MODE_EXPORT mode);

    void pause();
    void resume();
    void abort();

signals:
    void exportStart(MODE_EXPORT mode);
    void exportFinish(MODE_EXPORT mode);
    void exportAbort(MODE_EXPORT mode);
    void exportError(MODE_EXPORT mode, QString error);
    void progressChanged(qint8 progress);

protected:
    void run() override;

private:
    // A decoder taken for a decoded export, in the workspace's order.
    struct decoder_ref
    {
        script::id id;
        QString name;
        std::shared_ptr<script::decoder> decoder;
    };
    struct sample_range
    {
        qint64 start;
        qint64 end;
    };

    bool prepare(Workspace* ws, MODE_EXPORT mode, const QString& outPath, imarker m1, imarker m2,
                 const QString& sep, bool dec_is_dot);
    void takeDecoders(const QList<quint64>& ids);
    void clearChannels();

    void exportChannels();
    void exportRawData();
    void exportPacketData();

    // Announces the export, checks the selection and the samples, then opens
    // the file; false after exportError.
    bool beginExport(MODE_EXPORT mode, bool selected, const QString& nothingSelected, CsvFileWriter& out);
    // Commits the file and reports (finish, abort or error).
    void finish(MODE_EXPORT mode, CsvFileWriter& out);
    sample_range exportRange() const;
    void setProgress(qint8 progress, bool always = false);
    // Waits while paused; true when the export is to stop.
    bool stopRequested();

    // Set by launchExport while no run is going, read by the run.
    Workspace* workspace_ = nullptr;
    MODE_EXPORT mode_ = MODE_EXPORT_CHANNELS;
    QString outPath_;
    imarker m1_ = -1;
    imarker m2_ = -1;
    QString separator_ = QStringLiteral(";");
    bool decIsDot_ = true;
    std::vector<std::unique_ptr<CsvChannelsIterator>> channels_;
    // The last channel export's channels, for launchExport(ws, path, mode):
    // their cursors do not outlive the run.
    QList<QPair<quint8, QString>> lastChannels_;
    QList<quint64> rawIds_;
    QList<quint64> packetIds_;
    std::vector<decoder_ref> decoders_;
    qint8 lastProgress_ = 0;
    std::function<void(MODE_EXPORT)> runObserver_;

    std::atomic<bool> abort_{false};
    std::atomic<bool> pause_{false};
    std::atomic<bool> inRun_{false};
    mutable std::mutex pauseMutex_;
    std::condition_variable pauseCondition_;
};
