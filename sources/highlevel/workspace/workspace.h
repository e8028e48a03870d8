#pragma once

// The document of one tab of the main window: one device (or demo device)
// bound by serial number, the five parts that hold everything of the tab,
// the tab's file information, and the signal hub through which the views,
// the dock and the tab bar hear of its changes.

#include "global/workspace_settings/workspace_file_set.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QDataStream;

class Workspace_device;
class Workspace_Status;
class Workspace_UI;
class Workspace_Views;
class Workspace_colors;
namespace script {
class base;
}

class Workspace : public QObject
{
    Q_OBJECT

public:
    // A new workspace for a device; passes on what the device part throws
    // for a serial number it cannot bind.
    Workspace(QString serialNumber, QObject* parent);
    // A bare workspace, filled by a loader.
    explicit Workspace(QObject* parent);
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    Workspace_device* get_device() const;
    Workspace_Status* get_status() const;
    Workspace_UI* get_ui() const;
    Workspace_Views* get_views() const;
    Workspace_colors* get_colors() const;

    QString get_last_status_detail() const;
    WorkspaceFileSet get_file_info() const;
    void set_file_info(const WorkspaceFileSet& info);
    void set_modified(bool modified);
    // Runs a change the user makes to how the workspace shows (its display
    // part, its data views' settings) and marks the workspace modified when
    // that changed what its file keeps of them: a choice that changes
    // nothing, or only what the file does not keep, leaves it saved.
    // GUI thread.
    void change_display(const std::function<void()>& change);

    // Starts the device's sequence with trigger set A's centring choice.
    // From then on, each time the capture clears the transitions store the
    // workspace counts as modified.
    void start();
    void abort();

    // Nothing of the workspace runs but its watchers (no capture, no script
    // running or stopping): deleting it takes no longer than waking them.
    bool is_quiet() const;
    // Closes the workspace without waiting for its threads: the capture and
    // the scripts are asked to stop at once, a thread of the workspace waits
    // for them and for the device's threads, and the workspace deletes itself
    // (deleteLater) once all have ended. Its owner lets go of it and shows
    // nothing of it any more. Calling it again does nothing.
    void close_later();
    bool is_closing() const { return closing_; }

    // The dialogs open on the workspace that work on it (the script wizards,
    // the baud-rate measure), counted from their opening to their end: a
    // close asked meanwhile waits for the last one, whose end is announced
    // by dialogsEnded once the code that ended it has returned. GUI thread.
    void dialog_opened() { ++open_dialogs_; }
    void dialog_ended();
    bool has_open_dialogs() const { return open_dialogs_ > 0; }

    // Workspace files (workspace_file.cpp). A save goes to a temporary file
    // that replaces `path` only once it was written whole; on success the
    // file information takes the path, the file's base name and saved.
    bool saveFile(QString path);
    // Fills a bare workspace; on false the caller deletes it.
    bool loadFile(QString path);
    // A copy of this workspace (read_copy_of), built on and for the calling
    // thread, which must be this workspace's; null when the copy failed.
    // The caller owns it.
    Workspace* duplicate();
    // Fills this workspace, built for the source's serial number and not
    // filled yet, by streaming the source from a writer on a thread of its
    // own through a small pipe; false when either end failed (the caller
    // deletes it then, on its own thread). Waits for no other thread than
    // that writer, which holds no lock of the source while the pipe is
    // full: it may run on a worker while the source's thread paints it.
    // `why`, when given, gets what failed, for the user.
    bool read_copy_of(const Workspace& source, QString* why = nullptr);
    // The reader of the container into a bare workspace; the caller sets ok
    // to false first.
    QDataStream& loadFromStream(QDataStream& stream, bool& ok);
    // A load on a worker that waits for this workspace's thread to build the
    // parts gives up at once and fails without a box: for an owner that goes
    // away during an open. Safe from any thread.
    void give_up_load();
    // The writer, with `name` as the trailing field.
    void write_file(QDataStream& stream, const QString& name) const;
    static void show_too_old_file();
    static void refuse_old_product_file();
    // The troubles box's text on what a load left out, one line each.
    static QString left_out_text(const QStringList& losses);

public slots:
    void showCompatibilityOnWebsite();

signals:
    void needWriteWSMenuState(Workspace*);
    void needReadWSMenuState();
    void signalFitBetween(qint64 sample_start, qint64 sample_end);
    void signalCenterAt(qint64 sample);
    void signalChanged(bool changed);
    void signalChanged();
    void needFitToScreen(quint64 nb_samples);
    void updateTabText(Workspace* ws);
    void bussesUpdated();
    void decoderChanged();
    void report();
    void needUpdateStatusInfo();
    void needInitStatusInfo();
    void updateToolButtonState();
    // The last dialog open on the workspace has ended (see dialog_ended).
    void dialogsEnded();

protected:
    // Wires the parts together once they all exist (constructor, loaders).
    void connect_parts();
    // Builds the five parts for a serial number, as a new workspace does;
    // called by a reader on a worker, it has them built on the workspace's
    // own thread and waits for that (a limited time, or until give_up_load).
    void create_parts(const std::string& serial);
    // The version-2.0 branch of the reader (workspace_file_legacy.cpp).
    void load_legacy(QDataStream& stream, bool& ok);

    // The sections of a workspace file in their order: a read that stops
    // in one loses it and every later one.
    enum class file_section { device, ui, views, name, done };
    // Reads the views section and the name, with which both containers end;
    // `reached` follows the read, and a read that breaks off throws.
    void read_views_and_name(QDataStream& stream, QString& name, file_section& reached);
    // For the user: the sections after the device's that a read which
    // stopped in `reached` has lost.
    static QStringList lost_sections(file_section reached);

    Workspace_device* _device = nullptr;
    Workspace_Status* _status = nullptr;
    Workspace_UI* _ui = nullptr;
    Workspace_Views* _views = nullptr;
    Workspace_colors* _colors = nullptr;

private:
    void build_parts(const std::string& serial);
    // The user-interface and views sections as the file writes them.
    QByteArray display_sections() const;
    // Marks the workspace modified when a capture started here has cleared
    // the transitions store since it last looked.
    void note_captured_data();
    // The container reader of loadFromStream, also into a workspace whose
    // parts were built beforehand for the stream's serial number (a copy).
    // What it left out goes to `losses` when given, else to the troubles box.
    QDataStream& read_container(QDataStream& stream, bool& ok, QStringList* losses);
    bool load_given_up() const;
    // Every script made for the device that still exists (removed ones that
    // a holder keeps included), the decoders held from starting again on new
    // data, for them to be released.
    std::vector<std::shared_ptr<script::base>> scripts_held_from_restarting();

    mutable QMutex mutex;
    bool closing_ = false;
    int open_dialogs_ = 0;
    // A capture was started (GUI thread only), and the store's clear count
    // the workspace's saved state stands for: the last one seen, or the one
    // a save wrote (a save runs on a worker).
    bool capture_started_ = false;
    std::atomic<std::uint64_t> resets_seen_{0};
    // Ends the threads of a closing workspace; joined by the destructor.
    std::thread teardown_;
    // The scripts that thread stops, held here rather than by the thread or
    // its posted end: they go on the GUI thread, before the device part
    // whose data their threads read.
    std::vector<std::shared_ptr<script::base>> teardown_scripts_;
    WorkspaceFileSet file_info;
    // Set by the reader when a section broke part-way: the workspace shows
    // what was read, but is not taken for the file it came from.
    bool load_troubles_ = false;
    // A reader waiting for the parts to be built (create_parts) wakes on it.
    mutable std::mutex parts_mutex_;
    std::condition_variable parts_changed_;
    bool load_given_up_ = false;
};

// The writer of the container, with the file information's name.
QDataStream& operator<<(QDataStream& stream, const Workspace& workspace);
