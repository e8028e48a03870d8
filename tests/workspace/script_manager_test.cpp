#include "workspace_fixture.h"

#include "common/script_gate.h"
#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "features/scripting/trigger/trigger.h"
#include "features/trs/manager.h"
#include "features/views_storage/decitems/items_store.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "scripting/script_test_support.h"

#include <QBuffer>
#include <QDataStream>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace workspace_test;

namespace {

const QString pe6_demo = QStringLiteral("6403125-DEMO");

// Removes a decoder whose script waits at the gate; false when the removal
// waited for the script (the watchdog had to open the gate).
bool removed_without_waiting(Script_manager& manager, script_gate& gate, script::id id)
{
    gate.arm_watchdog();
    manager.remove_decoder(id);
    gate.disarm();
    return !gate.forced();
}

// Counts a signal wherever it is emitted: the notifier thread sends the list
// signal too, where a QSignalSpy's unguarded list would race the test. It
// must outlive the workspace, whose destructor joins that thread.
struct emission_counter
{
    std::atomic<int> count{0};
    template <typename Signal>
    void watch(Script_manager& manager, Signal signal)
    {
        QObject::connect(&manager, signal, [this] { ++count; });
    }
};
const QString vt7l_demo = QStringLiteral("6405731-DEMO");

// A workspace on a stand-in family, with the built-in I2C decoder and a copy
// of it without its trigger part in a temporary script library.
class ScriptManager : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        script::register_builtin_scripts();
        QFile source(script::builtin_scripts_folder() + QStringLiteral("i2c.js"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray text = source.readAll();
        ASSERT_TRUE(text.contains("on_build_trigger"));
        write_script(QStringLiteral("i2c.js"), text);
        QByteArray plain = text;
        write_script(QStringLiteral("plain.js"), plain.replace("on_build_trigger", "on_build_nothing"));
        write_script(QStringLiteral("gen.js"), "function on_build_signals() {}\n");
        write_script(QStringLiteral("pattern.js"), "function on_pattern_generate() {}\n");
    }

    // "gated.js": a decoder that waits at the gate, then runs the rest.
    void write_gated_decoder(const script_gate& gate, const QString& after_the_gate) const
    {
        write_script(QStringLiteral("gated.js"), (QStringLiteral("function on_decode_signals(resume) {") +
                                                  gate.script_statements() + after_the_gate + QStringLiteral("}"))
                                                     .toUtf8());
    }

    static Script_manager& scripts(Workspace& workspace)
    {
        return workspace.get_device()->get_script_manager();
    }

    static QByteArray section(const Script_manager& manager)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << manager;
        return bytes;
    }

    stand_in_family kt{hw::device_t::kt, make_one_slot};
    stand_in_family pe6{hw::device_t::pe6, make_two_slots};
    box_answers boxes;
};

TEST_F(ScriptManager, TriggerScriptsFollowTheCapabilityAndTheSlots)
{
    struct row
    {
        QString serial;
        QString script;
        std::size_t per_slot;
        bool shared_configuration;
    };
    const row cases[] = {
        {kt4_demo, QStringLiteral("i2c.js"), 1, true},
        {QStringLiteral("6401317-DEMO"), QStringLiteral("i2c.js"), 1, true},
        {pe6_demo, QStringLiteral("i2c.js"), 1, false},
        {kt4_demo, QStringLiteral("plain.js"), 0, true},
        {pe6_demo, QStringLiteral("plain.js"), 0, false},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.serial.toStdString() + " " + c.script.toStdString());
        emission_counter listed;
        auto workspace = std::make_unique<Workspace>(c.serial, nullptr);
        Workspace_device& device = *workspace->get_device();
        EXPECT_EQ(&device.get_trigger(0) == &device.get_trigger(1), c.shared_configuration);
        Script_manager& manager = scripts(*workspace);
        listed.watch(manager, &Script_manager::script_list_changed);
        auto decoder = manager.add_decoder(c.script);
        ASSERT_TRUE(decoder);
        EXPECT_GE(listed.count.load(), 1);
        EXPECT_EQ(manager.get_decoder_by_id(decoder->get_id()), decoder);
        EXPECT_FALSE(decoder->get_script_instance_name().isEmpty());
        for (int slot = 0; slot < 2; ++slot) {
            const auto triggers = manager.get_triggers(slot);
            ASSERT_EQ(triggers.size(), c.per_slot);
            for (const auto& t : triggers) {
                EXPECT_TRUE(t->has_decoder_id(decoder->get_id()));
            }
        }
        decoder.reset();
        workspace.reset();
    }
}

TEST_F(ScriptManager, RemovingADecoderResetsTheProtocolTriggersItWasSelectedIn)
{
    // Protocol mode in the slot of the selection: each row's slots.
    struct row
    {
        bool protocol_a;
        bool protocol_b;
        int gui_updates;
    };
    const row cases[] = {{true, true, 1}, {true, false, 1}, {false, false, 0}};
    for (const row& c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol_a) + std::to_string(c.protocol_b));
        Workspace workspace(pe6_demo, nullptr);
        Workspace_device& device = *workspace.get_device();
        Script_manager& manager = scripts(workspace);
        const auto kept = manager.add_decoder(QStringLiteral("i2c.js"));
        const auto removed = manager.add_decoder(QStringLiteral("i2c.js"));
        const bool protocol[2] = {c.protocol_a, c.protocol_b};
        for (int slot = 0; slot < 2; ++slot) {
            manager.select_trigger(removed->get_id(), slot);
            ASSERT_TRUE(manager.get_selected_trigger(slot));
            vnt_core& core = device.get_trigger(slot);
            core.mode.store(protocol[slot] ? vnt::mode_t::protocol : vnt::mode_t::edge_rising);
            core.steps.append(vnt::step_t{});
        }
        QSignalSpy gui(&manager, &Script_manager::actualise_trigger_gui);

        manager.remove_decoder(removed->get_id());

        EXPECT_EQ(gui.count(), c.gui_updates);
        EXPECT_EQ(manager.decoders_count(), 1);
        EXPECT_EQ(manager.get_decoder(0), kept);
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_FALSE(manager.get_selected_trigger(slot));
            ASSERT_EQ(manager.get_triggers(slot).size(), 1u);
            EXPECT_TRUE(manager.get_trigger(0, slot)->has_decoder_id(kept->get_id()));
            const vnt_core& core = device.get_trigger(slot);
            if (protocol[slot]) {
                EXPECT_EQ(core.mode.load(), vnt::mode_t::none);
                EXPECT_EQ(core.steps.size(), 0u);
                EXPECT_EQ(device.get_trigger_set(slot).mode, 99);
            } else {
                EXPECT_EQ(core.mode.load(), vnt::mode_t::edge_rising);
                EXPECT_EQ(core.steps.size(), 1u);
            }
        }
    }
}

// Items of one source in the registry of decoder items.
std::size_t registry_items(decitems::global_store& registry, script::id source)
{
    registry.lock();
    std::size_t items = 0;
    for (std::size_t i = 0; i < registry.store_count(); ++i) {
        if (registry.store_at(i).source_id() == source) {
            items += registry.store_at(i).size();
        }
    }
    registry.unlock();
    return items;
}

TEST_F(ScriptManager, RemovingADecoderTakesEverythingItMadeBeforeTheListSignal)
{
    Workspace workspace(pe6_demo, nullptr);
    Workspace_device& device = *workspace.get_device();
    Script_manager& manager = scripts(workspace);
    const auto kept = manager.add_decoder(QStringLiteral("i2c.js"));
    const auto removed = manager.add_decoder(QStringLiteral("i2c.js"));
    // A run starting now would clear the items placed below.
    for (const auto& d : {kept, removed}) {
        d->hold_restarts(true);
        d->stop();
    }
    for (const auto& d : {kept, removed}) {
        const script::id id = d->get_id();
        device.get_hex_storage().append(id, 0x5a, 0, 10, 20);
        device.get_packet_storage().append(id, true, 0, 10, 20, "frame", "", Qt::red, Qt::blue);
        device.get_raw_storage().append(id, 0, 10, 20, "raw");
        device.get_decitems_store().add_item(id, 0, 10, 20, {"item"}, {}, {}, 0);
        device.get_vac_manager().add(vac::vac_id_t{static_cast<qint64>(id), 0}, "V", 10, Qt::red, "analog");
    }
    ASSERT_EQ(device.get_vac_manager().count(), 2);

    // What is left of the removed decoder when the list signal goes out.
    int signals_seen = 0;
    bool leftovers = true;
    const script::id gone = removed->get_id();
    const auto trigger_of_gone = [&](int slot) {
        const auto triggers = manager.get_triggers(slot);
        return std::any_of(triggers.begin(), triggers.end(),
                           [&](const auto& t) { return t->has_decoder_id(gone); });
    };
    const QMetaObject::Connection watch = QObject::connect(
        &manager, &Script_manager::script_list_changed, &manager,
        [&] {
            ++signals_seen;
            leftovers = manager.get_decoder_by_id(gone) || trigger_of_gone(0) || trigger_of_gone(1) ||
                        device.get_vac_manager().index_of(vac::vac_id_t{static_cast<qint64>(gone), 0}) >= 0 ||
                        device.get_hex_storage().count() != 1 || device.get_packet_storage().count() != 1 ||
                        device.get_raw_storage().count() != 1 ||
                        registry_items(device.get_decitems_store(), gone) != 0;
        },
        Qt::DirectConnection);
    manager.remove_decoder_at(1);
    QObject::disconnect(watch);

    EXPECT_EQ(signals_seen, 1);
    EXPECT_FALSE(leftovers);
    EXPECT_EQ(manager.get_decoders(), std::vector<std::shared_ptr<script::decoder>>{kept});
    for (int slot = 0; slot < 2; ++slot) {
        ASSERT_EQ(manager.get_triggers(slot).size(), 1u);
        EXPECT_TRUE(manager.get_trigger(0, slot)->has_decoder_id(kept->get_id()));
    }
    EXPECT_GE(device.get_vac_manager().index_of(vac::vac_id_t{static_cast<qint64>(kept->get_id()), 0}), 0);
    EXPECT_EQ(registry_items(device.get_decitems_store(), kept->get_id()), 1u);
}

// Removing a decoder whose script still runs (held in a native call, where
// no stop reaches it) returns at once; the script ends on its own, and what
// it wrote until then goes too, once it has ended, with the GUI's events.
TEST_F(ScriptManager, RemovingARunningDecoderReturnsAtOnceAndClearsWhatItWroteOnceEnded)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    write_gated_decoder(gate, QStringLiteral("Zelvaro.dec_item_new(0, 0, 1); Zelvaro.dec_item_end();"
                                             "Zelvaro.vac_create_channel(0, 'V', 'red', 'late');"));
    Workspace workspace(pe6_demo, nullptr);
    Workspace_device& device = *workspace.get_device();
    Script_manager& manager = scripts(workspace);
    // The manager holds the only reference: the removal lets go of it.
    std::weak_ptr<script::decoder> decoder = manager.add_decoder(QStringLiteral("gated.js"));
    const script::id id = decoder.lock()->get_id();
    decoder.lock()->start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));

    EXPECT_TRUE(removed_without_waiting(manager, gate, id)) << "the removal waited for the script";
    EXPECT_EQ(manager.decoders_count(), 0);
    EXPECT_EQ(manager.retiring_count(), 1);

    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return manager.retiring_count() == 0; }));
    EXPECT_EQ(registry_items(device.get_decitems_store(), id), 0u);
    EXPECT_EQ(device.get_vac_manager().count(), 0);
    EXPECT_TRUE(decoder.expired());
}

// Data that comes after a removed decoder's stop has ended, before the GUI
// thread lets the decoder go, must not start it again: letting it go would
// then wait on the GUI thread for that run.
TEST_F(ScriptManager, ARemovedDecoderDoesNotRunAgainForNewDataAndIsLetGoWithoutWaiting)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    write_gated_decoder(gate, QStringLiteral("Zelvaro.dec_item_new(0, 0, 1); Zelvaro.dec_item_end();"));
    // Outlives the workspace, whose decoder's waiter counts in it.
    std::atomic<int> dismissed{0};
    Workspace workspace(pe6_demo, nullptr);
    Workspace_device& device = *workspace.get_device();
    Script_manager& manager = scripts(workspace);
    std::weak_ptr<script::decoder> decoder = manager.add_decoder(QStringLiteral("gated.js"));
    const script::id id = decoder.lock()->get_id();
    decoder.lock()->set_run_observer([&dismissed](script::decoder::run_event event) {
        if (event == script::decoder::run_event::data_dismissed)
            ++dismissed;
    });
    decoder.lock()->start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));

    EXPECT_TRUE(removed_without_waiting(manager, gate, id)) << "the removal waited for the script";

    // The stop ends; its release waits for this thread to serve events.
    gate.forget_arrival();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until([&] {
        const auto held = decoder.lock();
        return held && !held->is_stopping_in_background() && !held->is_running();
    }));
    trs::manager& transitions = device.get_trs_manager();
    const std::uint64_t generation = transitions.get_generation();
    transitions.clear(0);
    transitions.wait_until_watched();
    ASSERT_NE(transitions.get_generation(), generation);
    ASSERT_TRUE(test_wait::until([&] { return dismissed.load() > 0 || gate.reached(); }));
    EXPECT_FALSE(gate.reached()) << "the removed decoder ran again for new data";

    gate.arm_watchdog();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return manager.retiring_count() == 0; }));
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "letting the decoder go waited for a run";
    EXPECT_TRUE(decoder.expired());
    EXPECT_EQ(registry_items(device.get_decitems_store(), id), 0u);
}

// A workspace destroyed while a decoder runs ends the decoder before any of
// its parts goes: the decoder's worker announces new items, analog channels
// and messages to those parts, and a part going during such an announcement
// would leave Qt's record of the connection behind.
TEST_F(ScriptManager, ADestroyedWorkspaceEndsItsScriptsBeforeItsPartsGo)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    write_gated_decoder(gate, QString());
    auto workspace = std::make_unique<Workspace>(pe6_demo, nullptr);
    script::decoder* decoder = scripts(*workspace).add_decoder(QStringLiteral("gated.js")).get();
    decoder->start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));

    int parts_gone = 0;
    int gone_while_running = 0;
    const QObject* parts[] = {workspace->get_ui(), workspace->get_views(), workspace->get_status()};
    for (const QObject* part : parts) {
        QObject::connect(part, &QObject::destroyed, [&] {
            ++parts_gone;
            if (decoder->is_running())
                ++gone_while_running;
        });
    }
    // The gate opens once the decoder is asked to stop. The opener learns of
    // the request through a flag of its own, not through the decoder: its
    // only link to the decoder's end is the pipe, which the sanitizer does
    // not see, so a read of the decoder there would seem to race its free.
    std::atomic<bool> stop_asked{false};
    QObject::connect(decoder, &script::base::status_changed, [&stop_asked](script::status status) {
        if (status == script::status::stopping)
            stop_asked = true;
    });
    std::thread opener([&] {
        if (test_wait::until([&] { return stop_asked.load(); }))
            gate.open();
    });
    workspace.reset();
    opener.join();
    EXPECT_EQ(parts_gone, 3);
    EXPECT_EQ(gone_while_running, 0);
}

// Scripts that holders keep beyond their workspace (a wizard's page until
// its deferred deletion, a dialog, a removed decoder still held), whichever
// way the workspace goes: afterwards none of them touches its stores, its
// trigger configurations, its notifier or its script log. The holders start
// and stop them as they would, and let them go at last.
TEST_F(ScriptManager, ScriptsHeldBeyondTheirWorkspaceTouchNothingOfItOnceItWent)
{
    const struct
    {
        const char* name;
        bool closed_later;
    } ways[] = {{"destroyed", false}, {"closed from the GUI thread", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* workspace = new Workspace(pe6_demo, nullptr);
        const QPointer<Workspace> alive(workspace);
        Script_manager& manager = scripts(*workspace);
        std::shared_ptr<script::decoder> decoder = manager.add_decoder(QStringLiteral("i2c.js"));
        std::shared_ptr<script::decoder> removed = manager.add_decoder(QStringLiteral("plain.js"));
        std::shared_ptr<script::builder> builder = manager.add_builder(QStringLiteral("gen.js"));
        const std::vector<std::shared_ptr<script::trigger>> triggers = manager.get_triggers(0);
        ASSERT_EQ(triggers.size(), 1u);
        manager.remove_decoder(removed->get_id());
        decoder->start();
        // New data for the decoders' waiters while the workspace is there.
        workspace->get_device()->get_trs_manager().clear(0);

        if (way.closed_later) {
            workspace->close_later();
            ASSERT_TRUE(test_wait::until_serving_events([&] { return alive.isNull(); }));
        } else {
            delete workspace;
        }

        // What the holders still do: nothing runs, nothing is written.
        decoder->start();
        removed->start();
        triggers[0]->start();
        builder->start(1000, 1e-6);
        EXPECT_TRUE(builder->wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
        EXPECT_TRUE(builder->get_touched_channels().empty());
        const std::vector<std::shared_ptr<script::base>> held = {decoder, removed, triggers[0], builder};
        for (const auto& script : held) {
            script->stop_in_background();
            script->stop();
            EXPECT_TRUE(script->is_retired());
            EXPECT_FALSE(script->get_engine().is_running());
        }
        decoder->get_console().error(QStringLiteral("written after the workspace went"));
        decoder.reset();
        removed.reset();
        builder.reset();
    }
}

TEST_F(ScriptManager, RefreshRebuildsOnlyASelectedProtocolTrigger)
{
    Workspace workspace(pe6_demo, nullptr);
    Workspace_device& device = *workspace.get_device();
    Script_manager& manager = scripts(workspace);
    const auto decoder = manager.add_decoder(QStringLiteral("i2c.js"));
    vnt_core& protocol = device.get_trigger(0);
    vnt_core& edge = device.get_trigger(1);
    protocol.mode.store(vnt::mode_t::protocol);
    edge.mode.store(vnt::mode_t::edge_rising);
    for (vnt_core* core : {&protocol, &edge}) {
        for (int i = 0; i < 20; ++i) {
            core->steps.append(vnt::step_t{});
        }
    }
    manager.refresh_trigger_for_decoder(decoder->get_id());
    EXPECT_EQ(protocol.steps.size(), 20u) << "refreshed without a selection";

    manager.select_trigger(decoder->get_id(), 0);
    manager.select_trigger(decoder->get_id(), 1);
    manager.refresh_trigger_for_decoder(decoder->get_id());
    manager.get_selected_trigger(0)->wait_worker_done();
    EXPECT_GT(protocol.steps.size(), 0u);
    EXPECT_LT(protocol.steps.size(), 20u);
    EXPECT_EQ(edge.steps.size(), 20u);
}

// A VT7H's trigger sees its master group's channels only. Moving the
// master group away from the decoder's lines and back, with the built-in
// I2C trigger selected in slot A (SDA on A1, SCL on A2): refresh_triggers
// builds it again each time, its script says when it cannot, and a demo run
// arms the slot, and meets it, only while the script could build it.
TEST_F(ScriptManager, RefreshBuildsTheSelectedTriggerForWhatItSeesAndARunArmsItOnlyWhenBuilt)
{
    Workspace workspace(QStringLiteral("6405733-DEMO"), nullptr);
    Workspace_device& device = *workspace.get_device();
    Script_manager& manager = scripts(workspace);
    vt7g::config config = device.get_vt7g_config();
    config.total_samples = 2000;
    device.set_vt7g_config(config);
    const auto decoder = manager.add_decoder(QStringLiteral("i2c.js"));
    script::gui_item sda;
    sda.id = QStringLiteral("ch_sda");
    sda.kind = script::gui_item::ch_selector;
    sda.value = QStringLiteral("0");
    script::gui_item scl = sda;
    scl.id = QStringLiteral("ch_scl");
    scl.value = QStringLiteral("1");
    decoder->get_gui().set_items({sda, scl}, -1);
    manager.select_trigger(decoder->get_id(), 0);
    vnt_core& slot = device.get_trigger(0);
    slot.mode.store(vnt::mode_t::protocol);
    const std::shared_ptr<script::trigger> trigger = manager.get_selected_trigger(0);
    ASSERT_TRUE(trigger);

    const struct
    {
        int master;
        bool built;
    } cases[] = {{100, true}, {101, false}, {100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master);
        config = device.get_vt7g_config();
        for (vt7g::group_t& group : config.groups)
            group.master = false;
        config.group(c.master).master = true;
        device.set_vt7g_config(config);
        EXPECT_TRUE(manager.refresh_triggers());
        trigger->wait_worker_done();
        EXPECT_EQ(trigger->get_build_error().isEmpty(), c.built) << trigger->get_build_error().toStdString();
        EXPECT_EQ(slot.steps.size() > 0, c.built);

        workspace.start();
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return !device.has_running_job() && device.get_dev_state() == Workspace_device::offline;
        }));
        EXPECT_EQ(device.trigger_met(0), c.built);
        EXPECT_FALSE(device.trigger_met(1)) << "slot B has no trigger";
    }
}

TEST_F(ScriptManager, SelectionWithoutAMatchingDecoderStaysAsItWas)
{
    Workspace workspace(pe6_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    const auto with_trigger = manager.add_decoder(QStringLiteral("i2c.js"));
    const auto without = manager.add_decoder(QStringLiteral("plain.js"));
    EXPECT_FALSE(manager.get_selected_trigger(0));
    manager.select_trigger(with_trigger->get_id(), 0);
    const auto selected = manager.get_selected_trigger(0);
    ASSERT_TRUE(selected);
    manager.select_trigger(without->get_id(), 0);
    manager.select_trigger(12345678, 0);
    EXPECT_EQ(manager.get_selected_trigger(0), selected);
    EXPECT_FALSE(manager.get_selected_trigger(1));
    EXPECT_FALSE(manager.all_decoders_busy());
}

TEST_F(ScriptManager, ProgressReportsBeforeTheNotifierWakesGiveOneListChange)
{
    Workspace workspace(kt4_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    const auto decoder = manager.add_decoder(QStringLiteral("plain.js"));
    std::atomic<int> changes{0};
    QObject::connect(
        &manager, &Script_manager::script_list_changed, &manager, [&changes] { ++changes; },
        Qt::DirectConnection);

    std::unique_lock<std::mutex> hold = manager.hold_notifier();
    // What the notifier announced before the hold has been posted by now.
    QCoreApplication::processEvents();
    changes = 0;
    for (int percent = 1; percent <= 20; ++percent) {
        decoder->report_progress(percent);
    }
    const std::uint64_t rounds = manager.notifier_rounds();
    hold.unlock();

    // The notifier announces on this thread.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return changes.load() > 0; }));
    // The round under way when the hold began, the one that took the unit
    // and one more: a second unit, had the reports left one, is signalled by
    // then.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return manager.notifier_rounds() >= rounds + 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.load(), 1);
}

TEST_F(ScriptManager, EmptySectionHasItsFixedForm)
{
    Workspace workspace(kt4_demo, nullptr);
    const QByteArray bytes = section(scripts(workspace));
    ASSERT_EQ(bytes.size(), 68);
    QDataStream in(bytes);
    qint32 version = 0;
    in >> version;
    EXPECT_EQ(version, 1);
    const qint64 expected[] = {0x53637201, 0, 0, 0, 2, 0, 0, 0x53637210};
    for (qint64 value : expected) {
        qint64 read = -1;
        in >> read;
        EXPECT_EQ(read, value);
    }
    EXPECT_TRUE(in.atEnd());
}

TEST_F(ScriptManager, SectionRestoresDecodersAndTheTriggerSelection)
{
    QByteArray bytes;
    {
        Workspace workspace(pe6_demo, nullptr);
        Script_manager& manager = scripts(workspace);
        manager.add_decoder(QStringLiteral("plain.js"));
        const auto decoder = manager.add_decoder(QStringLiteral("i2c.js"));
        manager.add_builder(QStringLiteral("gen.js"));
        manager.select_trigger(decoder->get_id(), 1);
        bytes = section(manager);
    }
    Workspace restored(pe6_demo, nullptr);
    Script_manager& manager = scripts(restored);
    QDataStream in(bytes);
    in >> manager;
    EXPECT_TRUE(in.atEnd());
    ASSERT_EQ(manager.decoders_count(), 2);
    EXPECT_EQ(manager.get_decoder(0)->get_source().name, QStringLiteral("plain.js"));
    const auto i2c = manager.get_decoder(1);
    EXPECT_EQ(i2c->get_source().name, QStringLiteral("i2c.js"));
    EXPECT_FALSE(manager.get_selected_trigger(0));
    const auto selected = manager.get_selected_trigger(1);
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->has_decoder_id(i2c->get_id()));
    ASSERT_EQ(manager.builders_count(), 1);
    EXPECT_EQ(manager.get_builder(0)->get_source().name, QStringLiteral("gen.js"));
    manager.remove_builder(manager.get_builder(0)->get_id());
    EXPECT_EQ(manager.builders_count(), 0);
}

TEST_F(ScriptManager, VersionZeroSectionLoadsWithoutSelections)
{
    QByteArray bytes;
    {
        Workspace workspace(pe6_demo, nullptr);
        Script_manager& manager = scripts(workspace);
        const auto decoder = manager.add_decoder(QStringLiteral("i2c.js"));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        out << qint32{0} << qint64{0x53637201} << qint64{1} << QStringLiteral("i2c.js");
        decoder->write(out);
        out << qint64{0} << qint64{0} << qint64{0x53637210};
    }
    Workspace restored(pe6_demo, nullptr);
    Script_manager& manager = scripts(restored);
    QDataStream in(bytes);
    in >> manager;
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(manager.decoders_count(), 1);
    EXPECT_EQ(manager.get_triggers(0).size(), 1u);
    EXPECT_FALSE(manager.get_selected_trigger(0));
    EXPECT_FALSE(manager.get_selected_trigger(1));
}

// An entry whose script is not in the library (outside the folder, through
// a link, missing) is skipped with its record and named; the entries after
// it are read as usual.
TEST_F(ScriptManager, EntriesOutsideTheLibraryAreSkippedAndTheRestIsRead)
{
    // A file that exists next to the library folder, a link to it inside the
    // folder, and an absolute name of a file inside.
    write_script(QStringLiteral("../outside.js"), "function on_decode_signals() {}\n");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("../outside.js"), folder + QStringLiteral("link.js")));
    const QString paths[] = {
        QStringLiteral("link.js"),         QStringLiteral("missing.js"),
        QStringLiteral("../outside.js"),   folder + QStringLiteral("../outside.js"),
        folder + QStringLiteral("i2c.js"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QByteArray bytes;
        {
            Workspace source(kt4_demo, nullptr);
            Script_manager& manager = scripts(source);
            const auto skipped = manager.add_decoder(QStringLiteral("plain.js"));
            skipped->set_script_instance_name(QStringLiteral("skipped"));
            const auto kept = manager.add_decoder(QStringLiteral("plain.js"));
            kept->set_script_instance_name(QStringLiteral("kept"));
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << qint32{1} << qint64{0x53637201} << qint64{2} << path;
            skipped->write(out);
            out << QStringLiteral("plain.js");
            kept->write(out);
            out << qint64{0} << qint64{0} << qint64{2} << qint64{0} << qint64{0} << qint64{0x53637210};
        }
        Workspace workspace(kt4_demo, nullptr);
        Script_manager& manager = scripts(workspace);
        QDataStream in(bytes);
        in >> manager;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_TRUE(in.atEnd());
        ASSERT_EQ(manager.decoders_count(), 1);
        EXPECT_EQ(manager.get_decoder(0)->get_script_instance_name(), QStringLiteral("kept"));
        EXPECT_EQ(manager.skipped_on_import(),
                  QStringList{QStringLiteral("Script \"%1\": not in the script library").arg(path)});
    }
}

// Every listed script would be an engine with threads: a list longer than a
// workspace holds is refused before any of its scripts is made.
TEST_F(ScriptManager, ListsLongerThanTheCapAreRefusedBeforeAnyScriptIsMade)
{
    QByteArray bytes;
    {
        Workspace source(kt4_demo, nullptr);
        const auto decoder = scripts(source).add_decoder(QStringLiteral("plain.js"));
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32{1} << qint64{0x53637201} << qint64{Script_manager::max_scripts_per_list + 1};
        for (qint64 i = 0; i <= Script_manager::max_scripts_per_list; ++i) {
            out << QStringLiteral("plain.js");
            decoder->write(out);
        }
        out << qint64{0} << qint64{0} << qint64{2} << qint64{0} << qint64{0} << qint64{0x53637210};
    }
    Workspace workspace(kt4_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    QDataStream in(bytes);
    EXPECT_THROW(in >> manager, std::runtime_error);
    EXPECT_EQ(manager.decoders_count(), 0);
}

TEST_F(ScriptManager, SurplusTriggerEntriesAreReadAndDropped)
{
    QByteArray bytes;
    {
        Workspace workspace(kt4_demo, nullptr);
        Script_manager& manager = scripts(workspace);
        const auto decoder = manager.add_decoder(QStringLiteral("i2c.js"));
        const script::gui& values = manager.get_trigger(0, 0)->get_gui();
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32{1} << qint64{0x53637201} << qint64{1} << QStringLiteral("i2c.js");
        decoder->write(out);
        out << qint64{0} << qint64{0};
        // Three slots: slot A lists three entries for its one script (the
        // second one marked selected), slot B one, the third slot one.
        out << qint64{3};
        out << qint64{3} << values << false << values << true << values << false;
        out << qint64{1} << values << true;
        out << qint64{1} << values << true;
        out << qint64{0x53637210};
    }
    Workspace restored(kt4_demo, nullptr);
    Script_manager& manager = scripts(restored);
    QDataStream in(bytes);
    in >> manager;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(manager.get_selected_trigger(0));
    ASSERT_TRUE(manager.get_selected_trigger(1));
    EXPECT_EQ(manager.get_selected_trigger(1), manager.get_trigger(0, 1));
}

TEST_F(ScriptManager, ASectionCutShortFailsWithoutReadingOn)
{
    // Huge counts with nothing behind them: a failure, never a long loop.
    const qint64 huge = qint64{1} << 40;
    const std::vector<qint64> tails[] = {
        {2, huge},
        {huge},
        {2, 0},
    };
    for (const auto& tail : tails) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32{1} << qint64{0x53637201} << qint64{0} << qint64{0} << qint64{0};
        for (qint64 value : tail) {
            out << value;
        }
        Workspace workspace(kt4_demo, nullptr);
        QDataStream in(bytes);
        EXPECT_THROW(in >> scripts(workspace), std::runtime_error);
    }
}

TEST_F(ScriptManager, UnknownSectionVersionReadsNothingFurther)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32{2} << qint64{0x53637201} << qint64{1} << QStringLiteral("i2c.js");
    Workspace workspace(kt4_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    QDataStream in(bytes);
    in >> manager;
    EXPECT_EQ(in.device()->pos(), 4);
    EXPECT_EQ(manager.decoders_count(), 0);
}

TEST_F(ScriptManager, PatternGeneratorBuilderComesAndGoesWithItsListSignal)
{
    emission_counter list_changes;
    Workspace workspace(vt7l_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    ASSERT_TRUE(manager.has_pattern_generator());
    QSignalSpy oci_changes(&manager, &Script_manager::oci_list_changed);
    list_changes.watch(manager, &Script_manager::script_list_changed);

    const auto builder = manager.add_oci_builder(QStringLiteral("pattern.js"));
    ASSERT_TRUE(builder);
    EXPECT_EQ(oci_changes.count(), 1);
    EXPECT_EQ(manager.oci_builders_count(), 1);
    EXPECT_EQ(manager.get_oci_builder(0), builder);
    EXPECT_EQ(manager.get_oci_builder_by_id(builder->get_id()), builder);
    EXPECT_FALSE(builder->get_script_instance_name().isEmpty());
    EXPECT_EQ(builder->builder_get_sample_rate(), 125000000);

    manager.remove_oci_builder(builder->get_id());
    EXPECT_EQ(oci_changes.count(), 2);
    EXPECT_EQ(manager.oci_builders_count(), 0);
    EXPECT_FALSE(manager.get_oci_builder_by_id(builder->get_id()));
    manager.add_oci_builder(QStringLiteral("pattern.js"));
    manager.remove_oci_builder_at(0);
    EXPECT_EQ(oci_changes.count(), 4);
    EXPECT_EQ(manager.oci_builders_count(), 0);
    EXPECT_EQ(list_changes.count.load(), 0);

    Workspace other(kt4_demo, nullptr);
    EXPECT_FALSE(scripts(other).has_pattern_generator());
}

TEST_F(ScriptManager, AHeldPatternGeneratorBuilderKeepsItsCore)
{
    // A removed builder that someone still holds drives the core it was
    // built with after a new builder replaced that core in the manager.
    Workspace workspace(vt7l_demo, nullptr);
    Script_manager& manager = scripts(workspace);
    std::shared_ptr<script::oci_builder> held = manager.add_oci_builder(QStringLiteral("pattern.js"));
    manager.remove_oci_builder_at(0);
    manager.add_oci_builder(QStringLiteral("pattern.js"));
    EXPECT_EQ(held->builder_get_sample_rate(), 125000000);
    held->start();
    held->wait_worker_done();
    EXPECT_TRUE(held->last_run_ok());
    held.reset();
    EXPECT_EQ(manager.get_oci_builder(0)->builder_get_sample_rate(), 125000000);
}

TEST_F(ScriptManager, SectionRestoresThePatternGeneratorBuilder)
{
    QByteArray bytes;
    {
        Workspace workspace(vt7l_demo, nullptr);
        Script_manager& manager = scripts(workspace);
        manager.add_oci_builder(QStringLiteral("pattern.js"));
        bytes = section(manager);
    }
    Workspace restored(vt7l_demo, nullptr);
    Script_manager& manager = scripts(restored);
    QSignalSpy oci_changes(&manager, &Script_manager::oci_list_changed);
    QDataStream in(bytes);
    in >> manager;
    EXPECT_TRUE(in.atEnd());
    ASSERT_EQ(manager.oci_builders_count(), 1);
    EXPECT_EQ(manager.get_oci_builder(0)->get_source().name, QStringLiteral("pattern.js"));
    EXPECT_EQ(oci_changes.count(), 1);
    EXPECT_EQ(section(manager), bytes);
}

TEST_F(ScriptManager, StoredPatternGeneratorBuildersTheDeviceCannotHoldAreSkipped)
{
    // Two entries on a device that has a pattern generator, one on a device
    // that has none: the entries it cannot hold are named and skipped,
    // never the at-most-one assertion, and the section is read to its end.
    QByteArray one_entry;
    QByteArray two_entries;
    {
        Workspace workspace(vt7l_demo, nullptr);
        const auto builder = scripts(workspace).add_oci_builder(QStringLiteral("pattern.js"));
        for (QByteArray* bytes : {&one_entry, &two_entries}) {
            const qint64 count = bytes == &one_entry ? 1 : 2;
            QDataStream out(bytes, QIODevice::WriteOnly);
            out << qint32{1} << qint64{0x53637201} << qint64{0} << qint64{0} << count;
            for (qint64 i = 0; i < count; ++i) {
                out << QStringLiteral("pattern.js");
                builder->write(out);
            }
            out << qint64{2} << qint64{0} << qint64{0} << qint64{0x53637210};
        }
    }
    struct row
    {
        QString serial;
        const QByteArray* bytes;
        QString skipped;
        int kept;
    };
    const QString none =
        QStringLiteral("Pattern generator script \"pattern.js\": the device has no pattern generator");
    const row cases[] = {
        {vt7l_demo, &two_entries,
         QStringLiteral("Pattern generator script \"pattern.js\": a workspace holds only one"), 1},
        {kt4_demo, &one_entry, none, 0},
        {QStringLiteral("6405732-DEMO"), &one_entry, none, 0},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        Workspace workspace(c.serial, nullptr);
        Script_manager& manager = scripts(workspace);
        QDataStream in(*c.bytes);
        in >> manager;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(manager.skipped_on_import(), QStringList{c.skipped});
        EXPECT_EQ(manager.oci_builders_count(), c.kept);
    }
}

} // namespace
