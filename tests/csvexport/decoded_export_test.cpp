/*
 * Exports decoded items, raw ones and packets, on a real export thread and checks the resulting
 * CSV bytes. A test first adds decoders that never run, then appends items under their ids
 * straight into the workspace's raw or packet store, and sets markers if it needs a range. The
 * fixture's run helper launches the thread, waits for it to end and returns the file's contents.
 * Tests about errors, repeated launches or aborting drive the thread themselves, but likewise wait
 * before they read the result. With a sampling period of one microsecond, sample 20 appears as
 * 0.000020000.
 */
#include "csv_fixture.h"

#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "highlevel/workspace/element.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QFileInfo>

using namespace csv_test;

namespace {

class DecodedExport : public CsvExportTest
{
protected:
    // The base class has to build the workspace and reset the transitions first. Channels then get
    // their start record before their end, because end_all carries on the level of the end state.
    // The capture therefore spans samples 0 to 1000 at level 0, and the items placed by the tests
    // lie within it.
    void SetUp() override
    {
        CsvExportTest::SetUp();
        start_all(0);
        end_all(1000);
    }

    RawDatastorage& raw() { return device().get_raw_storage(); }
    PacketStorage& packets() { return device().get_packet_storage(); }
    // Appends one entry lasting five samples. A root entry opens a packet, and the non-root
    // entries appended after it for the same decoder become its fields, so the order of calls
    // matters.
    void packet(script::id source, bool root, qint64 start, const QString& title, const QString& content)
    {
        packets().append(source, root, 0, start, start + 5, title, content, Qt::red, Qt::blue);
    }

    enum class kind { raw, packet };
    // Runs one decoded export to completion; the file's bytes.
    QByteArray run(kind which, const QList<quint64>& ids, int m1 = -1, int m2 = -1, const QString& sep = ";",
                   bool dot = true)
    {
        const QString file = path(QStringLiteral("decoded.csv"));
        // Several tests call this helper more than once with the same path; without the removal, a
        // run that wrote nothing could pass on the previous run's bytes.
        QFile::remove(file);
        // Connected before the launch so that no signal is missed, and new for each run so that an
        // earlier result can't be taken for this one.
        Outcome outcome(thread);
        // The order of the arguments selects the overload: file before ids exports raw items, ids
        // before file exports packets.
        const bool launched = which == kind::raw
                                  ? thread.launchExport(workspace.get(), file, ids, m1, m2, sep, dot)
                                  : thread.launchExport(workspace.get(), ids, file, m1, m2, sep, dot);
        EXPECT_TRUE(launched);
        EXPECT_EQ(outcome.wait(), Outcome::finished) << outcome.errorText().toStdString();
        return read(file);
    }

    // One thread object serves all the runs of a test. TearDown destroys the workspace while this
    // member still exists, so a test must wait for its run to end before it returns.
    ExportToCsvThread thread{nullptr};
};

TEST_F(DecodedExport, RawItemStandsInItsDecodersColumn)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto b = add_decoder(QStringLiteral("B"));
    raw().append(b->get_id(), 0, 20, 24, QStringLiteral("X"));
    // Data rows end with a separator and the header doesn't. A's empty cell keeps X under B.
    EXPECT_EQ(run(kind::raw, {a->get_id(), b->get_id()}), QByteArray("Time;A;B\n0.000020000;;X;\n"));
    // Turning the dot off changes only the decimal sign; the column separator stays as given.
    EXPECT_EQ(run(kind::raw, {a->get_id(), b->get_id()}, -1, -1, ";", false),
              QByteArray("Time;A;B\n0,000020000;;X;\n"));
}

// A decoder with items on two channels has a column per channel, titled with
// the channel's label (empty here) and number; a label shows between them
// (quoted: the titles hold blanks).
TEST_F(DecodedExport, TwoChannelDecoderHasAColumnPerChannel)
{
    const auto a = add_decoder(QStringLiteral("name"));
    const auto b = add_decoder(QStringLiteral("B"));
    raw().append(a->get_id(), 2, 10, 12, QStringLiteral("p"));
    raw().append(a->get_id(), 5, 30, 32, QStringLiteral("q"));
    raw().append(b->get_id(), 0, 40, 42, QStringLiteral("r"));
    Workspace_UI& ui = *workspace->get_ui();
    // This is a copy, so label changes take effect only once set_elements hands it back.
    QList<Element> elements = ui.get_elements();
    for (Element& element : elements)
        element.set_label(QString());
    ui.set_elements(elements);
    ASSERT_EQ(ui.get_channel_label(2), QString());
    // Titles count channels from one: channel 2 is CH3 and channel 5 is CH6. The empty label
    // leaves two blanks in a row. B has items on a single channel and keeps its plain name.
    EXPECT_EQ(run(kind::raw, {a->get_id(), b->get_id()}), QByteArray("Time;\"name  CH3\";\"name  CH6\";B\n"
                                                                     "0.000010000;p;;\n"
                                                                     "0.000030000;;q;;\n"
                                                                     "0.000040000;;;r;\n"));

    elements[ui.index_of_channel(5)].set_label(QStringLiteral("SDA"));
    ui.set_elements(elements);
    EXPECT_EQ(run(kind::raw, {a->get_id()}).split('\n').first(),
              QByteArray("Time;\"name  CH3\";\"name SDA CH6\""));
}

TEST_F(DecodedExport, DecoderWithoutItemsKeepsItsColumnAndUnlistedOnesAreLeftOut)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto quiet = add_decoder(QStringLiteral("Quiet"));
    const auto other = add_decoder(QStringLiteral("Other"));
    raw().append(a->get_id(), 1, 10, 12, QStringLiteral("x"));
    raw().append(other->get_id(), 1, 15, 16, QStringLiteral("not exported"));
    raw().append(a->get_id(), 1, 20, 22, QStringLiteral("y"));
    // Quiet has no items but still adds an empty cell to each row, while the item at sample 15
    // gets neither a row nor a column.
    EXPECT_EQ(run(kind::raw, {a->get_id(), quiet->get_id()}),
              QByteArray("Time;A;Quiet\n0.000010000;x;;\n0.000020000;y;;\n"));
}

// Items that lie wholly outside the range are left out, as the views leave
// them out; the items keep the store's order.
TEST_F(DecodedExport, RangeKeepsTheItemsTheViewsShow)
{
    const auto a = add_decoder(QStringLiteral("A"));
    raw().append(a->get_id(), 0, 50, 60, QStringLiteral("late"));
    raw().append(a->get_id(), 0, 10, 20, QStringLiteral("early"));
    raw().append(a->get_id(), 0, 95, 105, QStringLiteral("across"));
    raw().append(a->get_id(), 0, 200, 210, QStringLiteral("after"));
    // The markers are deliberately out of order: position 0 is at 100 and position 1 at 15, yet
    // the range is 15 to 100.
    set_markers({100, 15});
    // The item from 10 to 20 overlaps the range at 15 and is written with its own start, 10, not
    // clipped to the marker. The one from 95 to 105 overlaps at 100, and 200 to 210 falls outside.
    EXPECT_EQ(run(kind::raw, {a->get_id()}, 0, 1),
              QByteArray("Time;A\n0.000050000;late;\n0.000010000;early;\n0.000095000;across;\n"));
}

// Decoded contents come from captured traffic: they are quoted or guarded
// so that they stay one cell and never run as a formula.
TEST_F(DecodedExport, ContentsAreQuotedAndGuarded)
{
    const auto a = add_decoder(QStringLiteral("A;1"));
    raw().append(a->get_id(), 0, 1, 2, QStringLiteral("=HYPERLINK(\"x\")"));
    raw().append(a->get_id(), 0, 2, 3, QStringLiteral("two\nlines"));
    raw().append(a->get_id(), 0, 3, 4, QStringLiteral("-12"));
    // A leading equals sign gets an apostrophe, and the inner quotes are doubled because the cell
    // is quoted. The minus of -12 stays unguarded since the text is a plain number.
    EXPECT_EQ(run(kind::raw, {a->get_id()}), QByteArray("Time;\"A;1\"\n"
                                                        "0.000001000;\"'=HYPERLINK(\"\"x\"\")\";\n"
                                                        "0.000002000;\"two\nlines\";\n"
                                                        "0.000003000;-12;\n"));
}

// A decoder removed after the list was made is skipped; with none left the
// export reports that no protocol is selected.
TEST_F(DecodedExport, RemovedDecoderIsSkipped)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto b = add_decoder(QStringLiteral("B"));
    const script::id gone = a->get_id();
    raw().append(b->get_id(), 0, 7, 8, QStringLiteral("b"));
    device().get_script_manager().remove_decoder(gone);
    EXPECT_EQ(run(kind::raw, {gone, b->get_id()}), QByteArray("Time;B\n0.000007000;b;\n"));

    Outcome outcome(thread);
    // The launch itself succeeds even with nothing to export; the error arrives later through the
    // thread's signal.
    ASSERT_TRUE(thread.launchExport(workspace.get(), path("none.csv"), QList<quint64>{gone}));
    EXPECT_EQ(outcome.wait(), Outcome::error);
    EXPECT_EQ(outcome.errorText(), QStringLiteral("No any protocol selected."));
    // Clears the first error so that the second wait can't pass on it.
    outcome.reset();
    ASSERT_TRUE(thread.launchExport(workspace.get(), QList<quint64>{}, path("none.csv")));
    EXPECT_EQ(outcome.wait(), Outcome::error);
    EXPECT_EQ(outcome.errorText(), QStringLiteral("No any protocol selected."));
    EXPECT_FALSE(QFileInfo::exists(path("none.csv")));
}

// The short launch runs the last raw or packet export's decoders again, for
// the kind it is asked for.
TEST_F(DecodedExport, TheShortLaunchRepeatsTheLastDecodersOfEachKind)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto b = add_decoder(QStringLiteral("B"));
    raw().append(a->get_id(), 0, 20, 24, QStringLiteral("X"));
    raw().append(b->get_id(), 0, 30, 34, QStringLiteral("Y"));
    packet(a->get_id(), true, 40, QStringLiteral("P"), QStringLiteral("p"));
    packet(b->get_id(), true, 50, QStringLiteral("Q"), QStringLiteral("q"));
    // Each kind uses a different decoder, and both decoders have items of both kinds, so mixing up
    // the remembered lists would change the bytes.
    const QByteArray rawFile = run(kind::raw, {b->get_id()});
    const QByteArray packetFile = run(kind::packet, {a->get_id()});
    ASSERT_NE(rawFile, packetFile);
    for (const auto& [mode, expected] :
         {std::pair{MODE_EXPORT_RAW, rawFile}, std::pair{MODE_EXPORT_PACKET, packetFile}}) {
        const QString file = path(QStringLiteral("again.csv"));
        QFile::remove(file);
        Outcome outcome(thread);
        // The raw export is repeated first although the packet export ran last, which shows that
        // the lists are kept per kind.
        thread.launchExport(workspace.get(), file, mode);
        ASSERT_EQ(outcome.wait(), Outcome::finished) << outcome.errorText().toStdString();
        EXPECT_EQ(read(file), expected) << mode;
    }
}

TEST_F(DecodedExport, PacketWithThreeFieldsGivesFourLines)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto b = add_decoder(QStringLiteral("B"));
    packet(b->get_id(), true, 100, QStringLiteral("Frame"), QStringLiteral("3 bytes"));
    packet(b->get_id(), false, 101, QStringLiteral("addr"), QStringLiteral("0x50"));
    packet(b->get_id(), false, 102, QStringLiteral("len"), QStringLiteral("1"));
    packet(b->get_id(), false, 103, QStringLiteral("crc"), QStringLiteral("+ok"));
    packet(a->get_id(), true, 200, QStringLiteral("Other"), QString());
    // In a packet export a decoder takes two columns, its title and DATA. Frame therefore follows
    // two empty cells for A, and Other, whose content is empty, is followed by three empty cells
    // and the closing separator.
    EXPECT_EQ(run(kind::packet, {a->get_id(), b->get_id()}), QByteArray("Time;A;DATA;B;DATA\n"
                                                                        "0.000100000;;;Frame;\"3 bytes\";\n"
                                                                        "0.000101000;;;addr;0x50;\n"
                                                                        "0.000102000;;;len;1;\n"
                                                                        "0.000103000;;;crc;'+ok;\n"
                                                                        "0.000200000;Other;;;;\n"));
}

// A packet outside the range shows when one of its fields lies inside, with
// all its fields, as in the packet view.
TEST_F(DecodedExport, PacketsFollowTheRangeWithTheirFields)
{
    const auto a = add_decoder(QStringLiteral("A"));
    packet(a->get_id(), true, 10, QStringLiteral("early"), QString());
    packet(a->get_id(), false, 11, QStringLiteral("f"), QStringLiteral("1"));
    packet(a->get_id(), true, 40, QStringLiteral("spans"), QString());
    packet(a->get_id(), false, 41, QStringLiteral("g"), QStringLiteral("2"));
    packet(a->get_id(), false, 300, QStringLiteral("h"), QStringLiteral("3"));
    packet(a->get_id(), true, 500, QStringLiteral("late"), QString());
    set_markers({250, 400});
    // Only h, at 300 to 305, lies between 250 and 400, yet it brings in its packet's root at 40
    // and the field at 41. The packets at 10 and 500 have nothing inside the range.
    EXPECT_EQ(run(kind::packet, {a->get_id()}, 0, 1), QByteArray("Time;A;DATA\n"
                                                                 "0.000040000;spans;;\n"
                                                                 "0.000041000;g;2;\n"
                                                                 "0.000300000;h;3;\n"));
}

// Aborting a decoded export stops it before its next line and keeps the
// older file.
TEST_F(DecodedExport, AbortStopsTheExportAndKeepsTheOlderFile)
{
    const auto a = add_decoder(QStringLiteral("A"));
    for (int i = 0; i < 100; ++i)
        raw().append(a->get_id(), 0, i, i + 1, QStringLiteral("item"));
    const QString file = path("kept.csv");
    write(file, "older");
    // Pausing from within the run keeps the export from finishing its hundred items before the
    // abort arrives. The abort must also end the pause, or the wait below would time out.
    thread.setRunObserver([this](MODE_EXPORT) { thread.pause(); });
    Outcome outcome(thread);
    ASSERT_TRUE(thread.launchExport(workspace.get(), file, QList<quint64>{a->get_id()}));
    thread.abort();
    EXPECT_EQ(outcome.wait(), Outcome::aborted);
    EXPECT_EQ(read(file), QByteArray("older"));
    // Progress may have been reported before the abort, but 100 would mean a completed export.
    for (int p : outcome.progress())
        EXPECT_LT(p, 100);
}

} // namespace
