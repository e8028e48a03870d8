/*
 * Drives a collapsible section through its two chained animations, one for the content's height
 * and one for its opacity, and checks the state at each link. The fixture fetches both animations
 * and the opacity effect from the widget tree, and the tests set their current time by hand, so
 * exact checks need no waiting. Expanding runs the heights first and then the fade; collapsing
 * runs the fade first and then the heights, so the tests must finish them in that order. Further
 * tests click the header and compare its log lines and pixels, or change the content and check
 * that the height follows.
 */
#include "test_helpers.h"

#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// One collapsed section whose content is a single filler 60 px high. The layout has no top or
// bottom margin, so the tests expect an expanded content height of exactly 60.
class ToolBoxTest : public ::testing::Test
{
protected:
    ToolBoxTest()
    {
        window.resize(300, 400);
        // The window is the parent and deletes the box, so the raw pointers below need no cleanup.
        box = new Vel_toolbox(&window, QStringLiteral("Workspace"));
        box->resize(300, 300);
        auto* layout = new QVBoxLayout();
        filler = new QWidget();
        filler->setFixedHeight(60);
        layout->addWidget(filler);
        box->setContentLayout(layout);
        // The filler had no parent of its own; handing over the layout puts it into the section's
        // content widget, which is reached here from below.
        content = filler->parentWidget();
        heights = box->findChild<QParallelAnimationGroup*>();
        // findChildren() searches recursively and also returns the animations inside the height
        // group, so the property name picks out the fade.
        for (auto* animation : box->findChildren<QPropertyAnimation*>()) {
            if (animation->propertyName() == "opacity")
                opacity = animation;
        }
        effect = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
        window.show();
    }

    // Runs the animation to its end, as its timer would.
    static void finish(QAbstractAnimation* animation)
    {
        // Reaching the total duration stops a running animation and emits finished(), so a
        // directly connected next step has started by the time this returns. On a stopped
        // animation no finished() follows, which is why tests check for Running first.
        animation->setCurrentTime(animation->totalDuration());
    }

    // Reads the limit that the animation moves. The actual height() would follow only after the
    // layout has run.
    int contentHeight() const { return content->maximumHeight(); }

    QWidget window;
    Vel_toolbox* box;
    QWidget* filler;
    QWidget* content = nullptr;
    QParallelAnimationGroup* heights = nullptr;
    QPropertyAnimation* opacity = nullptr;
    QGraphicsOpacityEffect* effect = nullptr;
};

} // namespace

TEST_F(ToolBoxTest, StartsCollapsed)
{
    // The other tests use these pointers unchecked, so a failed lookup is meant to show up here.
    ASSERT_NE(content, nullptr);
    ASSERT_NE(heights, nullptr);
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(content->minimumHeight(), 0);
    EXPECT_EQ(content->maximumHeight(), 0);
    EXPECT_TRUE(content->isHidden());
    EXPECT_EQ(effect->opacity(), 0.0);
    EXPECT_EQ(box->header()->height(), 40);
    EXPECT_EQ(box->header()->font().pixelSize(), 18);
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(30, 0, 0, 0));
}

TEST_F(ToolBoxTest, ExpandGrowsThenFadesInCollapseTheReverse)
{
    QSignalSpy finished(box, &Vel_toolbox::expandFinished);
    box->setChecked(true);
    EXPECT_TRUE(box->isAnimating());
    EXPECT_FALSE(content->isHidden());
    ASSERT_EQ(heights->state(), QAbstractAnimation::Running);
    EXPECT_EQ(heights->totalDuration(), 50);
    EXPECT_NE(opacity->state(), QAbstractAnimation::Running);
    finish(heights);
    EXPECT_EQ(contentHeight(), 60);
    EXPECT_EQ(content->minimumHeight(), 60);
    ASSERT_EQ(opacity->state(), QAbstractAnimation::Running);
    EXPECT_EQ(opacity->duration(), 50);
    EXPECT_EQ(opacity->endValue().toDouble(), 0.999999);
    // The grown height alone does not count as expanded; the signal waits for the fade.
    EXPECT_EQ(finished.count(), 0);
    finish(opacity);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.999999);
    // An assertion, because at(0) below needs a recorded signal.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<Vel_toolbox*>(), box);
    EXPECT_FALSE(box->isAnimating());

    box->setChecked(false);
    EXPECT_TRUE(box->isAnimating());
    ASSERT_EQ(opacity->state(), QAbstractAnimation::Running);
    EXPECT_NE(heights->state(), QAbstractAnimation::Running);
    finish(opacity);
    EXPECT_EQ(effect->opacity(), 0.0);
    EXPECT_EQ(contentHeight(), 60); // the heights follow the fade
    ASSERT_EQ(heights->state(), QAbstractAnimation::Running);
    finish(heights);
    EXPECT_EQ(contentHeight(), 0);
    EXPECT_TRUE(content->isHidden());
    EXPECT_FALSE(box->isAnimating());
    // Still the one from expanding: a collapse does not emit expandFinished.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ToolBoxTest, ReToggleMidChainReversesFromWhereItStands)
{
    box->setChecked(true);
    // Half of the 50 ms. The bounds below are strict but name no exact height, so they hold for
    // other easing curves too.
    heights->setCurrentTime(25);
    const int halfway = contentHeight();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 60);

    box->setChecked(false);
    // Fades from the opacity it had (none yet), then shrinks from halfway.
    ASSERT_EQ(opacity->state(), QAbstractAnimation::Running);
    EXPECT_EQ(opacity->startValue().toDouble(), 0.0);
    // The growth has stopped where it was, and the height holds still while the fade runs.
    EXPECT_EQ(contentHeight(), halfway);
    finish(opacity);
    ASSERT_EQ(heights->state(), QAbstractAnimation::Running);
    // The group keeps its animation objects across reversals, so this pointer can be read again
    // after the next toggle.
    auto* grow = qobject_cast<QPropertyAnimation*>(heights->animationAt(0));
    EXPECT_EQ(grow->startValue().toInt(), halfway);
    heights->setCurrentTime(25);
    EXPECT_LT(contentHeight(), halfway);

    // And back again halfway through the shrink.
    const int shrinking = contentHeight();
    box->setChecked(true);
    // Starts from the present height, not from 0. With a linear curve the heights would be 30
    // halfway up, then 15 halfway down from there, and the new growth would run from 15 to 60.
    EXPECT_EQ(grow->startValue().toInt(), shrinking);
    EXPECT_EQ(grow->endValue().toInt(), 60);
    finish(heights);
    // The same rule for the fade: interrupted halfway, it must turn back from the opacity reached,
    // without a jump.
    opacity->setCurrentTime(25);
    const double fading_in = effect->opacity();
    box->setChecked(false);
    EXPECT_EQ(opacity->startValue().toDouble(), fading_in);
}

TEST_F(ToolBoxTest, RealTimeChainEndsOnItsOwn)
{
    QSignalSpy expanded(box, &Vel_toolbox::expandFinished);
    box->setChecked(true);
    // wait() runs the event loop, so the real timers drive both animations. The 5000 ms are a
    // ceiling; it returns as soon as the signal comes.
    ASSERT_TRUE(expanded.wait(5000));
    EXPECT_EQ(contentHeight(), 60);
    QSignalSpy shrunk(heights, &QAbstractAnimation::finished);
    box->setChecked(false);
    // The heights are the last link of a collapse, so their finished() is the signal to wait for.
    // A timeout fails the assertion and leaves the test, so the loop cannot hang.
    while (!content->isHidden())
        ASSERT_TRUE(shrunk.wait(5000));
    EXPECT_EQ(contentHeight(), 0);
}

TEST_F(ToolBoxTest, RepaintsAskTheOwnerToRelayoutOnlyWhileAnimating)
{
    QSignalSpy relayout(box, &Vel_toolbox::updateParent);
    renderWidget(box);
    EXPECT_EQ(relayout.count(), 0);
    box->setChecked(true);
    renderWidget(box);
    renderWidget(box);
    // One request for each repaint during the animation, hence two for two renders.
    EXPECT_EQ(relayout.count(), 2);
    finish(heights);
    finish(opacity);
    renderWidget(box);
    EXPECT_EQ(relayout.count(), 2);
}

TEST_F(ToolBoxTest, DisabledHeaderPressTogglesNothing)
{
    box->setEnabled(false);
    EXPECT_FALSE(box->isEnabled());
    QSignalSpy header_signal(box->header(), &Vel_toolbox_button::pressedWhileDisabled);
    QSignalSpy box_signal(box, &Vel_toolbox::pressedWhileDisabled);
    QSignalSpy toggled(box, &Vel_toolbox::toggled);
    clickMouse(box->header(), QPoint(20, 20));
    // One press gives one signal from the header and one from the box.
    EXPECT_EQ(header_signal.count(), 1);
    EXPECT_EQ(box_signal.count(), 1);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(ToolBoxTest, DisablingCollapsesFirst)
{
    box->setChecked(true);
    finish(heights);
    finish(opacity);
    box->setEnabled(false);
    EXPECT_FALSE(box->isChecked());
    // The checked flag drops at once, but the collapse is still animated, beginning with the fade.
    EXPECT_EQ(opacity->state(), QAbstractAnimation::Running);
}

TEST_F(ToolBoxTest, HeaderPressLogsAndToggles)
{
    box->setChecked(false);
    LogCapture log;
    clickMouse(box->header(), QPoint(20, 20));
    EXPECT_TRUE(box->isChecked());
    // Without a log name the click toggles silently.
    EXPECT_TRUE(log.infoLines().isEmpty());
    box->setLogName(QStringLiteral("Mainwindow/Dock/Workspace"));
    // The section is expanded here, so the first click collapses and the second expands. No
    // animation is finished in between: the log follows the toggles, not the end of the movement.
    clickMouse(box->header(), QPoint(20, 20));
    clickMouse(box->header(), QPoint(20, 20));
    EXPECT_EQ(log.infoLines(), (QStringList{QStringLiteral("\"Mainwindow/Dock/Workspace\" collapsed"),
                                            QStringLiteral("\"Mainwindow/Dock/Workspace\" expanded")}));
}

TEST_F(ToolBoxTest, HighlightDotOnlyWhileCollapsed)
{
    Vel_toolbox_button* header = box->header();
    const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
    box->setHighlight(true);
    EXPECT_TRUE(box->getHighlight());
    QImage image = renderWidget(header);
    // 6 px disc from x 19, y ((40 - 13) * 7) / 8 = 23.
    EXPECT_EQ(pixelAt(image, 21, 25), orange);
    // A null rectangle united with another gives the other, so this grows into the bounding box of
    // the orange pixels found.
    QRect dot;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 36; ++x) {
            const QColor p = image.pixelColor(x, y);
            // A range rather than the exact colour, so that edge pixels blended with the
            // background count as well.
            if (p.red() > 200 && p.green() > 60 && p.green() < 160 && p.blue() < 100)
                dot |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_EQ(dot, QRect(19, 23, 6, 6));

    box->setChecked(true);
    image = renderWidget(header); // shows expanded: the highlight goes
    EXPECT_FALSE(containsColor(image, orange));
    box->setHighlight(true); // refused while expanded
    EXPECT_FALSE(box->getHighlight());
    // Collapsing again does not bring the dot back: expanding cleared the highlight rather than
    // hiding it.
    box->setChecked(false);
    image = renderWidget(header);
    EXPECT_FALSE(containsColor(image, orange));
}

TEST_F(ToolBoxTest, AdjustSizeRefitsOnlyAnExpandedSection)
{
    box->adjustSize();
    EXPECT_NE(heights->state(), QAbstractAnimation::Running);
    EXPECT_EQ(contentHeight(), 0);

    box->setChecked(true);
    finish(heights);
    finish(opacity);
    filler->setFixedHeight(100);
    box->adjustSize();
    ASSERT_EQ(heights->state(), QAbstractAnimation::Running);
    EXPECT_EQ(heights->totalDuration(), 50);
    finish(heights);
    EXPECT_EQ(contentHeight(), 100);
    // A refit moves the heights alone; no fade follows.
    EXPECT_FALSE(box->isAnimating());
}

// A row shown or hidden, a text wrapped anew at another width: an open
// section at rest takes its content's new height by itself; a collapsed one
// stays shut.
TEST_F(ToolBoxTest, AnOpenSectionAtRestFollowsItsContent)
{
    auto* row = new QWidget();
    row->setFixedHeight(40);
    // Hidden explicitly, so showing the section does not reveal it, and the layout gives it no
    // room.
    row->hide();
    // Without spacing the expected heights are plain sums: 60 + 40 = 100, then 20 + 40 = 60, then
    // 20.
    content->layout()->setSpacing(0);
    content->layout()->addWidget(row);
    box->setChecked(true);
    finish(heights);
    finish(opacity);
    ASSERT_EQ(contentHeight(), 60);

    // Both limits must arrive, since content held between two different ones would not be at rest.
    // The change comes through events, so the loop has to run.
    const auto settlesAt = [&](int height) {
        return runEventLoopUntil(
            [&] { return contentHeight() == height && content->minimumHeight() == height; });
    };
    row->show();
    EXPECT_TRUE(settlesAt(100)) << contentHeight();
    filler->setFixedHeight(20);
    EXPECT_TRUE(settlesAt(60)) << contentHeight();
    row->hide();
    EXPECT_TRUE(settlesAt(20)) << contentHeight();
    EXPECT_FALSE(box->isAnimating());

    box->setChecked(false);
    finish(opacity);
    finish(heights);
    filler->setFixedHeight(90);
    // Gives the layout change its chance to reach the closed section before the height is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(contentHeight(), 0);
}

TEST_F(ToolBoxTest, NewContentCollapsesTheSectionAtOnce)
{
    box->setChecked(true);
    // The fade is left running, so the new content arrives in the middle of the chain.
    finish(heights);
    auto* layout = new QVBoxLayout();
    layout->addWidget(new QWidget());
    box->setContentLayout(layout);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(contentHeight(), 0);
    EXPECT_TRUE(content->isHidden());
    // Both animations are stopped, not played backwards as in an ordinary collapse.
    EXPECT_NE(opacity->state(), QAbstractAnimation::Running);
    EXPECT_NE(heights->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(box->isAnimating());
}

TEST_F(ToolBoxTest, HeaderWithoutParentKeepsItsWidth)
{
    Vel_toolbox_button header(nullptr, QStringLiteral("Demo mode"), true);
    header.resize(250, 40);
    renderWidget(&header);
    EXPECT_EQ(header.width(), 250);
    box->updateMark();
    EXPECT_FALSE(box->header()->hasNewMark());
}
