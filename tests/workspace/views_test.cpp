/*
 * Runs a demo workspace's views against its device and its streamed section. Items appended to the
 * device's packet, hex and raw storages reach the item models once events are served; an insertion
 * sets a flag in the views, and a tick turns a set flag into one change signal. The burst and flag
 * tests go through a table of view kinds, so the three models meet the same rules. The remaining
 * tests cover settings written and read back, repeated model setup, the refilter request and
 * sections that cannot be read. A test body builds its own workspaces, so no view state passes
 * from one test to the next.
 */
#include "workspace_fixture.h"

#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "highlevel/workspace/workspace_views.h"

#include <QDataStream>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>

using namespace workspace_test;

namespace {

// Shared by the workspaces here, so a section written by one is read into another of the same
// serial.
const QString pe6_serial = QStringLiteral("6403125-DEMO");

// One decoded-data view of a workspace as the table rows see it: how to put
// an item into its store, its model, its change signal and its flag calls.
struct view_kind
{
    // Goes into the scoped trace, so a failure inside a loop tells which view it belongs to.
    const char* name;
    std::function<void(Workspace_device&, int)> insert;
    std::function<QAbstractItemModel*(Workspace_Views&)> model;
    void (Workspace_Views::*changed)();
    // Called directly by the tests, which therefore need not wait for a timer to see what a tick
    // does.
    void (Workspace_Views::*tick)();
    // Returns the flag and clears it in the same call: of two calls in a row after an insertion,
    // the second gives false.
    bool (Workspace_Views::*take)();
};

const view_kind view_kinds[] = {
    {"packet",
     [](Workspace_device& d, int i) {
         // The index spaces the items out: 3 gives the range 30 to 35 and 4 gives 40 to 45, so the
         // items of a burst come in ascending order without overlap.
         d.get_packet_storage().append(7, true, 0, i * 10, i * 10 + 5, "frame", "", Qt::red, Qt::blue);
     },
     [](Workspace_Views& v) -> QAbstractItemModel* { return v.get_packet_model(); },
     &Workspace_Views::packetModelChanged, &Workspace_Views::packet_model_change_timeout,
     &Workspace_Views::get_and_reset_packet_model_changed},
    {"hex", [](Workspace_device& d, int i) { d.get_hex_storage().append(7, 0x41, 0, i * 10, i * 10 + 5); },
     [](Workspace_Views& v) -> QAbstractItemModel* { return v.get_hex_model(); },
     &Workspace_Views::hexModelChanged, &Workspace_Views::hex_model_change_timeout,
     &Workspace_Views::get_and_reset_hex_model_changed},
    {"raw", [](Workspace_device& d, int i) { d.get_raw_storage().append(7, 0, i * 10, i * 10 + 5, "raw"); },
     [](Workspace_Views& v) -> QAbstractItemModel* { return v.get_raw_model(); },
     &Workspace_Views::rawModelChanged, &Workspace_Views::raw_model_change_timeout,
     &Workspace_Views::get_and_reset_raw_model_changed},
};

// Connections to a signal of an object; QObject::receivers is protected.
struct receivers_of : QObject
{
    static int count(const QObject& sender, const char* signal)
    {
        // A protected member may be named only through the derived class, yet the pointer has the
        // type of a QObject member and so works on a sender of another class. No receivers_of
        // object is needed.
        return (sender.*(&receivers_of::receivers))(signal);
    }
};

class Views : public ::testing::Test
{
protected:
    void SetUp() override { shared_environment(); }

    static QByteArray section(const Workspace_Views& views)
    {
        // The stream writes straight into the array, so it is complete at the return although the
        // stream still exists.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << views;
        return bytes;
    }

    box_answers boxes;
};

// The overloads compare field by field with EXPECT, so one run reports all fields that differ. A
// field added to a settings record must be added here too, or its loss goes unnoticed.
void expect_equal(const RawViewSet& a, const RawViewSet& b)
{
    EXPECT_EQ(a.text, b.text);
}

void expect_equal(const PacketViewSet& a, const PacketViewSet& b)
{
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.first_value, b.first_value);
    EXPECT_EQ(a.second_value, b.second_value);
    EXPECT_EQ(a.expanded_rows, b.expanded_rows);
}

void expect_equal(const HexViewSet& a, const HexViewSet& b)
{
    EXPECT_EQ(a.hex_search_text, b.hex_search_text);
    EXPECT_EQ(a.ascii_search_text, b.ascii_search_text);
    EXPECT_EQ(a.bytes_per_line, b.bytes_per_line);
    EXPECT_EQ(a.bytes_skipped, b.bytes_skipped);
    EXPECT_EQ(a.show_flag, b.show_flag);
}

TEST_F(Views, ABurstOfInsertionsGivesOneChangeSignalAndATickWithoutNone)
{
    constexpr int burst = 40;
    for (const view_kind& kind : view_kinds) {
        SCOPED_TRACE(kind.name);
        Workspace workspace(pe6_serial, nullptr);
        Workspace_device& device = *workspace.get_device();
        Workspace_Views& views = *workspace.get_views();
        QAbstractItemModel* model = kind.model(views);
        ASSERT_NE(model, nullptr);
        // Attached before the first insertion, so no early signal is missed.
        QSignalSpy changes(&views, kind.changed);

        // Appended without serving events: the model takes them in one go.
        for (int i = 0; i < burst; ++i) {
            kind.insert(device, i);
        }
        // Both conditions are needed: the rows can be in the model before the tick that sends the
        // signal.
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return model->rowCount() == burst && changes.count() > 0; }));
        EXPECT_EQ(changes.count(), 1);
        // Nothing left for a later tick.
        EXPECT_FALSE((views.*kind.take)());
        (views.*kind.tick)();
        EXPECT_EQ(changes.count(), 1);
    }
}

TEST_F(Views, TakingTheFlagLeavesNothingForTheNextTick)
{
    for (const view_kind& kind : view_kinds) {
        SCOPED_TRACE(kind.name);
        Workspace workspace(pe6_serial, nullptr);
        Workspace_device& device = *workspace.get_device();
        Workspace_Views& views = *workspace.get_views();
        QAbstractItemModel* model = kind.model(views);
        QSignalSpy changes(&views, kind.changed);
        // Right after the views' own slot, within the same insertion.
        std::vector<bool> taken;
        // Qt calls slots in the order of their connection. The views connected theirs when they
        // set the model up, so the flag is already set when this one runs.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &views, [&] {
            taken.push_back((views.*kind.take)());
            taken.push_back((views.*kind.take)());
        });
        kind.insert(device, 0);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return model->rowCount() == 1; }));
        // Two entries also prove a single rowsInserted: a second one would have added two more.
        EXPECT_EQ(taken, (std::vector<bool>{true, false}));
        (views.*kind.tick)();
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST_F(Views, SettingsReadBackEveryField)
{
    Workspace workspace(pe6_serial, nullptr);
    Workspace_Views& views = *workspace.get_views();
    // Neighbouring fields of one type get different values, such as 12 and 3400, so a swap while
    // writing or reading shows up.
    RawViewSet raw;
    raw.text = QStringLiteral("ack");
    PacketViewSet packet;
    packet.text = QStringLiteral("addr");
    packet.first_value = 12;
    packet.second_value = 3400;
    packet.expanded_rows = {1, 5, 9};
    HexViewSet hex;
    hex.hex_search_text = QStringLiteral("0a1b");
    hex.ascii_search_text = QStringLiteral("ok");
    hex.bytes_per_line = 8;
    hex.bytes_skipped = 2;
    hex.show_flag = false;
    views.set_raw_settings(raw);
    views.set_packet_settings(packet);
    views.set_hex_settings(hex);
    expect_equal(views.get_raw_settings(), raw);
    expect_equal(views.get_packet_settings(), packet);
    expect_equal(views.get_hex_settings(), hex);

    // And through the section, into another workspace.
    const QByteArray bytes = section(views);
    Workspace restored(pe6_serial, nullptr);
    QDataStream in(bytes);
    in >> *restored.get_views();
    // The reader must consume exactly what the writer wrote; leftover bytes would shift whatever
    // follows the section in a longer stream.
    EXPECT_TRUE(in.atEnd());
    expect_equal(restored.get_views()->get_raw_settings(), raw);
    expect_equal(restored.get_views()->get_packet_settings(), packet);
    expect_equal(restored.get_views()->get_hex_settings(), hex);
}

TEST_F(Views, DefaultSectionReadsBackToTheDefaults)
{
    Workspace workspace(pe6_serial, nullptr);
    const QByteArray bytes = section(*workspace.get_views());
    // A stream of its own, so looking at the version does not move the position of the full read
    // below.
    QDataStream head(bytes);
    qint32 version = -1;
    head >> version;
    EXPECT_EQ(version, 0);

    Workspace restored(pe6_serial, nullptr);
    Workspace_Views& views = *restored.get_views();
    RawViewSet raw;
    // Without a changed value the comparison with the defaults would hold even if the read did
    // nothing.
    raw.text = QStringLiteral("changed");
    views.set_raw_settings(raw);
    QDataStream in(bytes);
    in >> views;
    EXPECT_TRUE(in.atEnd());
    expect_equal(views.get_raw_settings(), RawViewSet());
    expect_equal(views.get_packet_settings(), PacketViewSet());
    expect_equal(views.get_hex_settings(), HexViewSet());
}

TEST_F(Views, ASecondSetUpKeepsOneSetOfModelsThatStillReport)
{
    Workspace workspace(pe6_serial, nullptr);
    Workspace_device& device = *workspace.get_device();
    Workspace_Views& views = *workspace.get_views();
    PacketTreeModel* packet = views.get_packet_model();
    HexDataModel* hex = views.get_hex_model();
    RawDataModel* raw = views.get_raw_model();
    const char* const inserted = SIGNAL(rowsInserted(QModelIndex, int, int));
    // Counts after the first setup serve as the baseline; a connection made twice would raise one
    // of them, for example from 1 to 2.
    const int listeners[] = {receivers_of::count(*packet, inserted), receivers_of::count(*hex, inserted),
                             receivers_of::count(*raw, inserted)};
    ASSERT_GE(listeners[0], 1);

    // A load reads the section, which sets the models up again.
    const QByteArray bytes = section(views);
    QDataStream in(bytes);
    in >> views;
    views.init_models();
    EXPECT_EQ(views.get_packet_model(), packet);
    EXPECT_EQ(views.get_hex_model(), hex);
    EXPECT_EQ(views.get_raw_model(), raw);
    // Looks among the children because the getter alone would hide a second model left under the
    // views.
    EXPECT_EQ(views.findChildren<PacketTreeModel*>().size(), 1);
    EXPECT_EQ(views.findChildren<HexDataModel*>().size(), 1);
    EXPECT_EQ(views.findChildren<RawDataModel*>().size(), 1);
    EXPECT_EQ(receivers_of::count(*packet, inserted), listeners[0]);
    EXPECT_EQ(receivers_of::count(*hex, inserted), listeners[1]);
    EXPECT_EQ(receivers_of::count(*raw, inserted), listeners[2]);

    // Each insertion reaches the views' slot once.
    int taken = 0;
    QObject::connect(packet, &QAbstractItemModel::rowsInserted, &views,
                     [&] { taken += views.get_and_reset_packet_model_changed() ? 1 : 0; });
    QSignalSpy changes(&views, &Workspace_Views::packetModelChanged);
    device.get_packet_storage().append(7, true, 0, 0, 5, "frame", "", Qt::red, Qt::blue);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return packet->rowCount() == 1; }));
    EXPECT_EQ(taken, 1);
    // The slot above took the flag during the insertion, so no tick finds anything to report.
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(Views, AnnotationChangesAskForARefilter)
{
    Workspace workspace(pe6_serial, nullptr);
    QSignalSpy refilter(workspace.get_views(), &Workspace_Views::refilterNeeded);
    // Sent on the test's own thread, so the request has to arrive within the emit; no events are
    // served before the count.
    emit workspace.get_device()->annotationChanged();
    EXPECT_EQ(refilter.count(), 1);
}

TEST_F(Views, BadSectionsLeaveTheRecordsAndTheModels)
{
    // Another section version marks the stream corrupt; a record of an
    // unknown version throws. Neither changes a record, both keep the models.
    QByteArray other_version;
    {
        QDataStream out(&other_version, QIODevice::WriteOnly);
        // Differs from a written section in its first number: the default section starts with
        // version 0.
        out << qint32{1} << qint8{0} << QStringLiteral("text");
    }
    QByteArray bad_record;
    {
        QDataStream out(&bad_record, QIODevice::WriteOnly);
        // The section version is the accepted 0, so reading goes on to the record and fails at its
        // 9.
        out << qint32{0} << qint8{0} << QStringLiteral("raw") << qint8{9};
    }
    Workspace workspace(pe6_serial, nullptr);
    Workspace_Views& views = *workspace.get_views();
    RawViewSet kept;
    kept.text = QStringLiteral("kept");
    // Set before both reads, so a record overwritten by either of them is noticed at the end.
    views.set_raw_settings(kept);

    QDataStream first(other_version);
    // Reports through the stream's status and must not throw; the same views then take the second
    // section.
    first >> views;
    EXPECT_EQ(first.status(), QDataStream::ReadCorruptData);

    QDataStream second(bad_record);
    EXPECT_THROW(second >> views, std::runtime_error);

    expect_equal(views.get_raw_settings(), kept);
    EXPECT_NE(views.get_packet_model(), nullptr);
    EXPECT_NE(views.get_hex_model(), nullptr);
    EXPECT_NE(views.get_raw_model(), nullptr);
}

} // namespace
