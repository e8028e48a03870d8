/*
 * Checks the drawing of a KT channel or channel pair, mostly through the plan, a description of
 * what is to be painted that can be compared without looking at pixels. setDevice supplies model
 * and configuration, setView chooses what to show, and plan returns the outcome. Views 1 to 4 are
 * single channels, 5 and 6 the two pairs, and 0 or 7 show nothing. Two further tests grab the
 * painted widget, one to tell an empty drawing from a filled one, the other to save pictures in
 * both themes.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/device_popup.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_schema.h"

#include <QDir>
#include <QTemporaryDir>

using namespace popup_test;
using Plan = KtInOutSchema::plan_t;
using Vel_widgets::Vel_color;

namespace {

class KtSchema : public PopupTest
{
protected:
    // Fills in the first channel alone, so it suits view 1. Probe mode 0 is drawn as input, 1 as
    // push-pull generator and 2 as open drain. The record is made for a KT4 whatever model is
    // tested, because setDevice is given the model separately.
    static kt::config channelConfig(std::uint8_t probeMode, std::uint8_t pullEnable, std::uint8_t pullDown)
    {
        kt::config config{hw::model_t::kt4};
        config.probe_mode[0] = probeMode;
        config.pull_enable[0] = pullEnable;
        config.pull_down[0] = pullDown;
        config.target_voltage = 3.3;
        return config;
    }
    // Builds a schema for one question and returns its plan by value, so the result outlives the
    // widget. As the schema is new on each call, it also works with the theme set at that time.
    static Plan planOf(hw::model_t model, const kt::config& config, int view)
    {
        KtInOutSchema schema(nullptr);
        schema.setDevice(model, config);
        schema.setView(view);
        return schema.plan();
    }
    // Whether anything but the background was painted.
    static bool paintsSomething(KtInOutSchema& schema)
    {
        const QImage image = grabPopup(&schema);
        // The corner pixel stands for the background, which holds as long as the drawing leaves
        // the corner free.
        const QRgb background = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(KtSchema, ChannelStagesFollowModelModeAndResistors)
{
    struct row
    {
        const char* what;
        hw::model_t model;
        kt::config config;
        KtInOutSchema::stage_t stage;
        bool seriesResistor;
        bool arrowToConnector;
        bool pullUp;
        const char* lowerLabel;
    };
    using stage = KtInOutSchema::stage_t;
    // The series resistor appears on the KT1 even for an input, on the other models only when the
    // channel drives. The lower resistor reads 10kOhm for a pull-down, otherwise 100kOhm on the
    // KT1 and 1MOhm on the rest. An unknown mode such as 9 still gives a channel, but without a
    // stage.
    const row rows[] = {
        {"KT1 input", hw::model_t::kt1, channelConfig(0, 0, 0), stage::input, true, false, false, "100kOhm"},
        {"KT2 input", hw::model_t::kt2, channelConfig(0, 0, 0), stage::input, false, false, false, "1MOhm"},
        {"KT4 push-pull with pull-up", hw::model_t::kt4, channelConfig(1, 1, 0), stage::generator, true, true,
         true, "1MOhm"},
        {"KT3 pull-down", hw::model_t::kt3, channelConfig(0, 1, 1), stage::input, false, false, false,
         "10kOhm"},
        {"KT3 open drain", hw::model_t::kt3, channelConfig(2, 0, 0), stage::input_output, true, true, false,
         "1MOhm"},
        // A KT2 has no pull resistors: a pull-up set in the record is not drawn.
        {"KT2 pull-up unused", hw::model_t::kt2, channelConfig(0, 1, 0), stage::input, false, false, false,
         "1MOhm"},
        {"unknown mode", hw::model_t::kt4, channelConfig(9, 0, 0), stage::none, false, false, false, "1MOhm"},
    };
    for (const row& r : rows) {
        const Plan plan = planOf(r.model, r.config, 1);
        EXPECT_EQ(plan.shape, Plan::shape_t::channel) << r.what;
        EXPECT_EQ(plan.stage, r.stage) << r.what;
        EXPECT_EQ(plan.seriesResistor, r.seriesResistor) << r.what;
        EXPECT_EQ(plan.arrowToConnector, r.arrowToConnector) << r.what;
        EXPECT_EQ(plan.pullUp, r.pullUp) << r.what;
        EXPECT_EQ(plan.lowerLabel, QLatin1String(r.lowerLabel)) << r.what;
        EXPECT_EQ(plan.connectors, QStringList{QStringLiteral("CH1")}) << r.what;
    }
    // The pull-up level is the target voltage of the record: 3.3 becomes the label 3.3V.
    const Plan pushPull = planOf(hw::model_t::kt4, channelConfig(1, 1, 0), 1);
    EXPECT_EQ(pushPull.stageColor, QColor(225, 72, 72));
    EXPECT_EQ(pushPull.pullUpLevel, QStringLiteral("3.3V"));
    EXPECT_EQ(pushPull.title, QStringLiteral("HALVIN\nGENERATOR"));
    EXPECT_EQ(planOf(hw::model_t::kt1, channelConfig(0, 0, 0), 1).stageColor, QColor(72, 174, 72));
}

TEST_F(KtSchema, PairsAreDrawnOnlyWhereTheModelHasThemAndTheyAreSet)
{
    kt::config paired{hw::model_t::kt3};
    // Both pairs are set in the record although not every model has both, so the rows show that
    // the model limits what is drawn.
    paired.diff_pair = {1, 1};
    struct row
    {
        hw::model_t model;
        kt::config config;
        int view;
        Plan::shape_t shape;
    };
    // A channel view turns into a pair when its channel belongs to a pair that is set: view 1 on
    // the KT3, view 4 on the KT4. View 3 on the KT3 stays a channel, since that would be the
    // missing second pair.
    const row rows[] = {
        {hw::model_t::kt3, paired, 1, Plan::shape_t::pair},
        {hw::model_t::kt3, paired, 5, Plan::shape_t::pair},
        // The KT3 has no second pair: its channels stay single.
        {hw::model_t::kt3, paired, 6, Plan::shape_t::nothing},
        {hw::model_t::kt3, paired, 3, Plan::shape_t::channel},
        {hw::model_t::kt4, paired, 4, Plan::shape_t::pair},
        {hw::model_t::kt2, paired, 5, Plan::shape_t::nothing},
        {hw::model_t::kt2, paired, 1, Plan::shape_t::channel},
        {hw::model_t::kt3, kt::config{hw::model_t::kt3}, 5, Plan::shape_t::nothing},
        {hw::model_t::kt3, paired, 0, Plan::shape_t::nothing},
        {hw::model_t::kt3, paired, 7, Plan::shape_t::nothing},
    };
    for (const row& r : rows) {
        EXPECT_EQ(planOf(r.model, r.config, r.view).shape, r.shape)
            << static_cast<int>(r.model) << " view " << r.view;
    }
    const Plan pair = planOf(hw::model_t::kt3, paired, 1);
    EXPECT_EQ(pair.connectors, QStringList({QStringLiteral("CH1"), QStringLiteral("CH2")}));
    EXPECT_EQ(pair.pairResistorLabel, QStringLiteral("1MOhm"));
    // Index 2 is channel 3, the first channel of the second pair. Setting its pull-down alone
    // changes the label of the pair from 1MOhm to 10kOhm.
    paired.pull_enable[2] = paired.pull_down[2] = 1;
    const Plan second = planOf(hw::model_t::kt4, paired, 6);
    EXPECT_EQ(second.connectors, QStringList({QStringLiteral("CH3"), QStringLiteral("CH4")}));
    EXPECT_EQ(second.pairResistorLabel, QStringLiteral("10kOhm"));
}

TEST_F(KtSchema, ThemeChangesStageAndConnectorColours)
{
    // The first colour is read before any theme is set here, so the test counts on starting in the
    // light theme.
    const QColor light = KtInOutSchema::connectorColor();
    EXPECT_EQ(light, QColor(148, 118, 48));
    Vel_color::instance()->setTheme(Vel_color::dark_theme);
    EXPECT_EQ(KtInOutSchema::connectorColor(), QColor(220, 190, 120));
    // Generator, input and open drain each have their own dark colour; in the light theme the
    // first two are (225, 72, 72) and (72, 174, 72).
    EXPECT_EQ(planOf(hw::model_t::kt4, channelConfig(1, 0, 0), 1).stageColor, QColor(153, 0, 0));
    EXPECT_EQ(planOf(hw::model_t::kt4, channelConfig(0, 0, 0), 1).stageColor, QColor(0, 102, 0));
    EXPECT_EQ(planOf(hw::model_t::kt4, channelConfig(2, 0, 0), 1).stageColor, QColor(255, 128, 0));
}

TEST_F(KtSchema, PaintsNothingForViewZeroAndTheStageOtherwise)
{
    KtInOutSchema schema(nullptr);
    schema.setDevice(hw::model_t::kt4, channelConfig(1, 1, 0));
    EXPECT_EQ(schema.size(), QSize(370, 200));
    // No view has been chosen yet, and a device alone must not lead to a drawing.
    EXPECT_FALSE(paintsSomething(schema));
    schema.setView(1);
    EXPECT_TRUE(paintsSomething(schema));
    // View 5 asks for the first pair, but channelConfig sets none, so the drawing must become
    // empty again after view 1.
    schema.setView(5);
    EXPECT_FALSE(paintsSomething(schema));
}

// The stages in both themes, as the widget kit's gallery keeps its
// pictures: in $ZELVARO_GALLERY_DIR when set, else in a passing folder.
TEST_F(KtSchema, GalleryPicturesInBothThemes)
{
    // The temporary folder is removed with its contents at the end of the test, so pictures last
    // only when the variable names a folder.
    QTemporaryDir temporary;
    const QString wanted = qEnvironmentVariable("ZELVARO_GALLERY_DIR");
    const QString folder = wanted.isEmpty() ? temporary.path() : wanted;
    QDir().mkpath(folder);
    struct picture
    {
        const char* name;
        hw::model_t model;
        std::uint8_t probeMode, pullEnable, pullDown, pair;
        int view;
    };
    const picture pictures[] = {{"kt1_input", hw::model_t::kt1, 0, 0, 0, 0, 1},
                                {"kt2_input", hw::model_t::kt2, 0, 0, 0, 0, 1},
                                {"kt4_pushpull_pullup", hw::model_t::kt4, 1, 1, 0, 0, 1},
                                {"kt3_pulldown", hw::model_t::kt3, 0, 1, 1, 0, 1},
                                {"kt4_opendrain", hw::model_t::kt4, 2, 0, 0, 0, 1},
                                {"kt3_pair", hw::model_t::kt3, 0, 1, 1, 1, 5}};
    for (const picture& p : pictures) {
        // The theme constant serves as the index below, which requires the light and dark themes
        // to be 0 and 1.
        QImage images[2];
        for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
            // The theme must be set before the frame takes its style sheet and the schema is
            // built, or the picture would mix both themes.
            Vel_color::instance()->setTheme(theme);
            kt::config config{p.model};
            config.probe_mode[0] = p.probeMode;
            // Both channels of the first pair get the same resistors, so one table row serves a
            // single channel as well as the pair in view 5.
            config.pull_enable[0] = config.pull_enable[1] = p.pullEnable;
            config.pull_down[0] = config.pull_down[1] = p.pullDown;
            config.diff_pair[0] = p.pair;
            // The schema sits in a frame that carries the popups' style sheet, so the picture
            // shows it on the background it has inside a popup.
            QWidget frame;
            frame.setStyleSheet(DevicePopup::themedStyleSheet());
            KtInOutSchema schema(&frame);
            schema.setDevice(p.model, config);
            schema.setView(p.view);
            frame.resize(schema.size());
            images[theme] = grabPopup(&frame);
            const QString name =
                QStringLiteral("KtInOutSchema_%1_%2.png")
                    .arg(QLatin1String(p.name),
                         theme == Vel_color::dark_theme ? QStringLiteral("dark") : QStringLiteral("light"));
            // PNG is lossless, so 100 does not affect the picture; in Qt it asks for little
            // compression and a larger file.
            EXPECT_TRUE(images[theme].save(QDir(folder).filePath(name), "PNG", 100)) << p.name;
        }
        // Equal pictures would mean that the drawing and its background ignored the theme.
        EXPECT_NE(images[0], images[1]) << p.name;
    }
}

} // namespace
