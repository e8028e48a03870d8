#include "highlevel/workspace/workspace_device.h"

#include "features/devices/devices_monitor.h"
#include "features/scripting/base.h"
#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/trigger/trigger.h"
#include "features/varnet/vnt_core.h"
#include "global/app_settings.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "hw/exception.h"
#include "hw/status.h"
#include "hw/zelvaro_capture/capture_log.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <utility>

namespace {

constexpr std::uint32_t status_wait_ms = 10;
constexpr std::uint32_t timeblocks_wait_ms = 50;
constexpr auto ocipaused_period = std::chrono::milliseconds(100);
constexpr std::uint32_t answer_poll_ms = 10;

} // namespace

Workspace_device::binding Workspace_device::bind_serial(const std::string& serial)
{
    // Serial numbers also come from files: every table must know this one
    // before anything is built on it.
    binding b{hw::get_device_type(serial), hw::get_model(serial), channels_from_serial(serial)};
    if (b.channels <= 0 || model_name(b.model).isEmpty()) {
        throw hw::exception(hw::HW_invalid_serial_number);
    }
    if (workspace_family::find(b.type) == nullptr) {
        throw hw::exception(hw::HW_not_supported);
    }
    return b;
}

Workspace_device::Workspace_device(std::string serial_number, Workspace& workspace)
    : QObject(nullptr), _workspace(&workspace), _serial_number(std::move(serial_number)),
      _binding(bind_serial(_serial_number)), _hex_storage(new HexDatastorage(this)),
      _packet_storage(new PacketStorage(this)), _raw_storage(new RawDatastorage(this)),
      add_trig_fn([this](qint64 sample) { add_trigger_marker(sample); }), log_fn(hw::capture_log_fn()),
      _type(_binding.type), _model(_binding.model), _channels_count(_binding.channels),
      _trs_manager(static_cast<std::uint64_t>(_channels_count), &_trs_event),
      _vac_manager(new vac::manager(this)), _annotation_notices([this] { emit annotationChanged(); }),
      _annotations(_trs_manager, *_vac_manager), _console_lines([this](const console_coalescer::line& l) {
          emit script_console_msg(l.text, l.context, l.sample, l.type);
      }),
      _console_msg_fn([this](QString a, QString b, qint64 c, QtMsgType d) {
          _console_lines.push({std::move(a), std::move(b), c, d});
      }),
      _trs_editor(static_cast<std::uint64_t>(_channels_count), _trs_manager, &_trs_event)
{
    const workspace_family::context context{static_cast<std::uint8_t>(_channels_count),
                                            _model,
                                            _trs_manager,
                                            add_trig_fn,
                                            log_fn,
                                            _status_event,
                                            _trigger_mode};
    _family = workspace_family::find(_type)(context);
    _hw_status = &_family->status();
    _triggers = {&_family->trigger(0), &_family->trigger(1)};

    const Script_manager::stores storages{*_hex_storage, *_packet_storage, *_raw_storage, _decitems_store,
                                          *_vac_manager};
    _script_manager =
        std::make_unique<Script_manager>(*_workspace, _trs_manager, _trs_event, storages, _triggers,
                                         _trigger_set_a, _trigger_set_b, get_model_name(), _console_msg_fn);

    _annotations.cb.notify = [this] { notify_annotations(); };

    connect(this, &Workspace_device::showYesNoMessageBox, this, &Workspace_device::onShowYesNoMessageDialog);
    connect(this, &Workspace_device::showErrorMessageBox, this, &Workspace_device::onShowErrorMessageDialog);
    connect(_vac_manager, &vac::manager::update_drawing, this, qOverload<>(&Workspace_device::signalChanged));
    connect(this, &Workspace_device::status_changed, this, &Workspace_device::on_status_changed);

    // The run flags are raised before the threads start: a destructor that
    // came first would otherwise clear a flag the thread then sets again, and
    // wait for it forever.
    _timeblocks_run = true;
    _timeblocks_thread = std::make_unique<std::thread>([this] { th_timeblocks(); });
    _status_run = true;
    _status_thread = std::make_unique<std::thread>([this] { th_device_status_monitoring(); });
    _ocipaused_run = true;
    // The pause state is taken here, not when the thread first runs, so a
    // pause that comes before is still noticed.
    const bool paused = _family->pattern_paused();
    _ocipaused_thread = std::make_unique<std::thread>([this, paused] { th_ocipaused(paused); });

    const bool listed = devices_monitor::instance()->is_connected(_serial_number);
    _dev_state = listed ? ready : offline;

    _trs_manager.reset(_family->sampling_period(), trs::manager::all_channels);
    _trigger_set_a.setDefaults();
    if (_family->has_trigger_set_b()) {
        _trigger_set_b.setDefaults();
    }

    if (listed && !is_demo()) {
        if (auto job = _family->creation_job()) {
            run_on_sequence_thread([this, job] { job(*this); });
        }
    }
}

Workspace_device::~Workspace_device()
{
    shut_down();
}

void Workspace_device::shut_down()
{
    _abort_request = true;
    _abort_job.join();
    _sequence_job.join();
    _ocipaused_run = false;
    _timeblocks_run = false;
    _status_run = false;
    _watchers_stop.request();
    _status_event.notify();
    _trs_event.notify();
    for (std::unique_ptr<std::thread>* watcher : {&_ocipaused_thread, &_timeblocks_thread, &_status_thread}) {
        if (*watcher && (*watcher)->joinable()) {
            (*watcher)->join();
        }
    }
    // A block's computation signals the views from its own thread; the
    // views go before the device, so the computations end here, after the
    // time-block thread that restarts them.
    _annotations.get_timeblocks().stop_all();
}

void Workspace_device::run_on_sequence_thread(std::function<void()> job)
{
    const bool joined = _sequence_job.join_if_ended();
    VEL_ASSERT(joined);
    _sequence_job.start(std::move(job), job_end_notice());
}

std::function<void()> Workspace_device::job_end_notice()
{
    return [this] {
        QMetaObject::invokeMethod(
            this, [this] { on_job_ended(); }, Qt::QueuedConnection);
    };
}

void Workspace_device::on_status_changed()
{
    if (_start_pending && is_demo() && !has_running_job() && _dev_state == offline) {
        _start_pending = false;
        start_sequence();
    }
}

void Workspace_device::on_job_ended()
{
    _abort_job.join_if_ended();
    _sequence_job.join_if_ended();
    if (_start_pending && !has_running_job()) {
        _start_pending = false;
        start_sequence();
    }
}

bool Workspace_device::has_running_job() const
{
    return _sequence_job.running() || _abort_job.running();
}

bool Workspace_device::capture_running() const
{
    return _capture_job && has_running_job();
}

bool Workspace_device::start_signal_builder(script::builder& builder)
{
    if (capture_running()) {
        builder.get_console().warning(
            tr("%1 not started: a capture is running. Start it again once the capture has ended.")
                .arg(builder.get_script_instance_name()));
        return false;
    }
    builder.start(get_samples_count(), get_sampling_period());
    return true;
}

void Workspace_device::run_capture_job(std::function<void()> body)
{
    // The job reads these snapshots, never the manager's lists.
    _sequence_builders = _script_manager->get_builders();
    for (int slot = 0; slot < 2; ++slot) {
        _sequence_trigger_scripts[slot] = _triggers[slot]->mode.load() == vnt::mode_t::protocol
                                              ? _script_manager->get_selected_trigger(slot)
                                              : nullptr;
    }
    _capture_job = true;
    for (std::atomic<bool>& armed : _run_trigger_armed) {
        armed = false;
    }
    _run_trigger_met = false;
    // The status bar shows this run's trigger from its start, not the last one's.
    emit runStarted();
    run_on_sequence_thread([this, body = std::move(body)] {
        stop_signal_builders();
        wait_trigger_scripts();
        arm_run_triggers();
        body();
    });
}

void Workspace_device::arm_run_triggers()
{
    for (std::size_t slot = 0; slot < _run_trigger_armed.size(); ++slot) {
        const vnt::mode_t mode = _triggers[slot]->mode.load();
        const std::shared_ptr<script::trigger>& script = _sequence_trigger_scripts[slot];
        // A protocol trigger that its script could not build triggers on nothing.
        _run_trigger_armed[slot] = mode != vnt::mode_t::none && (mode != vnt::mode_t::protocol || !script ||
                                                                 script->get_build_error().isEmpty());
    }
}

bool Workspace_device::trigger_met(int slot) const
{
    return _run_trigger_armed[slot == 1 ? 1 : 0] && _run_trigger_met;
}

void Workspace_device::stop_signal_builders()
{
    // Taken out: a builder removed meanwhile is not kept beyond this job.
    for (const auto& builder : std::exchange(_sequence_builders, {})) {
        if (!builder->run_in_progress())
            continue;
        builder->stop();
        // A run that ended by itself just before the stop leaves the stop's
        // mark; no run starts again while the capture runs.
        builder->set_status(script::status::idle);
    }
}

bool Workspace_device::is_quiet()
{
    // A time block's computation reads the device's data and signals it:
    // a workspace whose blocks compute ends in the background too.
    if (has_running_job() || _family->firmware_update_running() || _script_manager->retiring_count() > 0 ||
        _annotations.get_timeblocks().computing()) {
        return false;
    }
    for (const auto& script : _script_manager->all_scripts()) {
        if (script->get_status() != script::status::idle || script->get_engine().is_running() ||
            script->is_stopping_in_background()) {
            return false;
        }
    }
    return true;
}

void Workspace_device::wait_for_sequence_end()
{
    if (_sequence_job.wait_ended(capture_end_limit)) {
        return;
    }
    // A step that does not look at the abort (a device that opens slowly
    // or does not answer) ends the sequence later: the device is closed,
    // and the status set back, only after it.
    qWarning() << "Stop: the capture sequence did not end within" << capture_end_limit.count()
               << "ms; waiting for it";
    while (!_sequence_job.wait_ended(capture_end_limit)) {
    }
}

bool Workspace_device::ask_yes_no(const QString& text)
{
    _yesno_answer = false;
    _yesno_event.set_count(0);
    _yesno_pending = true;
    emit showYesNoMessageBox(text);
    while (!_yesno_event.wait(vel::timeout{answer_poll_ms, false})) {
        if (_abort_request) {
            _yesno_pending = false;
            return false;
        }
    }
    return _yesno_answer;
}

void Workspace_device::onShowYesNoMessageDialog(QString text)
{
    // Its asker has given up, or gives up at once: a stop was asked.
    if (!_yesno_pending.exchange(false) || _abort_request) {
        return;
    }
    _yesno_answer = workspace_boxes::ask_yes_no(text);
    _yesno_event.notify();
}

void Workspace_device::onShowErrorMessageDialog(QString text)
{
    // A closed workspace shows nothing any more; its errors go to the log.
    if (_workspace->is_closing()) {
        qWarning().noquote() << "Closed workspace:" << text;
        return;
    }
    workspace_boxes::show_error(text);
}

void Workspace_device::notify_annotations()
{
    if (QThread::currentThread() == thread()) {
        _annotation_notices.tell_now();
        return;
    }
    // The computations end in shut_down, before this object goes, and a
    // report still on its way then goes with it.
    _annotation_notices.report();
}

void Workspace_device::notify_status()
{
    _status_event.notify();
}

void Workspace_device::start_sequence()
{
    if (_family->firmware_update_running()) {
        // Opening the device now would break into the flashing; the status
        // shows "Updating firmware" until the update has ended.
        qDebug() << "firmware update running, start refused";
        return;
    }
    _abort_job.join_if_ended();
    _sequence_job.join_if_ended();
    if (has_running_job()) {
        // Whatever still runs (a job, an abort) ends on the abort request;
        // the start follows once it has (on_job_ended), and the GUI thread
        // goes on meanwhile.
        _abort_request = true;
        _start_pending = true;
        return;
    }
    _abort_request = false;
    _last_run_stopped = false;

    if (is_demo()) {
        start_demo();
        return;
    }
    try {
        rethrow_device_exception();
    } catch (...) {
        qDebug() << "exception before start, certainly caused during the last acquisition";
    }
    if (!devices_monitor::instance()->is_connected(get_serial_number())) {
        if (_dev_state != offline) {
            return;
        }
        if (offer_other_device()) {
            start_sequence();
            return;
        }
        emit showErrorMessageBox(tr("Logic analyzer device not connected"));
        _status_event.notify();
        return;
    }
    sequence_job chosen = nullptr;
    switch (_type) {
    case hw::device_t::kt:
        chosen = &Workspace_device::kt_start_sequence;
        break;
    case hw::device_t::vt7g:
        chosen = vt7g_choose_sequence();
        break;
    case hw::device_t::rm3x:
        chosen = &Workspace_device::rm3x_start_sequence;
        break;
    case hw::device_t::pa:
        chosen = &Workspace_device::pa2_start_sequence;
        break;
    case hw::device_t::rm5x:
        chosen = &Workspace_device::rm5x_start_sequence;
        break;
    case hw::device_t::pe6:
        chosen = &Workspace_device::pe6_start_sequence;
        break;
    default:
        return; // not bound yet
    }
    run_capture_job([this, chosen] { (this->*chosen)(); });
}

bool Workspace_device::offer_other_device()
{
    for (const devices_monitor::device_record& entry : devices_monitor::instance()->get_devices()) {
        if (hw::get_model(entry.serial) != _model) {
            continue;
        }
        const QString serial = QString::fromStdString(entry.serial);
        if (ask_yes_no(tr("New device %1 detected, would you like to connect it ?").arg(serial))) {
            QMutexLocker lock(&_mutex);
            _serial_number = entry.serial;
            return true;
        }
    }
    return false;
}

void Workspace_device::start_demo()
{
    if (_dev_state != offline) {
        // The last run has ended, but the status thread has not seen it
        // yet: the start follows once it has (on_status_changed).
        _start_pending = true;
        return;
    }
    using job = void (Workspace_device::*)();
    job body = nullptr;
    switch (_type) {
    case hw::device_t::kt:
        body = &Workspace_device::kt_demo_sequence;
        break;
    case hw::device_t::rm3x:
        body = &Workspace_device::rm3x_demo_sequence;
        break;
    case hw::device_t::vt7g:
        body = &Workspace_device::vt7g_demo_sequence;
        break;
    case hw::device_t::pa:
        body = &Workspace_device::pa2_demo_sequence;
        break;
    case hw::device_t::rm5x:
        body = &Workspace_device::rm5x_demo_sequence;
        break;
    case hw::device_t::pe6:
        body = &Workspace_device::pe6_demo_sequence;
        break;
    default:
        return;
    }
    const AppSettings* settings = AppSettings::global();
    if (settings != nullptr && settings->getZelvaroSet().enable_demo_workspace &&
        _script_manager->decoders_count() == 0 && !_family->current_external_clock()) {
        demo_offer::run(*_workspace);
    }
    // The job reads this snapshot, never the manager's lists.
    _demo_decoders.clear();
    for (const auto& decoder : _script_manager->get_decoders()) {
        const script::descriptor& descriptor = decoder->get_descriptor();
        _demo_decoders.push_back({decoder->get_id(), decoder->get_source().name,
                                  decoder->get_gui().get_items(-1),
                                  descriptor.has_capability(script::capability::demo_builder),
                                  descriptor.has_capability(script::capability::decoder)});
    }
    run_capture_job([this, body] { (this->*body)(); });
}

void Workspace_device::abort_sequence()
{
    if (_family->firmware_update_running()) {
        return; // an update given up halfway leaves the device without firmware
    }
    _start_pending = false;
    if (_abort_request.exchange(true)) {
        return;
    }
    if (_sequence_job.running()) {
        _last_run_stopped = true;
    }
    // An abort runs only while the request is set, and a start clears it
    // only once nothing runs: the previous abort has ended.
    _abort_job.join_if_ended();
    _abort_job.start(
        [this] {
            abort_body();
            // The status bar tells what the stopped run kept (a run whose
            // sequence ends without its close step would not say).
            emit needUpdateStatusInfo();
        },
        job_end_notice());
}

void Workspace_device::abort_body()
{
    if (is_demo()) {
        wait_for_sequence_end();
        return;
    }
    stop_core();
    set_hw_state(hw::state_t::aborting);
    wait_for_sequence_end();
    if (_type == hw::device_t::kt && !kt_abort_close()) {
        return; // reported; the status is back at idle
    }
    if (_type == hw::device_t::vt7g && !vt7g_abort_close()) {
        return;
    }
    if (!family_abort_close()) {
        return;
    }
    set_hw_state(hw::state_t::idle);
}

void Workspace_device::stop_core()
{
    if (_type == hw::device_t::kt) {
        kt_abort_core();
    } else if (_type == hw::device_t::vt7g) {
        vt7g_abort_core();
    }
    family_abort_core();
}

void Workspace_device::set_hw_state(hw::state_t state)
{
    _hw_status->set(state);
    _status_event.notify();
}

std::int32_t Workspace_device::map_state(std::uint8_t hw_state, std::int32_t current) const
{
    switch (static_cast<hw::state_t>(hw_state)) {
    case hw::state_t::idle:
        return !is_demo() && devices_monitor::instance()->is_connected(get_serial_number()) ? ready : offline;
    case hw::state_t::preparing:
        return preparing;
    case hw::state_t::generating:
        return generating;
    case hw::state_t::waiting_trigger:
    case hw::state_t::triggered:
    case hw::state_t::downloading:
    case hw::state_t::uploading:
    case hw::state_t::streaming:
        return busy;
    case hw::state_t::aborting:
        return aborting;
    case hw::state_t::updating_firmware:
        return updating;
    default:
        return current; // an error or an unknown state changes nothing
    }
}

void Workspace_device::th_device_status_monitoring()
{
    while (_status_run) {
        if (!_status_event.wait(vel::timeout{status_wait_ms, false})) {
            continue;
        }
        if (!_status_run) {
            break;
        }
        const std::uint8_t state = _hw_status->get().state;
        const std::int32_t code = map_state(state, _dev_state);
        if (_dev_state.exchange(code) != code) {
            qDebug() << "status" << static_cast<int>(state) << code;
        }
        emit status_changed();
        emit signalChanged(true);
        _watchers_stop.wait_for(std::chrono::milliseconds(status_wait_ms));
    }
}

void Workspace_device::th_timeblocks()
{
    while (_timeblocks_run) {
        if (!_trs_event.wait(vel::timeout{timeblocks_wait_ms, false}) || !_timeblocks_run) {
            continue;
        }
        emit signalChanged(true);
        // New data (a capture, a demo run, a builder's output, an applied
        // overlay): every block measures again what its span holds now.
        _annotations.get_timeblocks().restart_all();
        _watchers_stop.wait_for(std::chrono::milliseconds(timeblocks_wait_ms));
    }
}

void Workspace_device::th_ocipaused(bool paused)
{
    while (_ocipaused_run) {
        if (_watchers_stop.wait_for(ocipaused_period)) {
            break;
        }
        const bool now = _family->pattern_paused();
        if (now != paused) {
            qDebug() << "OCI CHANGED ============================================="
                     << (now ? "true" : "false");
            emit status_changed();
            paused = now;
        }
    }
}
