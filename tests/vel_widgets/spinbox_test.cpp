/*
 * Checks how a slider and two kinds of spin box handle input and draw themselves. The slider tests
 * follow a wheel turn along its two routes: either the slider takes it and moves one step, or it
 * leaves the event ignored, so that the parent or scroll area receives it. The drawing tests
 * render widgets into an image under the light and dark themes and search the pixels for theme
 * colours. The integer and floating point boxes come from one table of factories, so both must
 * meet the same geometry.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_doublespinbox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_spinbox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Vel_widgets;

namespace {

// Counts the wheel turns that reach it.
class WheelCatcher : public QWidget
{
public:
    // Public so that a test can tell a turn the slider kept from one it passed on.
    int turns = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++turns;
        // Accepting ends the event's way up the parent chain here; QWidget's own handler would
        // ignore it.
        e->accept();
    }
};

} // namespace

TEST(KitSlider, AtAnEndTheWheelGoesToTheParent)
{
    WheelCatcher parent;
    parent.resize(100, 200);
    Vel_slider slider(Qt::Vertical, &parent);
    slider.setGeometry(0, 0, 30, 180);
    slider.setRange(0, 3);
    slider.setValue(3);
    parent.show();
    EXPECT_EQ(slider.pageStep(), 1);
    EXPECT_EQ(slider.singleStep(), 1);

    // The value cannot rise above 3, so the slider ignores the event and Qt offers it to the
    // parent, whose count becomes 1.
    turnWheel(&slider, QPoint(15, 90), 120); // forward at the maximum
    EXPECT_EQ(slider.value(), 3);
    EXPECT_EQ(parent.turns, 1);

    // There is room below 3, so the slider keeps this turn and the parent's count stays at 1.
    turnWheel(&slider, QPoint(15, 90), -120); // backward: one step down
    EXPECT_EQ(slider.value(), 2);
    EXPECT_EQ(parent.turns, 1);

    slider.setValue(0);
    turnWheel(&slider, QPoint(15, 90), -120); // backward at the minimum
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(parent.turns, 2);

    // Forwarded by an owner: an ignored event tells the owner to pass it on.
    QWheelEvent forwarded(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked accepted beforehand, so the check below proves that the slider itself called ignore.
    forwarded.accept();
    // A direct call bypasses Qt's event delivery: nothing travels on to the parent, and the
    // accepted flag is the sole answer the caller gets.
    slider.wheelEvent(&forwarded);
    EXPECT_FALSE(forwarded.isAccepted());
    EXPECT_EQ(slider.value(), 0);
}

// A page scrolled under the pointer must not move a slider it passes: in a
// scroll area only a slider with the focus takes the wheel.
TEST(KitSlider, InAScrolledPageTheWheelMovesOnlyAFocusedSlider)
{
    QScrollArea area;
    // Allocated without a parent because setWidget hands the page to the scroll area, which
    // deletes it together with the slider.
    auto* page = new QWidget;
    page->setFixedSize(180, 600);
    auto* slider = new Vel_slider(Qt::Horizontal, page);
    slider->setGeometry(10, 250, 150, 30);
    slider->setRange(1, 9);
    slider->setValue(5);
    area.setWidget(page);
    area.resize(200, 150);
    area.show();
    // Scrolled to 200, the area of about 150 pixels shows the slider at y 250 to 280, with room
    // left to scroll further down.
    area.verticalScrollBar()->setValue(200);

    turnWheel(slider, QPoint(75, 15), -120);
    EXPECT_EQ(slider->value(), 5);
    EXPECT_GT(area.verticalScrollBar()->value(), 200);

    area.activateWindow();
    // Keyboard focus needs an active window, and activation may arrive later through the event
    // loop; setting the focus before that would make the next check unreliable.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    // Read again because the first turn has already moved the page beyond 200.
    const int scrolled = area.verticalScrollBar()->value();
    turnWheel(slider, QPoint(75, 15), -120);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(area.verticalScrollBar()->value(), scrolled);
}

TEST(KitSlider, ClickInTheGrooveMovesOneStep)
{
    QWidget parent;
    Vel_slider slider(Qt::Horizontal, &parent);
    slider.setGeometry(0, 0, 200, 30);
    slider.setRange(0, 10);
    slider.setValue(0);
    parent.show();
    // The handle stands at 0 and x = 180 of 200 lies near position 9, yet the click pages by one
    // step instead of jumping there.
    clickMouse(&slider, QPoint(180, 15));
    EXPECT_EQ(slider.value(), 1);
}

TEST(KitSlider, DisabledHandleTakesTheTextColour)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        // One guard per pass, so each theme is in force before the widgets of that pass are built.
        ThemeGuard guard(theme);
        QWidget parent;
        Vel_slider slider(Qt::Horizontal, &parent);
        slider.setGeometry(0, 0, 200, 30);
        slider.setRange(0, 10);
        slider.setValue(5);
        parent.show();
        EXPECT_TRUE(containsColor(renderWidget(&slider), Vel_color::getColor(Vel_color::Role::Accent)));
        slider.setEnabled(false);
        const QImage image = renderWidget(&slider);
        EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Text)));
        EXPECT_FALSE(containsColor(image, Vel_color::getColor(Vel_color::Role::Accent)));
    }
}

namespace {

// Pairs a name for failure messages with a factory, since the two boxes share only the
// QAbstractSpinBox base and are constructed differently.
struct SpinCase
{
    const char* name;
    std::function<std::unique_ptr<QAbstractSpinBox>(QWidget* parent)> make;
};

const SpinCase spin_cases[] = {
    {"integer", [](QWidget* p) { return std::make_unique<Vel_spinbox>(p); }},
    {"floating point",
     [](QWidget* p) {
         auto box = std::make_unique<Vel_doublespinbox>();
         box->setParent(p);
         return box;
     }},
};

} // namespace

TEST(KitSpinBox, TrianglesSitInTheirBoxesInTheModesColour)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        for (const SpinCase& c : spin_cases) {
            SCOPED_TRACE(c.name);
            QWidget parent;
            parent.resize(200, 100);
            // The pointer owns the box although the box is also a child of parent. Being declared
            // later, it is destroyed first and leaves the parent's child list, so the box is not
            // deleted twice.
            std::unique_ptr<QAbstractSpinBox> box = c.make(&parent);
            box->setGeometry(0, 0, 80, 30);
            parent.show();
            EXPECT_EQ(box->font().pixelSize(), 14);

            const QColor background = Vel_color::getColor(Vel_color::Role::Background);
            // A QRect made from two points includes both corners: rows 2 to 14 for the upper box
            // and 15 to 27 for the lower, adjoining without overlap.
            const QRect up_box(QPoint(67, 2), QPoint(74, 14));
            const QRect down_box(QPoint(67, 15), QPoint(74, 27));
            // The third row combines hovered with disabled and expects the disabled colour, so
            // disabled takes precedence over hover.
            const struct
            {
                bool hovered;
                bool enabled;
                Vel_color::Role role;
            } states[] = {
                {false, true, Vel_color::Role::Text},
                {true, true, Vel_color::Role::IconHover},
                {true, false, Vel_color::Role::Disabled},
            };
            for (const auto& state : states) {
                box->setEnabled(state.enabled);
                setHovered(box.get(), state.hovered);
                const QImage image = renderWidget(box.get());
                // The cover strip hides the style's own arrows.
                const QRect arrows_area(QPoint(67, 2), QPoint(74, 27));
                const QRect ink = inkBounds(image, background, arrows_area);
                // Stops the test if nothing was drawn: an empty rectangle has bottom() -1, which
                // would satisfy the limit of 14 without a triangle.
                ASSERT_FALSE(ink.isNull());
                const QColor colour = Vel_color::getColor(state.role);
                EXPECT_TRUE(containsColor(image, colour, up_box)) << int(state.role);
                EXPECT_TRUE(containsColor(image, colour, down_box)) << int(state.role);
                EXPECT_TRUE(inkBounds(image, background, up_box).bottom() <= 14);
                EXPECT_TRUE(inkBounds(image, background, down_box).top() >= 15);
                // Nothing beside the triangles in the cover strip.
                EXPECT_TRUE(inkBounds(image, background, QRect(75, 3, 2, 24)).isNull());
            }
        }
    }
}
