// The channel and bus selectors other windows pick a workspace's channel or
// bus with: entries, values, the fallback of an unlisted channel and the
// signals of both constructors.

#include "painter_fixture.h"

#include "highlevel/mainwindow/signalarea/comboboxbus.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractItemView>
#include <QDir>
#include <QMetaClassInfo>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace painter_test;

namespace {

// Fills the channel and bus boxes from a workspace, then checks what they list, select and emit. A
// test first writes pin settings or channel names into the workspace. The box takes its entries in
// its constructor or in a later update call, and signal spies attached afterwards record only what
// follows. The theme is shared through one global instance, so the tests that switch it set it
// again when they finish. The last test builds its own workspace rather than using this fixture,
// because it needs a longer channel list.
class Selectors : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        // The spies read the channel arguments under their typedef name.
        qRegisterMetaType<trs::ich>("trs::ich");
    }

    // The input list of the VT7G workspace without channels 4 and 9, which drive.
    void drive_channels_4_and_9()
    {
        // This is a copy, so the edits reach the device only through the set call at the end. Bank
        // 1 starts at channel 9, which is why its index 0 is the second driven pin.
        vt7g::config config = workspace->get_device()->get_vt7g_config();
        config.group(100).banks[0].mode_b[4] = 1;
        config.group(100).banks[1].mode_b[0] = 1;
        workspace->get_device()->set_vt7g_config(config);
    }

    // Reads the channel numbers from the item data rather than from the row positions, which stop
    // matching once a driven channel is left out: without channel 4, row 4 holds channel 5.
    static QList<trs::ich> listed(const ComboBoxChannels& box)
    {
        QList<trs::ich> channels;
        for (int i = 0; i < box.count(); ++i) {
            channels.append(box.itemData(i).value<qulonglong>());
        }
        return channels;
    }
};

TEST_F(Selectors, TheBusSelectorOffersOnlyNoBus)
{
    // The cast gives both entries the type Workspace*, which the braced list needs for its element
    // type to be deduced.
    for (Workspace* bound : {workspace.get(), static_cast<Workspace*>(nullptr)}) {
        ComboBoxBus box(nullptr, bound);
        ASSERT_EQ(box.count(), 1);
        EXPECT_EQ(box.itemText(0), QStringLiteral("No bus"));
        EXPECT_EQ(box.currentBus(), -1);
        // Neither a bus number nor -1 moves the box off its single entry, and the current bus
        // stays -1 throughout.
        for (const int b : {0, 3, -1}) {
            box.setCurrentBus(b);
            EXPECT_EQ(box.currentIndex(), 0) << b;
            EXPECT_EQ(box.property("currentb").toInt(), -1);
        }
    }
    ComboBoxBus box(nullptr, workspace.get(), 12);
    QSignalSpy plain(&box, qOverload<int>(&ComboBoxBus::currentBusChanged));
    QSignalSpy tagged(&box, qOverload<int, int>(&ComboBoxBus::currentBusChanged));
    QSignalSpy index(&box, qOverload<int, int>(&ComboBoxBus::currentIndexChanged));
    box.updateBuses(workspace.get()); // cleared (-1), then "No bus" (0)
    ASSERT_EQ(tagged.count(), 2);
    // The first number here is the bus, which is -1 even with "No bus" selected. In the index
    // signal below, -1 is the row of the cleared box and 0 the row of the new entry. The 12 is the
    // id given to the constructor.
    EXPECT_EQ(tagged.at(1), QVariantList({-1, 12}));
    EXPECT_EQ(plain.count(), 2);
    EXPECT_EQ(index.at(0), QVariantList({-1, 12}));
    EXPECT_EQ(index.at(1), QVariantList({0, 12}));
}

TEST_F(Selectors, WithoutAWorkspaceTheChannelSelectorIsEmpty)
{
    ComboBoxChannels box(nullptr, nullptr, Workspace_UI::all);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentChannel(), trs::no_channel);
    EXPECT_EQ(box.property("currentk").toInt(), 65535);
    EXPECT_EQ(box.get_group(), -1);
    const QMetaObject* meta = box.metaObject();
    const int version = meta->indexOfClassInfo("Version");
    // indexOfClassInfo returns -1 for a missing key, so the test stops here rather than look up an
    // invalid index.
    ASSERT_GE(version, 0);
    EXPECT_STREQ(meta->classInfo(version).value(), "1.0.0");
}

TEST_F(Selectors, AnUnlistedFourSelectsFiveAndOtherUnlistedChannelsChangeNothing)
{
    drive_channels_4_and_9();
    ComboBoxChannels box(nullptr, workspace.get(), Workspace_UI::inputs);
    const QList<trs::ich> channels = listed(box);
    ASSERT_EQ(channels.mid(0, 5), QList<trs::ich>({0, 1, 2, 3, 5}));
    ASSERT_FALSE(channels.contains(9));
    box.setCurrentChannel(2);
    struct row
    {
        trs::ich asked;
        trs::ich selected;
    };
    // The rows run in order on one box, and each starts from the selection the last one left.
    // Asking for 4 moves from 2 to 5; asking for 9 then leaves 5 in place, and 65535 leaves the 7
    // chosen just before it.
    for (const row r : {row{4, 5}, row{9, 5}, row{0, 0}, row{7, 7}, row{65535, 7}}) {
        box.setCurrentChannel(r.asked);
        EXPECT_EQ(box.currentChannel(), r.selected) << r.asked;
    }
    // The property writes through the same rule.
    box.setProperty("currentk", 3);
    EXPECT_EQ(box.currentChannel(), 3u);

    // Unlisted 7 falls back to 6.
    vt7g::config config = workspace->get_device()->get_vt7g_config();
    // Channels 4 and 9 still drive, as the configuration was read back from the device. The
    // refilled list therefore has 6 and 8 around the gap, and the lower neighbour is taken,
    // whereas 4 went to the higher one.
    config.group(100).banks[0].mode_b[7] = 1;
    workspace->get_device()->set_vt7g_config(config);
    box.updateChannels(workspace.get(), Workspace_UI::inputs);
    box.setCurrentChannel(7);
    EXPECT_EQ(box.currentChannel(), 6u);
}

TEST_F(Selectors, ChoosingAnEntryEmitsItsChannelAndTheSecondFormItsId)
{
    ComboBoxChannels box(nullptr, workspace.get(), 42, Workspace_UI::all);
    EXPECT_EQ(box.get_group(), 42);
    QSignalSpy plain(&box, qOverload<trs::ich>(&ComboBoxChannels::currentChannelChanged));
    QSignalSpy tagged(&box, qOverload<trs::ich, int>(&ComboBoxChannels::currentChannelChanged));
    QSignalSpy index(&box, qOverload<int, int>(&ComboBoxChannels::currentIndexChanged));
    // With all channels listed, row 3 is channel 3, so the channel and index signals carry the
    // same number.
    box.setCurrentIndex(3);
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.front().front().value<trs::ich>(), 3u);
    ASSERT_EQ(tagged.count(), 1);
    EXPECT_EQ(tagged.front().at(0).value<trs::ich>(), 3u);
    EXPECT_EQ(tagged.front().at(1).toInt(), 42);
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index.front(), QVariantList({3, 42}));

    // A refill reports the cleared box as -1.
    plain.clear();
    box.updateChannels(nullptr, Workspace_UI::all);
    // Without a workspace nothing is added after the clearing, so there is one signal, where the
    // bus box's refill with a workspace gave two.
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.front().front().value<trs::ich>(), static_cast<trs::ich>(-1));

    // The first form has no id signals.
    ComboBoxChannels first(nullptr, workspace.get(), Workspace_UI::all);
    QSignalSpy first_tagged(&first, qOverload<trs::ich, int>(&ComboBoxChannels::currentChannelChanged));
    QSignalSpy first_plain(&first, qOverload<trs::ich>(&ComboBoxChannels::currentChannelChanged));
    first.setCurrentIndex(2);
    EXPECT_EQ(first_plain.count(), 1);
    EXPECT_EQ(first_tagged.count(), 0);
}

TEST_F(Selectors, ALabelEqualToTheDefaultNameShowsTheNameOnly)
{
    Workspace_UI* ui = workspace->get_ui();
    // set_ch_name takes a position in the workspace's element list, so the channel number is
    // converted first. Both names are set before the box is built, since its constructor makes the
    // entry texts.
    ui->set_ch_name(ui->index_of_channel(1), QStringLiteral("SDA"));
    ui->set_ch_name(ui->index_of_channel(2), ui->get_default_ch_name(2));
    ComboBoxChannels box(nullptr, workspace.get(), Workspace_UI::all);
    EXPECT_EQ(box.itemText(1), ui->get_default_ch_name(1) + QStringLiteral(" SDA"));
    EXPECT_EQ(box.itemText(2), ui->get_default_ch_name(2));

    // Both selectors in both themes, for a look.
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        const bool dark = each == Vel_widgets::Vel_color::dark_theme;
        QWidget frame;
        frame.resize(480, 40);
        ComboBoxChannels channels(&frame, workspace.get(), Workspace_UI::all);
        channels.setGeometry(5, 5, 230, 30);
        channels.setCurrentChannel(1);
        ComboBoxBus buses(&frame, workspace.get());
        buses.setGeometry(245, 5, 230, 30);
        channels.updateColors();
        buses.updateColors();
        frame.show();
        const QImage image = frame.grab().toImage();
        const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(dark ? QStringLiteral("selectors_dark.png")
                                                  : QStringLiteral("selectors_light.png")));
        }
        // The channel box covers x 5 to 234 and y 5 to 34, so this point lies near its middle and
        // samples the box rather than the frame around it.
        EXPECT_EQ(image.pixelColor(120, 20).lightness() < 128, dark);
    }
    colours->setTheme(theme);
}

} // namespace

namespace {

// A VT7H lists 54 channels: the open list shows a window's worth of them
// and scrolls, instead of running past the bottom of the window; in both
// themes (with SIGNALAREA_PNG_DIR set, the open lists are written there).
TEST(ChannelSelectorList, FiftyFourChannelsOpenAsAScrolledList)
{
    auto workspace = std::make_unique<Workspace>(QStringLiteral("6405733A0001"), nullptr);
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        QWidget window;
        window.resize(500, 400);
        ComboBoxChannels box(&window, workspace.get(), Workspace_UI::all);
        box.setGeometry(20, 20, 200, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(box.count(), 54);
        box.showPopup();
        // The open list is a top-level window of its own. Its frame, not just the view inside it,
        // has to stay above the window's bottom edge.
        QWidget* list = box.view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
        // Integer division counts whole rows only, so a partly shown last row doesn't count
        // towards the limits below.
        const int rows = box.view()->height() / box.view()->sizeHintForRow(0);
        EXPECT_LE(rows, box.maxVisibleItems());
        EXPECT_GE(rows, 10);
        EXPECT_GT(box.view()->verticalScrollBar()->maximum(), 0) << "the other channels are a scroll away";
        EXPECT_TRUE(box.view()->verticalScrollBar()->isVisible());
        // Both are top-level windows, so both geometries are in screen coordinates and can be
        // compared directly.
        EXPECT_LE(list->geometry().bottom(), window.geometry().bottom());
        const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
        if (!folder.isEmpty()) {
            QImage picture(window.size(), QImage::Format_ARGB32);
            window.render(&picture);
            QPainter painter(&picture);
            // Rendering the window leaves out the separate list window, so the list is painted on
            // top. Subtracting the window's screen position gives the list's place inside the
            // picture.
            painter.drawPixmap(list->geometry().topLeft() - window.geometry().topLeft(), list->grab());
            painter.end();
            picture.save(QDir(folder).filePath(QStringLiteral("channel_list_%1.png").arg(theme)));
        }
        box.hidePopup();
    }
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

} // namespace
