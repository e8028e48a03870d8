#include "highlevel/workspace/workspace.h"

#include "features/scripting/base.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/device_identification.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// How long a reader on a worker waits for the parts to be built on the
// workspace's own thread, which is busy at most with other events.
constexpr auto parts_build_limit = std::chrono::seconds(60);

constexpr auto firmware_update_poll = std::chrono::milliseconds(100);

} // namespace

Workspace::Workspace(QString serialNumber, QObject* parent) : QObject(parent)
{
    create_parts(serialNumber.toStdString());
}

void Workspace::create_parts(const std::string& serial)
{
    if (QThread::currentThread() == thread()) {
        build_parts(serial);
        return;
    }
    // A reader on a worker: the parts hold timers and objects of the
    // workspace's own thread, so they are built there while the reader waits.
    struct outcome
    {
        bool built = false;
        std::exception_ptr error;
    };
    auto made = std::make_shared<outcome>();
    QMetaObject::invokeMethod(
        this,
        [this, serial, made] {
            std::exception_ptr error;
            try {
                build_parts(serial);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(parts_mutex_);
                made->built = true;
                made->error = error;
            }
            parts_changed_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(parts_mutex_);
    if (!parts_changed_.wait_for(lock, parts_build_limit, [&] { return made->built || load_given_up_; })) {
        qWarning() << this << "the workspace's thread did not build its parts in time";
        throw std::runtime_error("parts not built");
    }
    if (!made->built) {
        throw std::runtime_error("load given up");
    }
    if (made->error) {
        std::rethrow_exception(made->error);
    }
}

void Workspace::give_up_load()
{
    {
        std::lock_guard<std::mutex> lock(parts_mutex_);
        load_given_up_ = true;
    }
    parts_changed_.notify_all();
}

bool Workspace::load_given_up() const
{
    std::lock_guard<std::mutex> lock(parts_mutex_);
    return load_given_up_;
}

void Workspace::build_parts(const std::string& serial)
{
    // Parts built so far go again if a later one throws, and no pointer to
    // them stays behind (a loader's workspace lives on after the throw).
    auto device = std::make_unique<Workspace_device>(serial, *this);
    _device = device.get();
    try {
        _status = new Workspace_Status(this, this);
        _ui = new Workspace_UI(this, this);
        _views = new Workspace_Views(this, this);
        _colors = new Workspace_colors(this, this);
        connect_parts();
    } catch (...) {
        device->shut_down();
        delete _colors;
        delete _views;
        delete _ui;
        delete _status;
        _colors = nullptr;
        _views = nullptr;
        _ui = nullptr;
        _status = nullptr;
        _device = nullptr;
        throw;
    }
    device.release();
}

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace()
{
    if (teardown_.joinable()) {
        teardown_.join();
    }
    teardown_scripts_.clear();
    // The scripts' workers and the device's threads signal the other parts:
    // they end first. (A part going while a worker announces something to
    // it would leave Qt's record of that connection behind.) After a
    // close_later they have ended already.
    if (_device) {
        _device->get_script_manager().release_scripts(scripts_held_from_restarting());
        _device->shut_down();
    }
    delete _colors;
    delete _views;
    delete _ui;
    delete _status;
    delete _device;
}

void Workspace::connect_parts()
{
    _device->get_script_manager().set_channel_colors(_colors->get_all_channel_colors());
    // The decoders read the colours of the set the user picks from then on.
    if (AppSettings* settings = AppSettings::global()) {
        connect(settings, &AppSettings::ColorChanged, this, [this] {
            _device->get_script_manager().set_channel_colors(_colors->get_all_channel_colors());
        });
    }
    connect(_device, qOverload<bool>(&Workspace_device::signalChanged), _views,
            qOverload<bool>(&Workspace_Views::onSignalChanged));
    connect(_device, &Workspace_device::needUpdateStatusInfo, this, &Workspace::needUpdateStatusInfo);
    connect(_device, &Workspace_device::runStarted, this, &Workspace::needUpdateStatusInfo);
    // Connected before the dock binds to the workspace: the dock answers at
    // once and takes the request; a workspace in a background tab keeps it
    // for the dock's next binding.
    connect(this, &Workspace::needUpdateStatusInfo, _ui, &Workspace_UI::ask_status_info_refresh);
    _views->init_models();
    connect(_device, qOverload<bool>(&Workspace_device::signalChanged), this,
            qOverload<bool>(&Workspace::signalChanged));
    // Raised from the device's watcher threads, among others when the
    // transitions store was cleared or grew.
    connect(_device, qOverload<bool>(&Workspace_device::signalChanged), this, &Workspace::note_captured_data);
    connect(_device, &Workspace_device::annotationChanged, _views, &Workspace_Views::onAnnotationChanged);
    connect(_status, qOverload<>(&Workspace_Status::report), this, &Workspace::report);
    connect(_ui, &Workspace_UI::updateToolButtonState, this, &Workspace::updateToolButtonState);
    vac::manager& analog_channels = _device->get_vac_manager();
    connect(&analog_channels, &vac::manager::new_vac_added, _ui, &Workspace_UI::onVacAdded);
    connect(&analog_channels, &vac::manager::vac_removed, _ui, &Workspace_UI::onVacRemoved);
    QMutexLocker lock(&mutex);
    file_info.setDefaults();
    file_info.name = _device->get_model_name() + QStringLiteral(" Workspace");
}

Workspace_device* Workspace::get_device() const
{
    VEL_ASSERT(_device);
    return _device;
}

Workspace_Status* Workspace::get_status() const
{
    VEL_ASSERT(_status);
    return _status;
}

Workspace_UI* Workspace::get_ui() const
{
    VEL_ASSERT(_ui);
    return _ui;
}

Workspace_Views* Workspace::get_views() const
{
    VEL_ASSERT(_views);
    return _views;
}

Workspace_colors* Workspace::get_colors() const
{
    VEL_ASSERT(_colors);
    return _colors;
}

QString Workspace::get_last_status_detail() const
{
    return get_status()->get_last_detail();
}

WorkspaceFileSet Workspace::get_file_info() const
{
    QMutexLocker lock(&mutex);
    return file_info;
}

void Workspace::set_file_info(const WorkspaceFileSet& info)
{
    bool shown_change = false;
    {
        QMutexLocker lock(&mutex);
        shown_change = info.name != file_info.name || info.saved != file_info.saved;
        file_info = info;
    }
    if (shown_change) {
        emit updateTabText(this);
    }
}

void Workspace::set_modified(bool modified)
{
    if (!modified && _device != nullptr) {
        resets_seen_ = _device->get_trs_manager().get_reset_count();
    }
    bool changed = false;
    {
        QMutexLocker lock(&mutex);
        changed = file_info.saved == modified;
        file_info.saved = !modified;
    }
    if (changed) {
        emit updateTabText(this);
    }
}

void Workspace::start()
{
    capture_started_ = true;
    resets_seen_ = get_device()->get_trs_manager().get_reset_count();
    WaveformsSet waveforms = get_ui()->get_waveforms_set();
    waveforms.capture_flag = get_device()->get_trigger_set(0).center_on_trigger;
    get_ui()->set_waveforms_set(waveforms);
    get_device()->start_sequence();
}

void Workspace::note_captured_data()
{
    // A capture clears the store before it fills it again: from then on the
    // workspace no longer holds what its file holds.
    if (!capture_started_ || _device == nullptr) {
        return;
    }
    const std::uint64_t resets = _device->get_trs_manager().get_reset_count();
    if (resets_seen_.exchange(resets) != resets) {
        set_modified(true);
    }
}

void Workspace::abort()
{
    get_device()->abort_sequence();
}

bool Workspace::is_quiet() const
{
    return _device == nullptr || _device->is_quiet();
}

void Workspace::close_later()
{
    if (closing_) {
        return;
    }
    closing_ = true;
    if (_device == nullptr) {
        deleteLater();
        return;
    }
    // Asked here, on the GUI thread: the capture and every script stop at
    // once, and the thread below only waits for them.
    _device->abort_sequence();
    // The time blocks' computations end too: all are cancelled in one step
    // here, and the thread below waits only for those already running.
    _device->get_annotations().get_timeblocks().cancel_all();
    teardown_scripts_ = scripts_held_from_restarting();
    for (const auto& script : teardown_scripts_) {
        script->stop_in_background();
    }
    teardown_ = std::thread([this, scripts = teardown_scripts_]() mutable {
        // Also those that a holder keeps beyond the workspace (a wizard's
        // page): they touch none of its stores once it has gone.
        _device->get_script_manager().release_scripts(scripts);
        // Never the last holder: the scripts are let go on the GUI thread.
        scripts.clear();
        // A firmware update is never given up halfway: its core's thread is
        // waited out here rather than by the GUI thread deleting the core.
        while (_device->family().firmware_update_running()) {
            std::this_thread::sleep_for(firmware_update_poll);
        }
        _device->shut_down();
        QMetaObject::invokeMethod(
            this, [this] { deleteLater(); }, Qt::QueuedConnection);
    });
}

void Workspace::dialog_ended()
{
    if (open_dialogs_ == 0 || --open_dialogs_ > 0)
        return;
    // Queued: what waits for the end (a tab's close) may delete the
    // workspace, which the dialog's caller may still be using.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (open_dialogs_ == 0)
                emit dialogsEnded();
        },
        Qt::QueuedConnection);
}

std::vector<std::shared_ptr<script::base>> Workspace::scripts_held_from_restarting()
{
    Script_manager& scripts = _device->get_script_manager();
    // Data that comes while they stop must not start the decoders again.
    for (const auto& decoder : scripts.get_decoders()) {
        decoder->hold_restarts(true);
    }
    return scripts.made_scripts();
}

void Workspace::showCompatibilityOnWebsite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(hw::get_compatibility_url())));
}
