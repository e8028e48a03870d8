// The legend column: family header texts, the narrow and wide cells, the
// KT pair and output cells, and the list of hidden elements.

#include "annotations_fixture.h"
#include "highlevel/mainwindow/signalarea/channel_header.h"
#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm5.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <QFontMetrics>

#include <functional>

namespace painter_test {
namespace {

// Checks what the legend column of the signal view says and draws, in two ways. The ChannelHeader
// tests call static functions directly: configurations go in, and the returned layout, texts and
// diamond code are compared with table rows. The fixture-based tests drive a real view instead:
// they change the workspace, place the pointer, render, then read the hover state or sample pixels
// of the returned image. Order matters there, because the hover zone and picture are read after
// the render that follows a change. The derived fixtures replace the workspace with one for
// another device family, and build a new view on it.
struct header_case
{
    const char* what;
    channel_header header;
    channel_header::layout_t layout;
    const char* left;
    const char* right;
    // -1 when no diamond is drawn. The KT open-drain rows expect 0 without a pull, 1 for a pull-up
    // and 2 for a pull-down.
    int diamond;
};

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others, and the row name is
// streamed to identify the failing case.
void expect_header(const header_case& c)
{
    EXPECT_EQ(c.header.layout, c.layout) << c.what;
    EXPECT_EQ(c.header.left, QString::fromUtf8(c.left)) << c.what;
    EXPECT_EQ(c.header.right, QString::fromUtf8(c.right)) << c.what;
    EXPECT_EQ(c.header.diamond, c.diamond) << c.what;
}

TEST(ChannelHeader, LevelsPortsAndThresholdsByFamily)
{
    using H = channel_header;
    rm3::config rm3;
    // One code per group of three channels: channel 1 reads entry 0 (code 2, 3.3 V), channel 4
    // entry 1 (code 0, 1.8 V), channel 7 entry 2 (code 3, which has no text). Channel 9 would need
    // a fourth entry and gets no header.
    rm3.logic_level = {2, 0, 3};
    rm3::config rm3i = rm3;
    // The same configuration is passed with the industrial flag on and off. Only with the flag on
    // does the termination entry suppress the level text of channel 0.
    rm3i.input_termination[0] = true;
    rm5::config_t rm5;
    // Millivolts per group of three channels. 1234 matches no known level, so channel 7 must get
    // an empty header instead of a made-up text.
    rm5.logic_level_mv = {1800, 5000, 1234};
    rm5::config_t rm5_port = rm5;
    // Bit 1 selects RS485-1 and bit 8 + 2 adds its "term" suffix; rm5_no_term below sets bit 1
    // alone to show the difference. Bit 4 belongs to the port on channel index 3, so index 4 must
    // still show its 5.0 V level.
    rm5_port.inputs = (1u << 1) | (1u << (8 + 2)) | (1u << 4);
    rm5::config_t rm5_rx2 = rm5;
    rm5_rx2.inputs = 1u << 3;
    rm5::config_t rm5_no_term = rm5;
    rm5_no_term.inputs = 1u << 1;
    pa2::config pa_18;
    pa_18.target_voltage = 1800;
    pa2::config pa_33;
    pa_33.target_voltage = 3300;
    // Neither 1800 nor 3300: the expected text is 3.3 V, so that is the fallback for other
    // voltages.
    pa2::config pa_12;
    pa_12.target_voltage = 1200;
    pe6::config_t pe_1650;
    // 1650 and 800 lie on either side of one volt, which covers both forms of the threshold text:
    // volts with three decimals and millivolts with one.
    pe_1650.logic_level_mv = {1650};
    pe6::config_t pe_800;
    pe_800.logic_level_mv = {800};
    const header_case cases[] = {
        {"RM3x group 1", H::rm3x(rm3, false, 1), H::centred, "3.3 V", "", -1},
        {"RM3x group 2", H::rm3x(rm3, false, 4), H::centred, "1.8 V", "", -1},
        {"RM3x unknown code", H::rm3x(rm3, false, 7), H::none, "", "", -1},
        {"RM3x past the groups", H::rm3x(rm3, false, 9), H::none, "", "", -1},
        {"RM3i industrial port", H::rm3x(rm3i, true, 0), H::none, "", "", -1},
        {"RM3 with the flag", H::rm3x(rm3i, false, 0), H::centred, "3.3 V", "", -1},
        {"RM5i RS485 terminated", H::rm5x(rm5_port, true, 1), H::centred, "RS485-1 term", "", -1},
        {"RM5i RS485", H::rm5x(rm5_no_term, true, 1), H::centred, "RS485-1", "", -1},
        // Channel 4 (index 3) serves RS232 Rx1 (bit 4), channel 5 RS232 Rx2 (bit 3).
        {"RM5i RS232 Rx1", H::rm5x(rm5_port, true, 3), H::centred, "RS252-1", "", -1},
        {"RM5i RS232 Rx1's bit on channel 5", H::rm5x(rm5_port, true, 4), H::centred, "5.0 V", "", -1},
        {"RM5i RS232 Rx2", H::rm5x(rm5_rx2, true, 4), H::centred, "RS252-2", "", -1},
        {"RM5i RS232 Rx2's bit on channel 4", H::rm5x(rm5_rx2, true, 3), H::centred, "5.0 V", "", -1},
        {"RM5i plain input", H::rm5x(rm5, true, 1), H::centred, "1.8 V", "", -1},
        {"RM5 port flag ignored", H::rm5x(rm5_port, false, 1), H::centred, "1.8 V", "", -1},
        {"RM5x 5 V", H::rm5x(rm5, false, 4), H::centred, "5.0 V", "", -1},
        {"RM5x odd level", H::rm5x(rm5, false, 7), H::none, "", "", -1},
        {"PA2 1.8", H::pa2(pa_18), H::centred, "1.8 V", "", -1},
        {"PA2 3.3", H::pa2(pa_33), H::centred, "3.3 V", "", -1},
        {"PA2 other", H::pa2(pa_12), H::centred, "3.3 V", "", -1},
        {"PE6 1650 mV", H::pe6(pe_1650), H::centred, "Th 1.650 V", "", -1},
        {"PE6 800 mV", H::pe6(pe_800), H::centred, "Th 800.0 mV", "", -1},
    };
    for (const header_case& c : cases) {
        expect_header(c);
    }
}

TEST(ChannelHeader, Vt7gAndKtDirections)
{
    using H = channel_header;
    vt7g::config vt(2);
    // Channel 30 is 1 * 18 + 1 * 9 + 3, hence group 1, bank 1, entry 3. Channel 2 falls in group
    // 0, bank 0, which stays untouched, so its row checks the defaults: 1.650 V and a pull-down.
    vt.groups[1].banks[1].mode_a[3] = 1; // channel 18 + 9 + 3 pulled up
    vt.groups[1].banks[1].threshold_mv = 800;
    vt7g::config generator = vt;
    // Copied after the pull-up and threshold were set, so the empty header expected for this row
    // comes from the active generator alone.
    generator.oci_builder_active = 1;

    kt::config current(hw::model_t::kt4);
    // Mode 2 is open drain and mode 1 push-pull in the rows below. With the pull arrays, channels
    // 0 to 3 give open drain up, open drain down, open drain without pull, and push-pull up.
    current.probe_mode = {2, 2, 2, 1};
    current.pull_enable = {1, 1, 0, 1};
    current.pull_down = {0, 1, 0, 0};
    current.target_voltage = 3.3;
    // The two configurations differ on purpose: output rows must show 3.3V from the current one,
    // input rows 1.8V from the capture one. Channel 0 is pulled up only in the current one, so its
    // input row expects no pull text.
    kt::config capture = current;
    capture.pull_enable = {0, 1, 0, 0};
    capture.pull_down = {0, 1, 0, 0};
    capture.target_voltage = 1.8;
    const header_case cases[] = {
        {"VT7G pull-up", H::vt7g(vt, 30, true), H::input, "Th 800.0 mV", "Pu 10k IN", -1},
        {"VT7G pull-down", H::vt7g(vt, 2, true), H::input, "Th 1.650 V", "Pd 10k IN", -1},
        {"VT7G no samples", H::vt7g(vt, 2, false), H::input, "", " IN", -1},
        {"VT7G pattern generator", H::vt7g(generator, 2, true), H::none, "", "", -1},
        {"KT open drain pulled up", H::kt(current, capture, true, 0, true), H::output, "3.3V", "  10k OUT",
         1},
        {"KT open drain pulled down", H::kt(current, capture, true, 1, false), H::output, "3.3V", "  10k OUT",
         2},
        {"KT open drain, no pull", H::kt(current, capture, true, 2, true), H::output, "3.3V", "   OUT", 0},
        {"KT push-pull pulled up", H::kt(current, capture, true, 3, true), H::output, "3.3V", "Pu 10k OUT",
         -1},
        {"KT input pulled down", H::kt(current, capture, false, 1, true), H::input, "1.8V", "Pd 10k IN", -1},
        {"KT input no pull", H::kt(current, capture, false, 0, true), H::input, "1.8V", " IN", -1},
        {"KT input no samples", H::kt(current, capture, false, 1, false), H::input, "", " IN", -1},
    };
    for (const header_case& c : cases) {
        expect_header(c);
    }
}

// The VT7G header row of a wide legend cell holds the threshold and the
// input settings whole, in the view's bold 10 px font narrowed only as much
// as needed; texts that fit keep the font as it is.
TEST(ChannelHeader, BothHeaderTextsFitTheirRow)
{
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPixelSize(10);
    font.setBold(true);
    constexpr int wide_row = 106; // the header row of a 130 px legend's cell
    struct row
    {
        const char* left;
        const char* right;
        int width;
    };
    const row rows[] = {
        {"Th 1.650 V", "Pd 10k IN", wide_row}, {"Th 800.0 mV", "Pu 10k IN", wide_row},
        {"Th 3.300 V", "Pu 10k IN", wide_row}, {"", " IN", wide_row},
        {"Th 1.650 V", "Pd 10k IN", 400},
    };
    // Each row must fit with a 4 px gap between the texts. Which further check applies is decided
    // by measuring, since the width of the texts depends on the font the system really provides.
    for (const row& r : rows) {
        const QString left = QString::fromLatin1(r.left);
        const QString right = QString::fromLatin1(r.right);
        const QFont fitted = channel_header::font_fitting(font, left, right, r.width, 4);
        const QFontMetrics metrics(fitted);
        EXPECT_LE(metrics.horizontalAdvance(left) + 4 + metrics.horizontalAdvance(right), r.width) << r.left;
        const QFontMetrics natural(font);
        if (natural.horizontalAdvance(left) + 4 + natural.horizontalAdvance(right) <= r.width)
            EXPECT_EQ(fitted, font) << r.left;
        else
            EXPECT_LT(fitted.stretch(), 100) << r.left;
    }
}

TEST(ChannelHeader, HiddenListBubbleAndTiles)
{
    // The sizes follow 9 + 30 per tile in the widest line and 10 + 30 per line, with ten tiles to
    // a line: 11 tiles give 9 + 300 by 10 + 60, and 3 tiles give 9 + 90 by 10 + 30.
    EXPECT_EQ(WorkspacePainter::hiddenListSize(11), QSize(309, 70));
    EXPECT_EQ(WorkspacePainter::hiddenListSize(10), QSize(309, 40));
    EXPECT_EQ(WorkspacePainter::hiddenListSize(3), QSize(99, 40));
    // Tiles are 20 px squares on a 30 px pitch starting at (39, 12). Index 9 ends the first line
    // at 39 + 270, and index 10 wraps to the start of the second, 30 px lower.
    EXPECT_EQ(WorkspacePainter::hiddenTileRect(9), QRect(309, 12, 20, 20));
    EXPECT_EQ(WorkspacePainter::hiddenTileRect(10), QRect(39, 42, 20, 20));
}

class ViewLegend : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        square_capture();
        render();
    }

    // The printer-friendly colour set (a light ground), for the pictures.
    void light_colours(bool light)
    {
        // Changes one flag in a copy of the current set and writes it back, so the other colour
        // settings are kept. Callers switch it off again before comparing pixels.
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = light;
        settings->setZelvaroSet(set);
    }
};

TEST_F(ViewLegend, NarrowLegendHasNoLabelNorHeader)
{
    struct row
    {
        int width;
        int zone_on_label;
    };
    // The same point, x = 30 in the row of channel 2, must hit the plain cell in the narrow view
    // and the label in the wide one. 654 lies just under the 655 px limit used below.
    for (const row r :
         {row{654, WorkspacePainter::hover_legend_cell}, row{1130, WorkspacePainter::hover_legend_label}}) {
        view->resize(r.width, view_height);
        render();
        const int middle = row_middle(2);
        point_at(30, middle);
        // Kept from before the pointer moves to the hide button, so the pixel check at the end of
        // the loop sees the cell hovered at its middle.
        const QImage image = render();
        save_annotations_picture(image, r.width < 655 ? "legend_narrow" : "legend_wide");
        EXPECT_EQ(view->hover_zone(), r.zone_on_label) << r.width;
        EXPECT_EQ(view->hover_channel(), 2u);
        // The hide button of the cell.
        point_at(view->legend_width() - 10, view->channel_top(2) - 3 + 10);
        render();
        EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_legend_hide) << r.width;
        // Nothing but the cell's fill below the label in the narrow cell.
        if (r.width < 655) {
            const QColor fill = image.pixelColor(38, middle + 14);
            // Tolerance 0 against a pixel of the same line: even a faint antialiased trace of
            // header text between x = 22 and 39 fails.
            for (int x = 22; x < 40; ++x) {
                EXPECT_TRUE(near(image.pixelColor(x, middle + 14), fill, 0)) << x;
            }
        }
    }
}

TEST_F(ViewLegend, ElevenHiddenElementsMakeTwoLinesOfTiles)
{
    // Eleven is the smallest count that needs a second line, as ten tiles fill the first. Tile 10
    // then stands for channel 10.
    for (trs::ich channel = 0; channel < 11; ++channel) {
        workspace->get_ui()->set_ch_visible(channel, false);
    }
    view->setHiddenListOpen(true);
    render();
    const QRect last = WorkspacePainter::hiddenTileRect(10);
    point_at(last.center().x(), last.center().y());
    const QImage image = render();
    save_annotations_picture(image, "legend_hidden_list");
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_hidden_tile);
    EXPECT_EQ(view->hover_channel(), 10u);
    // Sampled 3 px inside the tile's corner, to stay clear of its border and of anything drawn in
    // its middle. Tile 0 is read from the same image, where it is not hovered.
    EXPECT_TRUE(near(image.pixelColor(last.left() + 3, last.top() + 3), channel_color(10), 10))
        << "opaque when hovered";
    const QRect first = WorkspacePainter::hiddenTileRect(0);
    EXPECT_FALSE(near(image.pixelColor(first.left() + 3, first.top() + 3), channel_color(0), 10))
        << "half transparent";
    // Inside the bubble, off the tiles: nothing below reacts.
    point_at(34 + 305, 2 + 65);
    render();
    EXPECT_EQ(view->hover_zone(), 0);
    point_at(34 + 315, 2 + 65);
    render();
    EXPECT_NE(view->hover_zone(), WorkspacePainter::hover_hidden_tile);
}

TEST_F(ViewLegend, ResetOrderButtonOnlyForAChangedOrder)
{
    point_at(17, 17);
    render();
    EXPECT_NE(view->hover_zone(), WorkspacePainter::hover_reset_order);
    const QList<Element> elements = workspace->get_ui()->get_elements();
    // The pointer stays at (17, 17) from the first check. Rendering again is enough for the button
    // to appear under it and take the hover.
    workspace->get_ui()->move_element(elements.at(3), elements.at(0));
    render();
    EXPECT_EQ(view->hover_zone(), WorkspacePainter::hover_reset_order);
}

// A label longer than its line ends in an ellipsis: two labels that differ
// only past what the line holds are drawn alike, from the same start.
TEST_F(ViewLegend, ALongLabelIsCutAtItsEnd)
{
    Workspace_UI* ui = workspace->get_ui();
    // Names are set by position in the element list, not by channel number, so the channel is
    // translated first.
    const int position = ui->index_of_channel(2);
    // Moves the pointer off the legend, so hover effects do not get into the compared pixels.
    point_at(600, 5);
    const auto label_pixels = [&](const QString& text) {
        ui->set_ch_name(position, text);
        const QImage image = render();
        const int middle = row_middle(2);
        // Crops 17 rows around the middle of the label line. QRect built from two points includes
        // both corners.
        return image.copy(QRect(QPoint(21, middle - 8), QPoint(view->legend_width(), middle + 8)));
    };
    const QString start = QStringLiteral("Clock line for the main SPI bus of the board under test, ");
    const QImage first = label_pixels(start + QStringLiteral("first"));
    const QImage second = label_pixels(start + QStringLiteral("and a second, much longer ending"));
    save_annotations_picture(render(), "legend_long_label");
    light_colours(true);
    save_annotations_picture(render(), "legend_long_label_light");
    light_colours(false);
    EXPECT_TRUE(first == second) << "the ends differ in the drawn labels";
    // Counter-check: a short name must give a different crop. Without it, the equality above would
    // also pass if the crop missed the label altogether. The dark set has to be back by now, or
    // the colours alone would make the difference.
    EXPECT_FALSE(label_pixels(QStringLiteral("SDA")) == first);
}

// The header of a family whose text is wider than its small place at the
// cell's bottom left: drawn whole from that place on, not cut at both ends.
class ViewLegendHeaders : public ViewLegend
{
protected:
    // The old view goes first, because it is bound to the workspace that the next line destroys.
    // The new workspace then gets an emptied 40 ns capture, its view, and the test signal.
    void bind_workspace(const QString& serial)
    {
        view.reset();
        workspace = std::make_unique<Workspace>(serial, nullptr);
        transitions().reset(4e-8, trs::manager::all_channels);
        make_view();
        square_capture();
    }
};

TEST_F(ViewLegendHeaders, AWideHeaderTextShowsWhole)
{
    pe6::config_t pe6_config;
    pe6_config.logic_level_mv = {1650};
    rm5::config_t rm5i_config;
    // Bit 1 with bit 8 + 2 gives the longest RS485 text, "RS485-1 term", on channel index 1.
    rm5i_config.inputs = (1u << 1) | (1u << (8 + 2));
    struct row
    {
        const char* what;
        QString serial;
        std::function<void(Workspace_device&)> configure;
        quint64 channel;
        QString text;
    };
    const row rows[] = {
        {"PE6 threshold", QStringLiteral("6403125A0001"),
         [&](Workspace_device& d) {
             // static_cast does no check at run time, so the serial in the row must create a
             // workspace of this very family. Changing one without the other is undefined
             // behaviour.
             static_cast<workspace_family::pe6_part&>(d.family()).set_capture_config(pe6_config);
         },
         2, QStringLiteral("Th 1.650 V")},
        {"RM5i port", QStringLiteral("6404621A0001"),
         [&](Workspace_device& d) {
             static_cast<workspace_family::rm5_part&>(d.family()).set_capture_config(rm5i_config);
         },
         1, QStringLiteral("RS485-1 term")},
    };
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPixelSize(10);
    font.setBold(true);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bind_workspace(r.serial);
        r.configure(*workspace->get_device());
        point_at(600, 5);
        light_colours(true);
        save_annotations_picture(render(),
                                 r.channel == 1 ? "legend_header_rm5i_light" : "legend_header_pe6_light");
        light_colours(false);
        const QImage image = render();
        save_annotations_picture(image, r.channel == 1 ? "legend_header_rm5i" : "legend_header_pe6");
        // The ink of the header line, against the cell's fill left of it.
        const int bottom = view->channel_bottom(r.channel) + 3;
        // Background reference at x = 22, left of where the text may begin. If text ever reached
        // this pixel, the ink search below would be inverted.
        const QColor fill = image.pixelColor(22, bottom - 4);
        int first = -1;
        int last = -1;
        // Finds the leftmost and rightmost columns with ink in the ten lowest pixel rows of the
        // cell. The tolerance of 30 skips faint antialiasing.
        for (int x = 22; x < view->legend_width(); ++x) {
            for (int y = bottom - 9; y <= bottom; ++y) {
                if (!near(image.pixelColor(x, y), fill, 30)) {
                    first = first == -1 ? x : first;
                    last = x;
                }
            }
        }
        ASSERT_NE(first, -1) << "no header drawn";
        // The text must begin no further left than its own place, 5 px into the area that starts
        // at x = 21. A wide text centred on that small place would spill over to the left and fail
        // here.
        EXPECT_GE(first, 21 + 5);
        // The ink is a little narrower than the advance width, which includes the bearings at both
        // ends; 4 px allow for that. A text cut at either end falls short.
        EXPECT_GE(last - first + 1, QFontMetrics(font).horizontalAdvance(r.text) - 4);
    }
}

class ViewLegendKt : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        view.reset();
        workspace = std::make_unique<Workspace>(QStringLiteral("6403124A0001"), nullptr);
        kt::config config(hw::model_t::kt4);
        // Channels 0 and 1 name each other as partners, which makes them one differential pair.
        // Channel 2 is open drain with its pull enabled and not down, so pulled up.
        config.diff_pair = {1, 0};
        config.probe_mode = {0, 0, 2, 0};
        config.pull_enable = {0, 0, 1, 0};
        config.pull_down = {0, 0, 0, 0};
        workspace->get_device()->set_kt_config(config);
        // The configuration is stored both as the current and as the capture one, since output
        // headers are built from the former and input headers from the latter.
        static_cast<workspace_family::kt_part&>(workspace->get_device()->family()).set_capture_config(config);
        transitions().reset(4e-8, trs::manager::all_channels);
        make_view();
        square_capture();
        render();
    }
};

TEST_F(ViewLegendKt, PairShowsOneTwoColourCellAndTheOutputItsSymbol)
{
    const QImage image = render();
    save_annotations_picture(image, "legend_kt");
    Workspace_colors* colors = workspace->get_colors();
    const int top = view->channel_top(0) - 3;
    const int bottom = view->channel_bottom(0) + 3;
    // The upper edge of the shared cell carries the pair's first colour and the lower edge its
    // second. Both samples are taken 2 px inside the cell.
    EXPECT_TRUE(near(image.pixelColor(10, top + 2), colors->get_pair_color_first(0), 10));
    EXPECT_TRUE(near(image.pixelColor(10, bottom - 2), colors->get_pair_color_second(0), 10));
    EXPECT_EQ(view->channel_top(1), -1) << "no cell for the second channel of the pair";

    // Channel 3 (index 2) is an open-drain output pulled up: red diamond and bars.
    const int out_bottom = view->channel_bottom(2) + 3;
    int red = 0;
    for (int x = 21; x < 130; ++x) {
        for (int y = out_bottom - 14; y <= out_bottom; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Counts clearly red pixels, with thresholds instead of an exact match so that
            // antialiased text edges count too.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 30) << "diamond, bars and OUT text in red";
    // The bars of a pull-up: the middle and the bottom line of the symbol.
    const int x0 = 21 + 30;
    EXPECT_EQ(image.pixelColor(x0 + 3, out_bottom - 6), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(x0 + 3, out_bottom - 1), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(x0 + 3, out_bottom - 11), QColor(Qt::red));
}

} // namespace
} // namespace painter_test
