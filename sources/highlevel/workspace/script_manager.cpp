/*
 * Makes, removes and restores the decoder, trigger, signal builder and pattern-generator scripts
 * of a workspace. Decoders and triggers are handed a shared notification, which a notifier thread
 * turns into a list-changed signal on the manager's own thread. A removed script leaves its list
 * at once but is held in a retiring list until its run has ended. The lists change under one
 * mutex, so that an export on a worker can copy them while the GUI thread edits. On destruction
 * the scripts are released first, then the notifier is joined, and only then are the lists
 * emptied.
 */
#include "highlevel/workspace/script_manager.h"

#include "features/extended_channels/vac_manager.h"
#include "features/oci/oci_core.h"
#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "features/scripting/source.h"
#include "features/scripting/trigger/trigger.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_core.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/device_identification.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QMessageLogger>
#include <QVector>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Given to the logger as the function name, so that import warnings carry the same origin
// whichever helper or lambda issues them.
constexpr const char* import_function_text = "QDataStream& Script_manager::import_class(QDataStream&)";

// The caller passes its own __LINE__, so the log record points at the check that failed and not at
// this helper.
void import_warning(int line, const QString& text)
{
    QMessageLogger(__FILE__, line, import_function_text).warning().noquote() << text;
}

// A stored path must name a file inside the script library folder, also
// once links are resolved: a workspace file must not start any script on disk.
bool stored_script_is_in_library(const QString& path)
{
    // A path can be refused by the lookup itself; one that passes must still be an existing file,
    // so a folder or a missing script is turned down here too.
    const script::source src = script::library_source(path);
    if (src.refused || !src.file.isFile()) {
        return false;
    }
    // The trailing slash ends the prefix at a folder boundary: with the root "/lib/scripts/" the
    // file "/lib/scripts_old/a" does not match, while "/lib/scripts" alone would let it through.
    const QString root = QDir(script::library_folder()).canonicalPath() + QLatin1Char('/');
    return src.file.canonicalFilePath().startsWith(root);
}

} // namespace

Script_manager::Script_manager(Workspace& workspace, trs::manager& transitions, vel::semaphore& new_data,
                               const stores& storages, const std::array<vnt_core*, 2>& triggers,
                               TriggerSet& trigger_set_a, TriggerSet& trigger_set_b,
                               const QString& model_name, const console_fn& console)
    : workspace_(workspace), transitions_(transitions), new_data_(new_data), storages_(storages),
      triggers_(triggers), trigger_set_a_(trigger_set_a), trigger_set_b_(trigger_set_b),
      model_name_(model_name), console_(console), console_link_(std::make_shared<console_link>())
{
    // Script callbacks hold this link and not the manager, so clearing the one target later cuts
    // all of them off together.
    console_link_->target = &console_;
    // Started last: the thread uses the semaphore, the gate and the stop flag at once, so they
    // must be built by then.
    notifier_ = std::thread(&Script_manager::th_notify, this);
}

Script_manager::~Script_manager()
{
    // Whoever keeps a script made here keeps it without this workspace.
    release_scripts(made_scripts());
    // The request goes before the notify: the wait it wakes then finds the stop and announces
    // nothing. Without the notify the join would sit out the rest of the current wait.
    notifier_stop_.request();
    notification_.notify();
    notifier_.join();
    // Clearing drops only the manager's share of each script. One that is still held elsewhere
    // lives on, already cut off from the console and the signals by release_scripts.
    retiring_.clear();
    triggers_by_slot_[1].clear();
    triggers_by_slot_[0].clear();
    // A pattern-generator builder keeps its core until it ends itself.
    oci_core_.reset();
    oci_builders_.clear();
    builders_.clear();
    decoders_.clear();
}

// Body of the notifier thread. The wait has a timeout, so the stop flag is looked at again and
// again even when no script reports anything.
void Script_manager::th_notify()
{
    while (!notifier_stop_.requested()) {
        bool taken = false;
        {
            // Held over both the wait and the queuing, so whoever takes the gate knows that no
            // announcement is half made; it is free again during the pause below.
            std::lock_guard<std::mutex> gate(notifier_gate_);
            // A unit taken after the stop request counts as not taken, so no signal is queued for
            // a manager that is being destroyed.
            taken = notification_.wait(vel::timeout{50, false}) && !notifier_stop_.requested();
            if (taken) {
                // Announced on the GUI thread: the lists that listen connect
                // and disconnect there at every binding, and a connection
                // removed while another thread queues a call through it is
                // not reliably let go.
                QMetaObject::invokeMethod(
                    this, [this] { emit script_list_changed(); }, Qt::QueuedConnection);
            }
        }
        // The pause waits on the stop flag instead of sleeping, so that a request made meanwhile
        // can end it.
        if (taken) {
            // At most one signal per period: reports during the pause
            // collapse into the semaphore's single unit.
            notifier_stop_.wait_for(std::chrono::milliseconds(50));
        }
        // Rounds that took nothing count as well, so the number goes on rising for as long as the
        // thread runs.
        ++notifier_rounds_;
    }
}

// The colours go two ways: the stored copy serves decoders made later, which add_decoder fills
// from it, and the loop reaches those that already exist.
void Script_manager::set_channel_colors(const std::vector<QColor>& colors)
{
    {
        // The scope ends before the decoders are called, so the colours lock is not held while
        // their code runs.
        std::lock_guard<std::mutex> lock(colors_mutex_);
        channel_colors_ = colors;
    }
    // The decoders already made read the new colours from their next call on.
    const QVector<QColor> copy(colors.begin(), colors.end());
    for (const std::shared_ptr<script::decoder>& decoder : decoders_) {
        if (decoder)
            decoder->set_channel_colors(copy);
    }
}

std::vector<QColor> Script_manager::get_channel_colors() const
{
    // The copy is made under the lock, so the caller can walk it while another thread replaces the
    // colours.
    std::lock_guard<std::mutex> lock(colors_mutex_);
    return channel_colors_;
}

// The callback owns a share of the link, so it can still be called once the manager is gone. With
// a target that holds a function the line is forwarded, with no target it goes to the debug log,
// and with a target whose function is empty it is dropped.
script::console::append_callback Script_manager::runner_console()
{
    return [link = console_link_](const QString& source, const QString& text, std::int64_t sample, int type) {
        // Shared, so that several scripts can write at once. release_scripts takes the same mutex
        // exclusively and therefore waits for lines being written before it clears the target.
        std::shared_lock<std::shared_mutex> lock(link->mutex);
        if (link->target != nullptr && *link->target) {
            (*link->target)(source, text, sample, static_cast<QtMsgType>(type));
        } else if (link->target == nullptr) {
            // A script kept beyond its workspace (a page a dialog draws
            // again) has no script log left: its lines, the refusals of
            // what it can no longer reach among them, are for the developer.
            qDebug().noquote() << "Script line after its workspace closed:" << text << source;
        }
    };
}

// Takes lists_mutex_ itself, so the add methods call it before they lock that mutex for their own
// list.
void Script_manager::keep_made(const std::shared_ptr<script::base>& script)
{
    std::lock_guard<std::mutex> lists(lists_mutex_);
    // The entries are weak and prolong no script's life; sweeping the dead ones at each addition
    // keeps the list from growing with every script ever made.
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const auto& s) { return s.expired(); }),
                made_.end());
    made_.push_back(script);
}

// Also finds scripts that have left every list but are still held by someone else, which
// all_scripts() cannot see. The returned pointers keep them alive while they are being released.
std::vector<std::shared_ptr<script::base>> Script_manager::made_scripts() const
{
    std::vector<std::shared_ptr<script::base>> alive;
    std::lock_guard<std::mutex> lists(lists_mutex_);
    for (const auto& each : made_) {
        if (auto script = each.lock())
            alive.push_back(std::move(script));
    }
    return alive;
}

// Works in two passes so that the stops overlap: every script is asked to stop before the first is
// waited for. Three scripts needing a second each then take about one second together, not three.
void Script_manager::release_scripts(const std::vector<std::shared_ptr<script::base>>& scripts)
{
    {
        // Once this lock is held no callback is inside the console, and later ones find the null
        // target, so the console may go away afterwards.
        std::unique_lock<std::shared_mutex> cut(console_link_->mutex);
        console_link_->target = nullptr;
    }
    for (const auto& each : scripts) {
        // Nothing a script announces from now on is for this manager.
        disconnect(each.get(), nullptr, this, nullptr);
        each->stop_in_background();
    }
    // Each leave waits for the stop on its way, then ends the rest.
    for (const auto& each : scripts) {
        each->leave_workspace();
    }
}

// Lists and announces the decoder, then gives it a trigger runner for each trigger core present if
// its descriptor has that capability. The decoder is not started here, so that a caller such as
// import_entry can load its settings first.
std::shared_ptr<script::decoder> Script_manager::add_decoder(const QString& path)
{
    const std::vector<QColor> colors = get_channel_colors();
    const script::console::append_callback console = runner_console();
    auto decoder = std::make_shared<script::decoder>(
        path, console, model_name_, &transitions_, &notification_, storages_.hex, storages_.packet,
        storages_.raw, storages_.decoder_items, QVector<QColor>(colors.begin(), colors.end()),
        storages_.analog_channels);
    keep_made(decoder);
    {
        std::lock_guard<std::mutex> lists(lists_mutex_);
        decoders_.push_back(decoder);
    }
    relay_status(*decoder);
    decoder->set_script_instance_name(decoder->get_descriptor().name);
    emit script_list_changed();

    if (decoder->get_descriptor().has_capability(script::capability::trigger)) {
        for (std::size_t slot = 0; slot < triggers_.size(); ++slot) {
            // A null core means there is nothing to trigger in this slot: with only the first core
            // present the decoder gets one runner, in slot 0.
            if (triggers_[slot] == nullptr) {
                continue;
            }
            // The runner shares the script path and is built from the decoder's gui and id;
            // has_decoder_id() later finds it by that id. The channel callback fetches the device
            // anew at each call.
            auto runner = std::make_shared<script::trigger>(
                *triggers_[slot], decoder->get_gui(), decoder->get_id(), path, console, model_name_,
                &transitions_, &notification_,
                [this](int channel) { return workspace_.get_device()->trigger_channel(channel); });
            // A steps build ends on the script's thread (a decoder's new
            // settings start one): whether the slot can still trigger shows
            // once it has ended.
            const script::id id = runner->get_id();
            // The id is compared when the queued status arrives, not when it is sent, so a runner
            // that has lost its selection meanwhile no longer refreshes the trigger display.
            connect(
                runner.get(), &script::base::status_changed, this,
                [this, id, slot](script::status status) {
                    if (status == script::status::idle && selected_[slot] == id)
                        emit actualise_trigger_gui();
                },
                Qt::QueuedConnection);
            keep_made(runner);
            // Locked only after keep_made, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lists(lists_mutex_);
            triggers_by_slot_[slot].push_back(std::move(runner));
        }
    }
    return decoder;
}

// The triggers go first, as they were built from this decoder. Its stored results are cleared here
// at once, and again in reap_retired, because a run that is still ending can add more after this
// call.
void Script_manager::remove_decoder(quint64 decoder_id)
{
    remove_trigger_with_decoder_id(decoder_id);
    {
        std::lock_guard<std::mutex> lists(lists_mutex_);
        // The partition keeps the order of the decoders that stay and gathers the leaving ones,
        // still intact, at the tail. std::remove_if would leave unspecified values there, and
        // retire needs the real pointers.
        const auto removed =
            std::stable_partition(decoders_.begin(), decoders_.end(),
                                  [decoder_id](const auto& d) { return !d->has_id(decoder_id); });
        for (auto it = removed; it != decoders_.end(); ++it) {
            retire(*it);
        }
        decoders_.erase(removed, decoders_.end());
    }
    storages_.analog_channels.remove_by_owner(static_cast<qint64>(decoder_id));
    clear_decoded_items(decoder_id);
    emit script_list_changed();
}

void Script_manager::remove_decoder_at(int index)
{
    // An index outside the list makes at() throw; -1 turns into the largest size_t and is caught
    // the same way.
    remove_decoder(decoders_.at(static_cast<std::size_t>(index))->get_id());
}

// In each slot the selected trigger is dealt with before the list is cut, because
// get_selected_trigger searches that list by id and would no longer find it afterwards.
void Script_manager::remove_trigger_with_decoder_id(quint64 decoder_id)
{
    bool trigger_changed = false;
    for (std::size_t slot = 0; slot < triggers_by_slot_.size(); ++slot) {
        const auto selected = get_selected_trigger(static_cast<int>(slot));
        if (selected && selected->has_decoder_id(decoder_id)) {
            vnt_core* core = triggers_[slot];
            // A core in another mode keeps its mode and steps; only the selection is cleared then.
            if (core != nullptr && core->mode.load() == vnt::mode_t::protocol) {
                // The mode is switched off before the steps are emptied: the other way round,
                // another thread could find protocol mode with no steps.
                core->mode.store(vnt::mode_t::none);
                std::atomic_thread_fence(std::memory_order_seq_cst);
                core->steps.clear();
                // The stored trigger settings follow the core, so that both say none.
                trigger_set(static_cast<int>(slot)).mode = static_cast<quint8>(vnt::mode_t::none);
                trigger_changed = true;
            }
            // This lock ends with the block. The same mutex is locked again right below, so
            // widening this scope would deadlock.
            std::lock_guard<std::mutex> lists(lists_mutex_);
            selected_[slot] = no_selection;
        }
        std::lock_guard<std::mutex> lists(lists_mutex_);
        auto& list = triggers_by_slot_[slot];
        const auto removed = std::stable_partition(
            list.begin(), list.end(), [decoder_id](const auto& t) { return !t->has_decoder_id(decoder_id); });
        for (auto it = removed; it != list.end(); ++it) {
            retire(*it);
        }
        list.erase(removed, list.end());
    }
    // Sent once for both slots and with no lock held, so a slot that is called directly may use
    // methods that lock the lists.
    if (trigger_changed) {
        emit actualise_trigger_gui();
    }
}

// Covers the four item stores, which are keyed by decoder id. Analog channels are not among them:
// the callers remove those by owner.
void Script_manager::clear_decoded_items(quint64 decoder_id)
{
    storages_.hex.clear(decoder_id);
    storages_.packet.clear(decoder_id);
    storages_.raw.clear(decoder_id);
    storages_.decoder_items.clear_source(decoder_id);
}

// The builder is handed new_data_, not the notification that decoders and triggers get, and it is
// not started here.
std::shared_ptr<script::builder> Script_manager::add_builder(const QString& path)
{
    auto builder = std::make_shared<script::builder>(script::builder::variant_t::signal, path,
                                                     runner_console(), model_name_, &transitions_,
                                                     transitions_.get_channel_stores(), &new_data_);
    relay_status(*builder);
    keep_made(builder);
    std::lock_guard<std::mutex> lists(lists_mutex_);
    builders_.push_back(builder);
    return builder;
}

// The signal carries the id by value, so it still names the script when the script has left its
// list by the time the queued call arrives.
void Script_manager::relay_status(script::base& script)
{
    // Lives as long as the script or this manager: neither goes while the
    // script's worker runs.
    const script::id id = script.get_id();
    connect(
        &script, &script::base::status_changed, this,
        [this, id](script::status status) { emit script_status_changed(id, status); }, Qt::QueuedConnection);
}

// An id that is not in the list leaves an empty tail, and nothing changes.
void Script_manager::remove_builder(quint64 builder_id)
{
    std::lock_guard<std::mutex> lists(lists_mutex_);
    const auto removed = std::stable_partition(
        builders_.begin(), builders_.end(), [builder_id](const auto& b) { return !b->has_id(builder_id); });
    for (auto it = removed; it != builders_.end(); ++it) {
        retire(*it);
    }
    builders_.erase(removed, builders_.end());
}

void Script_manager::remove_builder_at(int index)
{
    std::lock_guard<std::mutex> lists(lists_mutex_);
    // Retired while the list still holds it. at() also checks the index, which the iterator
    // arithmetic of the erase does not.
    retire(builders_.at(static_cast<std::size_t>(index)));
    builders_.erase(builders_.begin() + index);
}

// Callers hold lists_mutex_, so nothing in here may lock it. The script is not waited for: it
// moves to retiring_ and is let go later by reap_retired.
void Script_manager::retire(std::shared_ptr<script::base> script)
{
    // Retired before it is stopped: new data must not start it again
    // between its stop and its release here, which would then wait for that
    // run on the GUI thread.
    script->retire([this] {
        // Queued even if the script ends immediately, so that reap_retired cannot run before the
        // script has been added to retiring_ below.
        QMetaObject::invokeMethod(
            this, [this] { reap_retired(); }, Qt::QueuedConnection);
    });
    retiring_.push_back(std::move(script));
}

// One call takes every script that has ended by now, so a later queued call may find nothing left
// to do. Scripts still running move to the front and stay.
void Script_manager::reap_retired()
{
    const auto ended = std::stable_partition(retiring_.begin(), retiring_.end(),
                                             [](const auto& s) { return !s->retirement_ended(); });
    for (auto it = ended; it != retiring_.end(); ++it) {
        // Clears what a decoder stored between its removal from the list and the end of its last
        // run. The id is read from the script, so this comes before the erase.
        if ((*it)->get_kind() == script::kind::decoder) {
            const script::id id = (*it)->get_id();
            storages_.analog_channels.remove_by_owner(static_cast<qint64>(id));
            clear_decoded_items(id);
        }
    }
    retiring_.erase(ended, retiring_.end());
}

// Retiring scripts are included, since they may still be running although they are in no list any
// more.
std::vector<std::shared_ptr<script::base>> Script_manager::all_scripts() const
{
    std::vector<std::shared_ptr<script::base>> all(retiring_.begin(), retiring_.end());
    all.insert(all.end(), decoders_.begin(), decoders_.end());
    all.insert(all.end(), builders_.begin(), builders_.end());
    all.insert(all.end(), oci_builders_.begin(), oci_builders_.end());
    for (const auto& slot : triggers_by_slot_) {
        all.insert(all.end(), slot.begin(), slot.end());
    }
    return all;
}

// Reads the list without the mutex, like the other getters: the lists are changed on the GUI
// thread, so these calls belong there. A bad index throws.
std::shared_ptr<script::builder> Script_manager::get_builder(int index) const
{
    return builders_.at(static_cast<std::size_t>(index));
}

// An unknown id gives an empty pointer, where the lookup by index throws.
std::shared_ptr<script::builder> Script_manager::get_builder_by_id(script::id id) const
{
    for (const auto& b : builders_) {
        if (b->has_id(id)) {
            return b;
        }
    }
    return {};
}

// Decided by the device model alone, and asked anew at each call.
bool Script_manager::has_pattern_generator() const
{
    const hw::model_t model = workspace_.get_device()->get_model();
    return model == hw::model_t::vt7l || model == hw::model_t::vt7h;
}

std::shared_ptr<script::oci_builder> Script_manager::add_oci_builder(const QString& path)
{
    // Both conditions are for the caller to meet. import_refusal tests them beforehand, so a
    // stored file that breaks them is skipped and does not reach these asserts.
    VEL_ASSERT(oci_builders_.size() < 1);
    VEL_ASSERT(has_pattern_generator());
    Workspace_device& device = *workspace_.get_device();
    oci_core_ = std::make_shared<oci::core>(static_cast<std::uint16_t>(device.get_model()),
                                            device.vt7g_get_oci_interface());
    // The builder drives the core from its worker: the core goes only after
    // the builder, whoever holds the builder last.
    std::shared_ptr<oci::core> core = oci_core_;
    // The deleter holds its own share of the core and is destroyed only after it has deleted the
    // builder. The core therefore outlasts the builder even when oci_core_ has been reset or
    // replaced by then.
    std::shared_ptr<script::oci_builder> builder(
        new script::oci_builder(path, runner_console(), model_name_, &transitions_, core.get(), &new_data_),
        [core](script::oci_builder* b) { delete b; });
    keep_made(builder);
    {
        std::lock_guard<std::mutex> lists(lists_mutex_);
        oci_builders_.push_back(builder);
    }
    relay_status(*builder);
    builder->set_script_instance_name(builder->get_descriptor().name);
    emit oci_list_changed();
    return builder;
}

void Script_manager::remove_oci_builder(quint64 builder_id)
{
    {
        std::lock_guard<std::mutex> lists(lists_mutex_);
        const auto removed =
            std::stable_partition(oci_builders_.begin(), oci_builders_.end(),
                                  [builder_id](const auto& b) { return !b->has_id(builder_id); });
        for (auto it = removed; it != oci_builders_.end(); ++it) {
            retire(*it);
        }
        oci_builders_.erase(removed, oci_builders_.end());
    }
    // Emitted after the lock scope, so that a listener called directly can use methods that take
    // lists_mutex_.
    emit oci_list_changed();
}

void Script_manager::remove_oci_builder_at(int index)
{
    {
        std::lock_guard<std::mutex> lists(lists_mutex_);
        retire(oci_builders_.at(static_cast<std::size_t>(index)));
        oci_builders_.erase(oci_builders_.begin() + index);
    }
    emit oci_list_changed();
}

std::shared_ptr<script::oci_builder> Script_manager::get_oci_builder(int index) const
{
    // With at most one builder in the list, 0 is the only index that does not throw.
    return oci_builders_.at(static_cast<std::size_t>(index));
}

std::shared_ptr<script::oci_builder> Script_manager::get_oci_builder_by_id(script::id id) const
{
    for (const auto& b : oci_builders_) {
        if (b->has_id(id)) {
            return b;
        }
    }
    return {};
}

// Stores only the id, and starts no build. If the decoder has no trigger in this slot the earlier
// selection stays, and a slot number out of range throws.
void Script_manager::select_trigger(quint64 decoder_id, int slot)
{
    for (const auto& t : triggers_by_slot_.at(static_cast<std::size_t>(slot))) {
        if (t->has_decoder_id(decoder_id)) {
            std::lock_guard<std::mutex> lists(lists_mutex_);
            selected_[static_cast<std::size_t>(slot)] = t->get_id();
        }
    }
}

bool Script_manager::refresh_trigger_for_decoder(quint64 decoder_id)
{
    return rebuild_selected_triggers(
        [decoder_id](const script::trigger& selected) { return selected.has_decoder_id(decoder_id); });
}

bool Script_manager::refresh_triggers()
{
    return rebuild_selected_triggers([](const script::trigger&) { return true; });
}

// Restarts the build of each selected trigger that passes the filter and whose core is in protocol
// mode. False means that at least one old build did not stop in time; its new build is requested
// all the same. With nothing to rebuild the result is true.
bool Script_manager::rebuild_selected_triggers(const std::function<bool(const script::trigger&)>& which)
{
    bool built_at_once = true;
    for (std::size_t slot = 0; slot < triggers_by_slot_.size(); ++slot) {
        const auto selected = get_selected_trigger(static_cast<int>(slot));
        vnt_core* core = triggers_[slot];
        // The order of the tests matters: the filter takes a reference, so an empty selection is
        // ruled out first, and the core is checked for null before its mode is read.
        if (!selected || !which(*selected) || core == nullptr || core->mode.load() != vnt::mode_t::protocol) {
            continue;
        }
        // A build for the old settings may be held in a call that no stop
        // reaches (a file on a stalled mount): the GUI thread waits for it
        // only so long, and the new build then follows its stop.
        if (selected->is_building() && !selected->stop_within(script::base::front_end_wait)) {
            built_at_once = false;
            const QString text = QStringLiteral("The trigger script is still building its steps and did not "
                                                "stop; the trigger is built again with the new settings once "
                                                "it has ended.");
            selected->get_console().warning(text, -1);
            qWarning().noquote() << text;
        }
        // Emptied right before the new build: a stopped build appends nothing after it.
        selected->start([core] { core->steps.clear(); });
    }
    return built_at_once;
}

bool Script_manager::all_decoders_busy() const
{
    // std::all_of is true for an empty range, so without this test a workspace with no decoder
    // would count as busy.
    if (decoders_.empty()) {
        return false;
    }
    return std::all_of(decoders_.begin(), decoders_.end(),
                       [](const auto& d) { return d->get_engine().is_running(); });
}

std::shared_ptr<script::decoder> Script_manager::get_decoder(int index) const
{
    return decoders_.at(static_cast<std::size_t>(index));
}

std::shared_ptr<script::decoder> Script_manager::get_decoder_by_id(script::id id) const
{
    for (const auto& d : decoders_) {
        if (d->has_id(id)) {
            return d;
        }
    }
    return {};
}

// Returns a copy, which keeps the runners alive for the caller even if they are removed meanwhile.
std::vector<std::shared_ptr<script::trigger>> Script_manager::get_triggers(int slot) const
{
    return triggers_by_slot_.at(static_cast<std::size_t>(slot));
}

std::shared_ptr<script::trigger> Script_manager::get_trigger(int index, int slot) const
{
    return triggers_by_slot_.at(static_cast<std::size_t>(slot)).at(static_cast<std::size_t>(index));
}

// Searches one slot only: a decoder has a separate runner, with an id of its own, in each slot.
std::shared_ptr<script::trigger> Script_manager::get_trigger_by_id(script::id id, int slot) const
{
    for (const auto& t : triggers_by_slot_.at(static_cast<std::size_t>(slot))) {
        if (t->has_id(id)) {
            return t;
        }
    }
    return {};
}

// Null when nothing is selected, and also when the selected id is no longer in the slot's list.
std::shared_ptr<script::trigger> Script_manager::get_selected_trigger(int slot) const
{
    const script::id selected = selected_.at(static_cast<std::size_t>(slot));
    return selected == no_selection ? nullptr : get_trigger_by_id(selected, slot);
}

// Writes the version, the start key, three counted script lists, the trigger slots and the end
// key. import_class reads in exactly this order, so a change to the layout has to be made in both
// and needs a version number that tells them apart.
QDataStream& Script_manager::export_class(QDataStream& stream) const
{
    // Written from a worker while the GUI thread may add or remove scripts:
    // the lists are copied under their lock, each script's record is
    // taken under the script's own.
    std::vector<std::shared_ptr<script::decoder>> decoders;
    std::vector<std::shared_ptr<script::builder>> builders;
    std::vector<std::shared_ptr<script::oci_builder>> oci_builders;
    std::array<std::vector<std::shared_ptr<script::trigger>>, 2> triggers_by_slot;
    std::array<script::id, 2> selected{};
    {
        // One scope for all the lists and the selection, so that they belong to the same moment.
        // The copied pointers keep a script alive if it is removed while it is being written.
        std::lock_guard<std::mutex> lists(lists_mutex_);
        decoders = decoders_;
        builders = builders_;
        oci_builders = oci_builders_;
        triggers_by_slot = triggers_by_slot_;
        selected = selected_;
    }
    stream << section_version << section_start_key;
    // Counts are cast to a fixed 64 bits, so the layout does not depend on the size of size_t.
    stream << static_cast<qint64>(decoders.size());
    for (const auto& d : decoders) {
        // The name stands before the record because the reader must decide from it whether the
        // script may be made at all.
        stream << d->get_source().name;
        d->write(stream);
    }
    stream << static_cast<qint64>(builders.size());
    for (const auto& b : builders) {
        stream << b->get_source().name;
        b->write(stream);
    }
    stream << static_cast<qint64>(oci_builders.size());
    for (const auto& b : oci_builders) {
        stream << b->get_source().name;
        b->write(stream);
    }
    stream << static_cast<qint64>(triggers_by_slot.size());
    for (std::size_t slot = 0; slot < triggers_by_slot.size(); ++slot) {
        stream << static_cast<qint64>(triggers_by_slot[slot].size());
        for (const auto& t : triggers_by_slot[slot]) {
            stream << t->get_gui();
            // The selection is stored as a flag per trigger and not as an id: the reader takes the
            // id of whichever runner it holds at that position.
            stream << (t->get_id() == selected[slot]);
        }
    }
    stream << section_end_key;
    return stream;
}

// Returns an empty string for an entry that may be made, otherwise the reason for skipping it. The
// list number is the position in the stream: 0 decoders, 1 signal builders, 2 pattern generators.
QString Script_manager::import_refusal(int list, const QString& path) const
{
    if (!stored_script_is_in_library(path)) {
        return tr("Script \"%1\": not in the script library").arg(path);
    }
    // A file may list what the device cannot hold: the entry is skipped
    // rather than the at-most-one rule broken.
    if (list == 2 && !has_pattern_generator()) {
        return tr("Pattern generator script \"%1\": the device has no pattern generator").arg(path);
    }
    // Counts the builders already made, so of two such entries in one file the first is taken and
    // the second refused.
    if (list == 2 && !oci_builders_.empty()) {
        return tr("Pattern generator script \"%1\": a workspace holds only one").arg(path);
    }
    return QString();
}

// A record can only be read into an existing script, so damage shows after the script was made. It
// is then removed again and the exception ends the import; scripts from earlier entries stay.
void Script_manager::import_entry(int list, const QString& path, QDataStream& stream)
{
    const auto broken = [&stream] { return stream.status() != QDataStream::Ok; };
    if (list == 0) {
        const auto decoder = add_decoder(path);
        decoder->read(stream);
        if (broken()) {
            remove_decoder(decoder->get_id());
            throw std::runtime_error("Script section cut short");
        }
        // Started only once its stored settings are read in full, so that it does not run with its
        // defaults first. Builders are not started by an import.
        decoder->start();
    } else if (list == 1) {
        const auto builder = add_builder(path);
        builder->read(stream);
        if (broken()) {
            remove_builder(builder->get_id());
            throw std::runtime_error("Script section cut short");
        }
    } else {
        const auto builder = add_oci_builder(path);
        builder->read(stream);
        if (broken()) {
            remove_oci_builder(builder->get_id());
            throw std::runtime_error("Script section cut short");
        }
    }
}

namespace {

// Scripts without a file that take the records of the entries not taken, so
// that the stream goes on behind them; one per kind, made when first needed.
class scratch_scripts
{
public:
    // The same script is reused for every skipped record of its kind, each overwriting the last;
    // it has no path, console or stores.
    script::base& of(script::kind k)
    {
        std::unique_ptr<script::base>& slot = scripts_[static_cast<std::size_t>(k)];
        if (!slot) {
            slot = std::make_unique<script::base>(k, QString(), script::console::append_callback{}, QString(),
                                                  nullptr, nullptr);
        }
        return *slot;
    }

private:
    // Indexed by the numeric value of the kind, so a kind numbered 5 or above would need a larger
    // array.
    std::array<std::unique_ptr<script::base>, 5> scripts_;
};

// In the order of the lists in the stream, so that a skipped record is read by a script of the
// kind that wrote it.
constexpr std::array<script::kind, 3> list_kinds = {script::kind::decoder, script::kind::builder,
                                                    script::kind::pattern_gen};

} // namespace

// Adds the stored scripts to those already present. An unknown version is logged and the rest left
// unread, while a cut stream or a refused count throws std::runtime_error. Version 0 has no
// trigger slots.
QDataStream& Script_manager::import_class(QDataStream& stream)
{
    // Emptied at each import, so the list tells only of the entries refused by the latest one.
    import_skipped_.clear();
    qint32 version = 0;
    // On an empty stream this gives 0, which passes as a version; the first count read below then
    // throws.
    stream >> version;
    if (version != 0 && version != 1) {
        import_warning(__LINE__, QStringLiteral("error version while importing script_manager"));
        return stream;
    }
    qint64 key = 0;
    stream >> key;
    // A wrong key is logged but does not stop the import: the checks on the counts and the stream
    // status decide whether reading goes on.
    if (key != section_start_key) {
        import_warning(__LINE__, QStringLiteral("wrong key start of data"));
    }

    // Every read is checked at once: a damaged count or record must not
    // keep the reader making scripts out of what follows.
    const auto check_stream = [&stream] {
        // QDataStream keeps its first error until it is reset, so one check after several reads
        // catches a failure in any of them.
        if (stream.status() != QDataStream::Ok) {
            throw std::runtime_error("Script section cut short");
        }
    };
    const auto read_count = [&](qint64 most, const char* what) {
        qint64 count = 0;
        stream >> count;
        // Checked before the range: a failed read leaves 0, which would otherwise pass for an
        // empty list.
        check_stream();
        // Both limits are allowed: 0 is an empty list and `most` a full one, while -1 or most + 1
        // is refused before any loop runs.
        if (count < 0 || count > most) {
            throw std::runtime_error(std::string(what) + " of " + std::to_string(count) + " entries refused");
        }
        return count;
    };
    scratch_scripts scratch;

    // Decoders, then signal builders, then pattern-generator builders.
    for (int list = 0; list < 3; ++list) {
        const qint64 count = read_count(max_scripts_per_list, "Script list");
        for (qint64 i = 0; i < count; ++i) {
            QString path;
            stream >> path;
            check_stream();
            const QString refusal = import_refusal(list, path);
            if (refusal.isEmpty()) {
                // No check_stream is needed after this call, as import_entry throws by itself on a
                // broken record.
                import_entry(list, path, stream);
                continue;
            }
            import_warning(__LINE__, QStringLiteral("script skipped: %1").arg(refusal));
            import_skipped_ << refusal;
            // The list stores no record length, so a refused entry is passed over by really
            // reading it; the next path is then read from the right place.
            scratch.of(list_kinds[static_cast<std::size_t>(list)]).read(stream);
            check_stream();
        }
    }

    // These entries make no triggers, since add_decoder has already made them above. They only
    // restore the gui and the selection, matched by position.
    if (version == 1) {
        // Slots and entries beyond the manager's scripts are read and dropped.
        const qint64 slots_count = read_count(max_scripts_per_list, "Trigger slots");
        for (qint64 s = 0; s < slots_count; ++s) {
            // For a file with three slots and a manager with two, s = 2 gives null here and all
            // entries of that slot go to the scratch script.
            const auto* slot = s < static_cast<qint64>(triggers_by_slot_.size())
                                   ? &triggers_by_slot_[static_cast<std::size_t>(s)]
                                   : nullptr;
            const qint64 count = read_count(max_scripts_per_list, "Trigger list");
            for (qint64 i = 0; i < count; ++i) {
                // If the slot holds one trigger and the file lists three, entry 0 is restored and
                // entries 1 and 2 are read into the scratch script.
                const bool held = slot != nullptr && static_cast<qint64>(slot->size()) > i;
                script::base& target = held
                                           ? static_cast<script::base&>(*(*slot)[static_cast<std::size_t>(i)])
                                           : scratch.of(script::kind::trigger);
                bool selected = false;
                stream >> target.get_gui() >> selected;
                check_stream();
                // Acted on only after the stream check, and only for a runner that exists. Should
                // several entries of a slot carry the flag, the last one wins.
                if (held && selected) {
                    std::lock_guard<std::mutex> lists(lists_mutex_);
                    selected_[static_cast<std::size_t>(s)] = target.get_id();
                }
            }
        }
    }

    stream >> key;
    // A missing end key throws, while a wrong one is only logged: by then everything before it has
    // been read and is in place.
    if (stream.status() != QDataStream::Ok) {
        throw std::runtime_error("Script section cut short");
    }
    if (key != section_end_key) {
        if (version == 0) {
            import_warning(__LINE__, QStringLiteral("wrong key end of data"));
        } else {
            import_warning(__LINE__, QStringLiteral("wrong key end of data %1 should be %2")
                                         .arg(key, 0, 16)
                                         .arg(section_end_key, 0, 16));
        }
    }
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Script_manager& manager)
{
    return manager.export_class(stream);
}

// Exceptions of import_class pass through here, so whoever reads a manager from a stream has to
// expect std::runtime_error.
QDataStream& operator>>(QDataStream& stream, Script_manager& manager)
{
    return manager.import_class(stream);
}
