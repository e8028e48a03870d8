/*
 * Builds the step list of a device trigger by running a script's on_build_trigger function on a
 * worker thread. start stops a run in progress, lets the owner prepare and launches the worker,
 * which lends the decoder's settings to the script's page, runs the script and then checks the
 * steps. The script calls back into the varnet_ slots during that run, and varnet_append is what
 * fills the list. Failures meet in build_error, guarded by trigger_mutex, where the first reason
 * stays until the next run clears it.
 */
#include "features/scripting/trigger/trigger.h"

#include "features/varnet/vnt_core.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace script {

namespace {

// Upper-casing first lets 'r' and 'f' work like 'R' and 'F'. A character without a case of its
// own, an 'X' for instance, means the channel does not matter.
std::uint8_t condition_of(QChar c)
{
    switch (c.toUpper().unicode()) {
    case '1':
        return vnt::cond::high;
    case '0':
        return vnt::cond::low;
    case 'R':
        return vnt::cond::rising;
    case 'F':
        return vnt::cond::falling;
    default:
        return vnt::cond::dont_care;
    }
}

QString script_failed()
{
    return QStringLiteral("The trigger script failed: see the script log.");
}

// A limit that is off is stored as 0.0, which would read as a real time, so the flag decides.
// 0.0015 prints as 1.50e-03.
QString time_text(double seconds, bool ignored)
{
    return ignored ? QStringLiteral("N/A") : QString::number(seconds, 'e', 2);
}

} // namespace

trigger::trigger(vnt_core& core, script::gui& decoder_page, script::id decoder, const QString& file_name,
                 console::append_callback cb_append, const QString& device, trs::manager* transitions,
                 vel::semaphore* notifier, channel_fn channel_of)
    : base(script::kind::trigger, file_name, std::move(cb_append), device, transitions, notifier),
      trigger_core(core), decoder_gui(decoder_page), decoder_id(decoder), step_channel_of(std::move(channel_of))
{
    if (progress_notifier != nullptr)
        progress_notifier->notify();
}

trigger::~trigger()
{
    // The worker reads this object's members: it must end before they go.
    end_background_stop();
    // A start queued behind a background stop could still launch a worker, so that is settled
    // first. Without this stop, join would wait for the script to end by itself.
    stop();
    if (worker.joinable())
        worker.join();
}

script::id trigger::get_decoder_id() const
{
    std::lock_guard<std::mutex> lock(trigger_mutex);
    return decoder_id;
}

bool trigger::has_decoder_id(script::id other) const
{
    std::lock_guard<std::mutex> lock(trigger_mutex);
    return decoder_id == other;
}

QString trigger::get_build_error() const
{
    std::lock_guard<std::mutex> lock(trigger_mutex);
    return build_error;
}

// Takes trigger_mutex itself, so a caller must not hold it: std::mutex is not recursive. A step
// refused in varnet_append stays the reported reason even when the script then fails as a whole.
void trigger::note_build_error(const QString& reason)
{
    std::lock_guard<std::mutex> lock(trigger_mutex);
    if (build_error.isEmpty())
        build_error = reason;
}

void trigger::start(std::function<void()> prepare)
{
    start_after_background_stop([this, prepare = std::move(prepare)] {
        if (!done)
            stop();
        if (prepare)
            prepare();
        worker_startup_procedure();
        launch_worker([this] { worker_body(); });
    });
}

void trigger::worker_body()
{
    {
        std::lock_guard<std::mutex> lock(trigger_mutex);
        build_error.clear();
    }
    // Whatever fails, the run ends with its done procedure.
    bool built = false;
    // built turns true only when build_steps returns. An exception leaves it false, and the
    // general reason is then noted unless a more exact one is already there.
    run_reporting_failure([this, &built] {
        build_steps();
        built = true;
    });
    if (!built)
        note_build_error(script_failed());
    worker_done_procedure();
}

void trigger::build_steps()
{
    // The script reads the decoder's settings through its own page for the
    // length of the run only.
    const std::vector<gui::item> own_items = gui.get_items(-1);
    gui.add_items(decoder_gui.get_items(-1));

    // A stop that arrives before the script is called ends the run here.
    const bool run = my_status.is(script::status::idle) && !abort;
    try {
        if (run) {
            my_status.set(script::status::running);
            engine.run(false, source, QStringLiteral("on_build_trigger"),
                       vel::timeout{build_limit_ms, false});
            // Failed or stopped halfway: the steps it left are not the trigger asked for.
            if (!engine.last_run_ok())
                note_build_error(script_failed());
        }
    } catch (...) {
        // Put back before the exception leaves; otherwise the decoder's items would stay in this
        // page and the next run would save them as its own.
        gui.set_items(own_items, -1);
        throw;
    }
    gui.set_items(own_items, -1);
    if (run) {
        std::string message;
        // The list is checked even after a failed script: the message still reaches the console,
        // while build_error keeps the earlier reason.
        if (!trigger_core.steps.check(message)) {
            console.error(QString::fromStdString(message), -1);
            note_build_error(QString::fromStdString(message));
        }
    }
}

void trigger::varnet_append(const QString& step_description, float t_min, float t_max)
{
    api_call([&] {
        if (!in_workspace())
            return;
        const std::size_t channels = trigger_core.get_caps().channels;
        if (static_cast<std::size_t>(step_description.size()) > channels) {
            console.error(QStringLiteral("\r\n ERROR: Trigger step : ") + step_description +
                              QStringLiteral(" contains too much channels for this workspace."),
                          -1);
            // The other steps alone would trigger on something else.
            note_build_error(
                QStringLiteral("A trigger step has %1 channels; the trigger of this device has %2.")
                    .arg(step_description.size())
                    .arg(channels));
            return;
        }

        vnt::step_t step;
        step.text = step_description.toStdString();
        step.is_delay = false;
        step.level_only = false;
        step.aux_flag = false;
        step.any_change = false;
        // NaN fails the comparison and counts as "no limit", like a negative time.
        step.no_max = !(t_max >= 0.0f);
        step.t_max = step.no_max ? 0.0 : static_cast<double>(t_max);
        // Zero is a real limit: 0 gives no_min false, while -1 gives no_min true with 0.0 stored.
        step.no_min = !(t_min >= 0.0f);
        step.t_min = step.no_min ? 0.0 : static_cast<double>(t_min);
        // The first character stands for the step's highest channel.
        for (std::size_t k = 0; k < static_cast<std::size_t>(step_description.size()); ++k) {
            // With 4 channels, "1R" sets channel 3 to high and channel 2 to rising; channels 1 and
            // 0 keep the condition a new step_t has. The length check above keeps the subtraction
            // from going below zero.
            const std::size_t channel = channels - 1 - k;
            if (channel < step.conditions.size())
                step.conditions[channel] = condition_of(step_description.at(static_cast<int>(k)));
        }
        trigger_core.steps.append(step);
    });
}

void trigger::varnet_print_steps()
{
    api_call([&] {
        if (!in_workspace())
            return;
        const std::size_t count = trigger_core.steps.size();
        console.info(QStringLiteral("** Trigger steps printout, total ") + QString::number(count) +
                         QStringLiteral(" steps"),
                     -1);
        if (count > 0)
            console.info(QStringLiteral("Step index, Description, Tmin, Tmax"), -1);
        // get_step takes a 16-bit index, so at most 65536 steps are printed, 0 to 65535; a larger
        // i would wrap round to the first steps.
        const std::size_t printable =
            std::min<std::size_t>(count, std::numeric_limits<std::uint16_t>::max() + 1u);
        for (std::size_t i = 0; i < printable; ++i) {
            vnt::step_t step;
            try {
                step = trigger_core.steps.get_step(static_cast<std::uint16_t>(i));
            } catch (const std::out_of_range&) {
                // The owner emptied the list meanwhile.
                break;
            }
            console.info(QStringLiteral("Step (") + QString::number(i + 1) + QStringLiteral("):\t") +
                             QString::fromStdString(step.text) + QStringLiteral("\t\t\t") +
                             time_text(step.t_min, step.no_min) + QStringLiteral("\t\t") +
                             time_text(step.t_max, step.no_max),
                         -1);
        }
    });
}

int trigger::varnet_get_channels_count()
{
    return api_call([&] { return in_workspace() ? static_cast<int>(trigger_core.get_caps().channels) : 0; });
}

int trigger::varnet_get_trigger_channel(int channel)
{
    return api_call([&] {
        if (!in_workspace())
            return -1;
        if (channel < 0)
            return -1;
        const int step_channel = step_channel_of ? step_channel_of(channel) : channel;
        const int channels = static_cast<int>(trigger_core.get_caps().channels);
        // With 16 step channels and no mapping function, capture channel 5 gives 5 and capture
        // channel 20 gives -1.
        return step_channel >= 0 && step_channel < channels ? step_channel : -1;
    });
}

QScriptValue trigger::decoder_gui_get_value(const QString& item_id)
{
    // The decoder's page is the decoder's, which may have gone with the workspace.
    return api_call([&]() -> QScriptValue {
        if (!in_workspace())
            return QScriptValue(QScriptValue::UndefinedValue);
        return decoder_gui.get_value(item_id);
    });
}

// Reads this object's own page, so no workspace check is made. During a build that page also holds
// the decoder's items added by build_steps.
QScriptValue trigger::varnet_gui_get_value(const QString& item_id)
{
    return api_call([&]() -> QScriptValue { return gui.get_value(item_id); });
}

} // namespace script
