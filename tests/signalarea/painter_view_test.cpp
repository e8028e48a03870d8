// The view's wiring: the welcome page, the control-server state, the label
// editor, the placement after a capture, the grabbed row's drop place, the
// cursor position, the fit-to-region mode, themes and events.

#include "painter_fixture.h"

#include "common/picture_file.h"
#include "common/script_gate.h"
#include "common/wait_serving_events.h"
#include "features/annotations/manager.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/signalarea/welcome_page.h"
#include "highlevel/workspace/script_manager.h"
#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>

using namespace painter_test;

namespace {

void keep_view_picture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

TEST(PainterWelcome, ShownWithoutAWorkspaceAndItsButtonAsksForOne)
{
    WorkspacePainter view(nullptr);
    view.resize(900, 600);
    view.show();
    view.workspaceChanged(nullptr, nullptr);
    WelcomePage* page = view.welcome_page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->size(), view.size());

    QSignalSpy asked(&view, &WorkspacePainter::addWorkspace);
    // On press, not on release.
    QTest::mousePress(page->button(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    QTest::mouseRelease(page->button(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);

    // A control client connected: no new workspace from the page.
    view.onServeurConnection(true);
    EXPECT_FALSE(page->isEnabled());
    EXPECT_TRUE(view.server_connected());
    view.onServeurConnection(false);
    EXPECT_TRUE(page->isEnabled());
}

TEST(PainterWelcome, EveryPictureComesUpAndTheVeilFollowsTheTheme)
{
    std::set<QString> pictures;
    for (int i = 0; i < 200 && pictures.size() < 5; ++i) {
        WelcomePage page(nullptr);
        pictures.insert(page.picture_path());
    }
    EXPECT_EQ(pictures.size(), 5u);
    for (const QString& path : pictures) {
        EXPECT_TRUE(path.startsWith(QStringLiteral(":/images/welcome_screen/welcome_screen_")))
            << path.toStdString();
    }

    // The white page lies under a nearly opaque veil of a light theme's
    // background, or a black veil in the dark theme.
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        WelcomePage page(nullptr);
        page.resize(500, 400);
        page.show();
        page.themeChanged();
        QImage image(page.size(), QImage::Format_ARGB32);
        page.render(&image);
        const bool dark = each == Vel_widgets::Vel_color::dark_theme;
        keep_view_picture(image, dark ? QStringLiteral("welcome_dark") : QStringLiteral("welcome_light"));
        EXPECT_EQ(image.pixelColor(5, 5).lightness() < 128, dark);
    }
    colours->setTheme(theme);
    // A narrow page wraps the text over more lines than a wide one.
    const QFontMetrics metrics(WelcomePage(nullptr).font());
    const QString text = QStringLiteral("Zelvaro is ready. Are you ?");
    EXPECT_GT(metrics.boundingRect(QRect(0, 0, 150, 1000), Qt::TextWordWrap, text).height(),
              metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, text).height());
}

class PainterView : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        start_all_low();
        add(0, {{200, 1}, {400, 0}});
        end_all(1000);
    }

    // Trigger set A with its view flags, a trigger marker at `sample`, and
    // a capture start's one-shot flag in the workspace's view record.
    void after_capture(qint64 sample, bool centre, bool fit)
    {
        TriggerSet trigger = workspace->get_device()->get_trigger_set(0);
        trigger.center_on_trigger = centre;
        trigger.fit_from_trigger = fit;
        workspace->get_device()->set_trigger_set(trigger, 0);
        if (sample >= 0) {
            workspace->get_device()->get_annotations().get_markers().place_trigger_marker(sample);
        }
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.capture_flag = true;
        workspace->get_ui()->set_waveforms_set(set);
    }
};

// The page fills the view each time it shows, and a new language keeps
// that: its button was placed by the paint before.
TEST_F(PainterView, BindingHidesTheWelcomePageAndUnbindingShowsANewOne)
{
    WelcomePage* page = view->welcome_page();
    view->workspaceChanged(nullptr, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->size(), view->size());
    page->grab();
    bind(10, 1.0);
    EXPECT_FALSE(page->isVisible());
    view->workspaceChanged(workspace.get(), nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->size(), view->size());
    page->grab();
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page, &language);
    EXPECT_EQ(page->size(), view->size());

    // The page shown anew, for a look in both themes.
    const int theme = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(each);
        view->themeChanged();
        bind(10, 1.0);
        view->workspaceChanged(workspace.get(), nullptr);
        EXPECT_EQ(page->size(), view->size());
        view->grab().save(pictureFile(QStringLiteral("welcome_shown_again_%1.png").arg(each)));
    }
    Vel_widgets::Vel_color::instance()->setTheme(theme);
    view->themeChanged();
}

// A demo stopped while its decoder's demo signals were still being built
// (that script held at the gate) kept nothing: the trace area says so, in
// either theme, until the store holds samples again.
TEST_F(PainterView, StoppedRunThatKeptNothingSaysSo)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(gate.write_held_demo_decoder(settings->userScriptFolder()));
    Workspace stopped(QStringLiteral("6404610-DEMO"), nullptr);
    Workspace_device& device = *stopped.get_device();
    device.get_script_manager().add_decoder(QStringLiteral("held.js"));
    view->workspaceChanged(nullptr, &stopped);
    EXPECT_TRUE(view->stopped_note().isEmpty()) << "nothing captured yet is no stop";

    stopped.start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    stopped.abort();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    EXPECT_EQ(view->stopped_note(), QStringLiteral("Capture stopped: nothing was kept"));
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        view->themeChanged();
        keep_view_picture(render(), each == Vel_widgets::Vel_color::dark_theme
                                        ? QStringLiteral("stopped_nothing_kept_dark")
                                        : QStringLiteral("stopped_nothing_kept_light"));
    }
    colours->setTheme(theme);
    view->themeChanged();

    trs::manager& store = device.get_trs_manager();
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel)
        store.get_channel_store(channel).transitions->set_end(1000, 0);
    EXPECT_TRUE(view->stopped_note().isEmpty());
    view->workspaceChanged(&stopped, nullptr);
}

TEST_F(PainterView, AfterACaptureTheViewGoesToTheTriggerOnce)
{
    struct row
    {
        bool centre;
        bool fit;
        qint64 marker;
        qint64 offset; // expected after the paint
        double scale;
    };
    // Trace area 1000 px, 1000 samples, scale 4.
    const row rows[] = {
        {true, false, 600, -2400 + 500, 4.0}, // the marker in the middle
        {true, true, 600, -2400 + 500, 4.0},  // centring wins
        {false, true, 600, 10 - static_cast<qint64>(600 * (980.0 / 400)), 980.0 / 400}, // marker to the end
        {false, false, 600, 10, 4.0}, // neither flag: the view stays
        {true, false, -1, 10, 4.0},   // no trigger marker: nothing
    };
    for (const row& r : rows) {
        workspace->get_device()->get_annotations().get_markers().remove_marker(
            annotations::markers::all_markers);
        bind(10, 4.0);
        after_capture(r.marker, r.centre, r.fit);
        render();
        EXPECT_EQ(view->geometry().offset, r.offset) << r.centre << r.fit << r.marker;
        EXPECT_DOUBLE_EQ(view->geometry().scale, r.scale) << r.centre << r.fit << r.marker;
        EXPECT_FALSE(workspace->get_ui()->get_waveforms_set().capture_flag) << "the flag is one-shot";
        // A second paint keeps the view where it is.
        render();
        EXPECT_EQ(view->geometry().offset, r.offset);
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(PainterView, TheLabelEditorRenamesLetterByLetterAndHidesOnReturn)
{
    bind(10, 1.0);
    render();
    const int position = workspace->get_ui()->index_of_channel(2);
    const Element element = workspace->get_ui()->get_elements().at(position);
    workspace->set_modified(false);
    view->editLabel(element);
    Vel_widgets::Vel_lineedit* editor = view->rename_editor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), workspace->get_ui()->get_ch_label(position));
    EXPECT_EQ(editor->selectedText(), editor->text());
    EXPECT_TRUE(workspace->get_file_info().saved) << "filling the editor renames nothing";
    // Over the legend beside channel 2's row.
    const int middle = (view->channel_top(2) + view->channel_bottom(2)) / 2;
    EXPECT_TRUE(editor->geometry().contains(60, middle));
    keep_view_picture(render(), QStringLiteral("label_editor"));

    QTest::keyClicks(editor, QStringLiteral("Clk"));
    EXPECT_EQ(workspace->get_ui()->get_ch_label(position), QStringLiteral("Clk"));
    EXPECT_TRUE(!workspace->get_file_info().saved);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());

    view->editLabel(element);
    view->workspaceChanged(workspace.get(), nullptr);
    EXPECT_FALSE(editor->isVisible()) << "a binding hides the editor";
}

TEST_F(PainterView, AGrabbedRowOpensAGapWhereItWillBeDropped)
{
    bind(10, 1.0);
    render();
    const QList<Element> elements = workspace->get_ui()->get_elements();
    const int top1 = view->channel_top(1);
    const int top2 = view->channel_top(2);
    const int pitch = top2 - top1;
    ASSERT_GT(pitch, 0);
    const Element grabbed = elements.at(workspace->get_ui()->index_of_channel(5));
    view->setPressedElement(grabbed, 0);
    // The grabbed row's top just above channel 1's middle.
    point_at(500, top1 + pitch / 2 - 10);
    render();
    EXPECT_EQ(view->drop_element(), elements.at(workspace->get_ui()->index_of_channel(1)));
    EXPECT_EQ(view->channel_top(1), top1 + pitch) << "channel 1 moves down one row";
    EXPECT_EQ(view->channel_top(0), top1 - pitch) << "rows above stay";
    // Far below every row: no place found, the element goes to the end.
    point_at(500, 10000);
    render();
    EXPECT_EQ(view->drop_element(), Element());
    view->setPressedElement(Element(), 0);
}

TEST_F(PainterView, CentringTheCursorPositionAndStartingAFitToRegion)
{
    bind(10, 2.0);
    view->onCenterPos();
    EXPECT_EQ(view->cursor_sample(), view->x_to_sample(130 + 500));
    EXPECT_EQ(view->mode(), 0);

    workspace->set_modified(false);
    view->onFitToRegion();
    EXPECT_EQ(view->mode(), 9);
    EXPECT_TRUE(!workspace->get_file_info().saved);
    for (const int busy : {7, 8, 10}) {
        view->setMode(busy);
        view->onFitToRegion();
        EXPECT_EQ(view->mode(), busy) << "no fit-to-region from mode " << busy;
    }
    view->setMode(0);
    // Without samples nothing starts.
    view->workspaceChanged(workspace.get(), nullptr);
    transitions().reset(4e-8, trs::manager::all_channels);
    bind(10, 1.0);
    view->onFitToRegion();
    EXPECT_EQ(view->mode(), 0);
}

TEST_F(PainterView, ANewAnalogChannelAndAnItemRefreshRepaint)
{
    bind(10, 1.0);
    render();
    QSignalSpy paints(view.get(), &WorkspacePainter::cursorHint);
    emit workspace->get_ui()->vac_added();
    EXPECT_TRUE(paints.wait(5000)) << "the vac connection repaints";
    paints.clear();
    view->onDecItemRefresh(42);
    EXPECT_TRUE(paints.wait(5000));
    // An unknown analog channel: zooms change nothing.
    view->vacZoomIn(12345);
    view->vacZoomReset(12345);
    EXPECT_DOUBLE_EQ(workspace->get_ui()->get_vac_scale(12345), 1.0);
}

TEST_F(PainterView, ThemeStylesMenusAndToolTipsAndEnteringFadesBubbles)
{
    bind(10, 1.0);
    view->themeChanged();
    const QString sheet = view->styleSheet();
    EXPECT_TRUE(sheet.startsWith(
        QStringLiteral("QMenu{background-color: %1;color: %2;")
            .arg(Vel_widgets::Vel_color::getColor(0).name(), Vel_widgets::Vel_color::getColor(1).name())));
    EXPECT_TRUE(sheet.contains(
        QStringLiteral("QToolTip{background-color: %1;color: %2;")
            .arg(Vel_widgets::Vel_color::getColor(2).name(), Vel_widgets::Vel_color::getColor(5).name())));

    QSignalSpy faded(Vel_widgets::Vel_bubble_manager::instance(),
                     &Vel_widgets::Vel_bubble_manager::opacityBubbles);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_EQ(faded.count(), 1);
}

} // namespace
