// The dock's tools page as a user meets it in the window, with demo
// workspaces of each model: what it shows fits its width, a trigger set in
// the editor shows whole in its summary, the rate slider keeps its labels,
// and the annotation buttons reach the waveform view.

#include "window_fixture.h"

#include "dock_helpers.h"

#include "common/wait_serving_events.h"
#include "features/annotations/manager.h"
#include "features/annotations/marker.h"
#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/bus/bus_dialog.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_statebox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <string>
#include <vector>

using namespace window_test;
using script_library_test::modal_answer;

namespace {

struct model_case
{
    QString serial;
    const char* name;
};

const model_case demo_models[] = {
    {kt4_demo, "kt4"},   {rm3_demo, "rm3"}, {rm3i_demo, "rm3i"}, {rm5_demo, "rm5"},
    {rm5i_demo, "rm5i"}, {pe6_demo, "pe6"}, {vt7l_demo, "vt7l"}, {vt7h_demo, "vt7h"},
};

QScrollArea& column(DockPageTools& page)
{
    return *page.findChild<QScrollArea*>();
}

// What runs past the dock's edge or out of its section: each row's text
// must end inside the dock, each information box lie whole in the dock and
// in its section. One line per misfit.
std::vector<std::string> misfits(DockPageTools& page, const char* model)
{
    std::vector<std::string> found;
    QScrollArea& area = column(page);
    const int right = area.viewport()->width();
    const auto note = [&](const QString& text, const char* what) {
        found.push_back(std::string(model) + ": \"" + text.toStdString() + "\" " + what);
    };
    for (auto* box : page.findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (!box->isVisible() || !box->isChecked())
            continue;
        for (QWidget* w : box->findChildren<QWidget*>()) {
            // Popups of the dock's buttons are windows of their own.
            if (!w->isVisible() || w->window() != page.window())
                continue;
            const bool row = qobject_cast<Vel_widgets::Vel_toolbutton*>(w) ||
                             qobject_cast<Vel_widgets::Vel_toolbutton_editor*>(w) ||
                             qobject_cast<Vel_widgets::Vel_statebox*>(w) ||
                             qobject_cast<item_triggerposition_button*>(w);
            const auto* button = qobject_cast<QAbstractButton*>(w);
            if (row && !button->text().isEmpty()) {
                const int text_end = Vel_widgets::button_row::text_left +
                                     button->fontMetrics().horizontalAdvance(button->text());
                if (button->width() < text_end)
                    note(button->text(), "is wider than its row");
                if (button->mapTo(area.widget(), QPoint(text_end, 0)).x() > right)
                    note(button->text(), "runs past the dock's edge");
            }
            if (auto* info = qobject_cast<Vel_widgets::Vel_infobox*>(w)) {
                if (info->mapTo(area.widget(), QPoint(info->width(), 0)).x() > right)
                    note(info->text(), "runs past the dock's edge");
                if (info->geometry().bottom() > info->parentWidget()->height() - 1)
                    note(info->text(), "runs out of its section");
            }
        }
    }
    return found;
}

// The texts fit once the column's layout has settled: a scroll bar that
// appears narrows the column, and the rows follow it a pass later.
void expect_texts_fit(DockPageTools& page, const char* model)
{
    // A limit well above any settling, short of the whole test's: a real
    // misfit is reported for each model and theme.
    constexpr int settle_limit_ms = 10000;
    std::vector<std::string> found;
    test_wait::until_serving_events(
        [&] {
            found = misfits(page, model);
            return found.empty();
        },
        settle_limit_ms);
    for (const std::string& misfit : found)
        ADD_FAILURE() << misfit;
}

QString theme_name(int theme)
{
    return theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
}

QAbstractButton* visible_button(DockPageTools& page, const QString& text)
{
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The column of each demo model, every section open, in both themes: no
// text runs past the dock's edge or out of its section. The pictures go to
// ZELVARO_RENDER_DIR when it is set.
TEST_F(WindowTest, DockTextsFitTheirWidthForEveryDemoModelInBothThemes)
{
    MainWindow& w = window();
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        if (Vel_widgets::Vel_color::instance()->getTheme() != theme)
            Vel_widgets::Vel_color::instance()->setTheme(theme);
        for (const model_case& m : demo_models) {
            SCOPED_TRACE(m.name);
            open_demo(w, m.serial);
            EXPECT_TRUE(open_sections(w.toolsPage()));
            expect_texts_fit(w.toolsPage(), m.name);
            if (!folder.isEmpty()) {
                // The whole column, also what is scrolled out of view.
                column(w.toolsPage())
                    .widget()
                    ->grab()
                    .toImage()
                    .save(QStringLiteral("%1/window_dock_%2_%3.png")
                              .arg(folder, QLatin1String(m.name), theme_name(theme)));
            }
            w.tabBar().closeTabWithoutQuestion(0);
        }
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
}

// "Edit trigger A", "Edge" on the third channel, "OK": the summary grows
// and its section with it, so every line shows.
TEST_F(WindowTest, ATriggerAppliedInTheEditorShowsWholeInItsSummary)
{
    MainWindow& w = window();
    for (const model_case& m : {model_case{vt7h_demo, "vt7h"}, model_case{rm5_demo, "rm5"}}) {
        SCOPED_TRACE(m.name);
        w.tabBar().onAdd(new Workspace(m.serial, nullptr));
        EXPECT_TRUE(open_sections(w.toolsPage()));
        QAbstractButton* edit = visible_button(w.toolsPage(), QStringLiteral("Edit trigger A"));
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        VarnetWidget* editor = nullptr;
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            for (auto* e : w.toolsPage().findChildren<VarnetWidget*>()) {
                if (e->isVisible())
                    editor = e;
            }
            return editor != nullptr;
        }));
        QTest::mouseClick(editor->modeList()->getItem(1).lock().get(), Qt::LeftButton);
        editor->edgePage()->channelBox()->setCurrentChannel(2);
        QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return !editor->isVisible() && sections_settled(w.toolsPage()); }));

        Vel_widgets::Vel_infobox* summary = nullptr;
        for (auto* info : w.toolsPage().findChildren<Vel_widgets::Vel_infobox*>()) {
            if (info->isVisible() && info->text().startsWith(QStringLiteral("Trigger on")))
                summary = info;
        }
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().contains(m.name == std::string("vt7h") ? QStringLiteral("CH A3")
                                                                           : QStringLiteral("CH 3")));
        EXPECT_TRUE(summary->text().contains(QStringLiteral("Pre trigger samples")));
        expect_texts_fit(w.toolsPage(), m.name);
        w.tabBar().closeTabWithoutQuestion(0);
    }
}

// The KT rate slider: the labels it was built with serve every model, the
// shown ones are the model's rates, and picking one sets the rate.
TEST_F(WindowTest, KtRateSliderRelabelsItsLabelsForTheModel)
{
    MainWindow& w = window();
    Vel_widgets::Vel_bubbleslider* slider = w.toolsPage().findChild<Vel_widgets::Vel_bubbleslider*>();
    ASSERT_NE(slider, nullptr);
    const QList<QLabel*> built = slider->findChildren<QLabel*>();
    ASSERT_EQ(built.size(), 12);
    QList<QPointer<QLabel>> watched;
    for (QLabel* label : built)
        watched << label;

    Workspace* ws = open_demo(w, kt2_demo);
    EXPECT_TRUE(open_sections(w.toolsPage()));
    QAbstractButton* rate = nullptr;
    for (QAbstractButton* button : w.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().startsWith(QStringLiteral("Sampling rate:")))
            rate = button;
    }
    ASSERT_NE(rate, nullptr);
    QTest::mouseClick(rate, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return slider->isVisible(); }));
    EXPECT_EQ(slider->findChildren<QLabel*>(), built);
    for (const QPointer<QLabel>& label : watched)
        EXPECT_FALSE(label.isNull());
    QStringList shown;
    for (QLabel* label : built) {
        if (label->isVisible())
            shown << label->text();
    }
    EXPECT_EQ(shown, (QStringList{"50 MHz", "25 MHz", "10 MHz", "5 MHz", "1 MHz", "500 kHz", "250 kHz",
                                  "100 kHz", "50 kHz", "10 kHz"}));

    // One step down the scale, with the keyboard on the slider: the next
    // slower rate is set and named on the button.
    const int before = static_cast<int>(ws->get_device()->get_kt_config().clk);
    const QString next = slider->label(slider->count() - 1 - (slider->getCurrentIndex() - 1))->text();
    QTest::keyClick(slider->sliderWidget(), Qt::Key_Down);
    EXPECT_EQ(rate->text(), QStringLiteral("Sampling rate: ") + next);
    EXPECT_EQ(static_cast<qint64>(ws->get_device()->get_kt_config().clk),
              Vel_widgets::Vel_bubbleslider::getFrequency(next));
    EXPECT_NE(static_cast<int>(ws->get_device()->get_kt_config().clk), before);
    slider->hide();
}

// "Show/Hide annotation" hides the markers in the waveform view and shows
// them again; the hidden "Add bus" runs the bus dialog.
TEST_F(WindowTest, AnnotationButtonsReachTheWaveformView)
{
    MainWindow& w = window();
    Workspace* ws = open_demo(w, rm5_demo);
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(open_sections(w.toolsPage()));

    QAbstractButton* marker = visible_button(w.toolsPage(), QStringLiteral("Add marker"));
    ASSERT_NE(marker, nullptr);
    QTest::mouseClick(marker, Qt::LeftButton);
    EXPECT_EQ(ordinary_markers(*ws), 1u);
    // Dropped where the view is centred.
    WorkspacePainter& view = w.waveformView();
    const QPoint middle(view.legend_width() + (view.width() - view.legend_width()) / 2, view.height() / 2);
    QTest::mouseMove(&view, middle);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return view.mode() == 0; }));
    EXPECT_EQ(ordinary_markers(*ws), 1u);
    const QImage shown = w.waveformView().grab().toImage();

    QAbstractButton* showHide = w.toolsPage().annotationsShowHideButton();
    ASSERT_TRUE(showHide->isVisible());
    EXPECT_TRUE(showHide->isChecked());
    QTest::mouseClick(showHide, Qt::LeftButton);
    EXPECT_FALSE(ws->get_ui()->get_annotation_mode());
    EXPECT_FALSE(showHide->isChecked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.waveformView().grab().toImage() != shown; }));
    QTest::mouseClick(showHide, Qt::LeftButton);
    EXPECT_TRUE(ws->get_ui()->get_annotation_mode());
    EXPECT_TRUE(showHide->isChecked());
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.waveformView().grab().toImage() == shown; }));

    // The page never shows "Add bus"; pressed all the same, it reaches the view.
    QString title;
    modal_answer<BusDialog> bus([&](BusDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_FALSE(w.toolsPage().addBusButton()->isVisible());
    w.toolsPage().addBusButton()->click();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return bus.count() == 1; }));
    EXPECT_TRUE(title.endsWith(QStringLiteral("Add bus")));
}
