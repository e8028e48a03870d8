#include "dock_fixture.h"
#include "summary_probe.h"

#include "common/wait_serving_events.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QApplication>
#include <QImage>
#include <QLayout>

namespace dock_test {

TestPage* DockPageTest::shared_ = nullptr;

namespace {

// The page outlives the suites: every suite of the program shares it, and it
// goes before the application object does, at the end of the whole run.
class SharedPageEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { DockPageTest::dropSharedPage(); }
};

::testing::Environment* const shared_page_environment =
    ::testing::AddGlobalTestEnvironment(new SharedPageEnvironment);

} // namespace

void DockPageTest::SetUpTestSuite()
{
    environment();
    if (!shared_)
        shared_ = new TestPage;
}

void DockPageTest::TearDownTestSuite() {}

void DockPageTest::dropSharedPage()
{
    delete shared_;
    shared_ = nullptr;
}

void DockPageTest::SetUp()
{
    page().reset();
}

void DockPageTest::TearDown()
{
    page().onLockedForExport(false);
    page().holdForFileJob(false);
    page().lockForServerMode(false);
    page().initialize(nullptr);
    page().hide();
    page().reset();
    // Restyling the whole page is its slowest step: only a test that left
    // the dark theme on pays for it.
    Vel_widgets::Vel_color* theme = Vel_widgets::Vel_color::instance();
    if (theme->getTheme() != Vel_widgets::Vel_color::light_theme) {
        theme->setTheme(Vel_widgets::Vel_color::light_theme);
        page().themeChanged();
    }
}

int widgetCount(DockPageTools& page)
{
    // The probe-set list and the KT sampling-rate slider are refilled per
    // device: how many entries they hold depends on the last device bound.
    const QWidget* probeList = DockPageToolsProbe(page).trigVT7G().probeSetList;
    const QWidget* ktRates = DockPageSummaryProbe(page).ktRateSlider;
    int count = 0;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!probeList->isAncestorOf(w) && !ktRates->isAncestorOf(w))
            ++count;
    }
    return count;
}

QImage grabPage(DockPageTools& page)
{
    page.setFixedSize(250, 900);
    page.show();
    // Settled: no section animating, and each expanded section's content
    // as high as its layout asks (a refit after a resize runs unflagged).
    const auto boxes = page.findChildren<Vel_widgets::Vel_toolbox*>();
    const bool settled = test_wait::until_serving_events([&] {
        for (auto* box : boxes) {
            if (box->isAnimating())
                return false;
            if (!box->isChecked() || box->isHidden())
                continue;
            for (QWidget* content : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (content->layout() && content->height() != content->layout()->sizeHint().height())
                    return false;
            }
        }
        return true;
    });
    EXPECT_TRUE(settled);
    QApplication::processEvents();
    return page.grab().toImage();
}

} // namespace dock_test
