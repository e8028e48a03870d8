/*
 * Two script hosts that answer a script's calls with fixed or preset values and write its actions
 * down as plain text, so a test can compare the lists afterwards. Both pass their file name,
 * console callback and transitions on to the shared base, differing in the script kind. The
 * methods are slots, which lets Qt's meta-object system find them by name.
 */
#pragma once

#include "features/scripting/base.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace decoder_test {

// Stands in for the trigger runner: records the steps a trigger script
// appends and answers the values of both configuration pages.
class fake_trigger : public script::base
{
    Q_OBJECT

public:
    fake_trigger(const QString& file_name, script::console::append_callback cb, trs::manager* transitions)
        : base(script::kind::trigger, file_name, std::move(cb), QStringLiteral("Demo"), transitions, nullptr)
    {}

    QStringList steps;
    QMap<QString, QVariant> decoder_values;
    QMap<QString, QVariant> trigger_values;

public slots:
    // The floats are widened to double and printed with six significant digits, so 0.1f reads
    // "0.1" in the entry, not 0.10000000149.
    void varnet_append(const QString& step_description, float t_min, float t_max)
    {
        steps << step_description + QLatin1Char(' ') + QString::number(static_cast<double>(t_min)) +
                     QLatin1Char(' ') + QString::number(static_cast<double>(t_max));
    }
    // An id the test has not set answers the integer 0, not an invalid QVariant.
    QVariant decoder_gui_get_value(const QString& id) { return decoder_values.value(id, 0); }
    QVariant varnet_gui_get_value(const QString& id) { return trigger_values.value(id, 0); }
    // A trigger of four channels a step over capture channels 0 to 3.
    int varnet_get_channels_count() { return 4; }
    // Channels 0 to 3 map to themselves; 4 or -1 gives -1.
    int varnet_get_trigger_channel(int channel) { return channel >= 0 && channel < 4 ? channel : -1; }
};

// Stands in for the pattern-generator builder: records every call.
class fake_pattern_generator : public script::base
{
    Q_OBJECT

public:
    fake_pattern_generator(const QString& file_name, script::console::append_callback cb,
                           trs::manager* transitions)
        : base(script::kind::pattern_gen, file_name, std::move(cb), QStringLiteral("VT7M"), transitions,
               nullptr)
    {}

    QStringList calls;

public slots:
    void builder_set_io(qlonglong channel, int io_type)
    {
        calls << QStringLiteral("io %1 %2").arg(channel).arg(io_type);
    }
    void builder_set_out_voltage(qlonglong channel, int voltage_mv)
    {
        calls << QStringLiteral("voltage %1 %2").arg(channel).arg(voltage_mv);
    }
    void builder_set_idle_state(qlonglong channel, bool value)
    {
        // The bool is written as a number: true on channel 3 gives "idle 3 1".
        calls << QStringLiteral("idle %1 %2").arg(channel).arg(value);
    }
    qlonglong builder_get_sample_rate() { return 100000000; }
    // Counts down by one per added step, whatever its hold or enclosing loop; after three steps it
    // answers 57497. Starting a chunk does not refill it.
    int builder_get_remaining_trs() { return 57500 - steps_added; }
    void builder_loop_start(uint count) { calls << QStringLiteral("loop %1").arg(count); }
    void builder_loop_end() { calls << QStringLiteral("end loop"); }
    void builder_add_step(const QVector<int>& channels_data, qulonglong hold)
    {
        QStringList levels;
        for (const int level : channels_data)
            levels << QString::number(level);
        // Levels are joined without a separator: {1, 0, 1} held for 50 gives "step 101 50".
        calls << QStringLiteral("step %1 %2").arg(levels.join(QString())).arg(hold);
        ++steps_added;
    }
    void builder_start_chunk() { calls << QStringLiteral("chunk"); }
    // Reports done at once, so a script's wait never blocks.
    bool builder_wait_done()
    {
        calls << QStringLiteral("wait");
        return true;
    }

private:
    int steps_added = 0;
};

} // namespace decoder_test
