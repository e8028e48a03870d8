/*
 * Tests the mark that a control shows until its first use, on four real controls and on a bare
 * host class. A control built with the mark drops it on the first enabled mouse press and
 * announces itself through newMarkChanged on the one Vel_single_new object that all hosts share.
 * The tests therefore spy on that object and not on the control, and signals of one host stay in
 * the spy for the next unless it is cleared. Other tests check the painted mark, clearing without
 * a signal, and the rebuilding of the shared object after its deletion.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Vel_widgets;

namespace {

// Reaches the badge fields the way a host does.
class BareHost : public Vel_standardnew
{
public:
    explicit BareHost(bool isNew) : Vel_standardnew(isNew) {}
    bool shown() const { return isNew; }
    const QIcon& icon() const { return newMarkIcon; }
    Vel_single_new* broadcaster() const { return singleNew; }
};

struct HostCase
{
    const char* name;
    std::function<QWidget*(QWidget* parent, bool isNew)> make;
};

const HostCase host_cases[] = {
    {"button", [](QWidget* p, bool n) { return new Vel_button(p, QStringLiteral("Script manager"), n); }},
    {"check box", [](QWidget* p, bool n) { return new Vel_checkbox(p, QStringLiteral("Trigger"), n); }},
    {"two-state button",
     [](QWidget* p, bool n) {
         return new Vel_doublestatebutton(p, Vel_icon_id::eye, Vel_icon_id::eye_slash, QStringLiteral("Show"),
                                          n);
     }},
    {"radio button", [](QWidget* p, bool n) { return new Vel_radiobutton(p, QStringLiteral("Dark"), n); }},
};

// The controls are handled as QWidget pointers, so their badge part is reached by a dynamic_cast
// across to the other base class.
const Vel_standardnew& badgeOf(QWidget* host)
{
    const auto* badge = dynamic_cast<Vel_standardnew*>(host);
    EXPECT_NE(badge, nullptr);
    return *badge;
}

bool badgeShows(QWidget* host)
{
    return badgeOf(host).hasNewMark();
}

} // namespace

TEST(NewBadge, FirstEnabledPressEmitsOnceWithTheHost)
{
    QSignalSpy spy(Vel_single_new::instance(), &Vel_single_new::newMarkChanged);
    for (const HostCase& c : host_cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 100);
        window.show();
        QWidget* host = c.make(&window, true);
        host->show();
        // The spy still holds the signals of earlier hosts, and a count of exactly 1 is expected
        // below.
        spy.clear();
        ASSERT_TRUE(badgeShows(host));

        clickMouse(host, QPoint(10, 17));
        ASSERT_EQ(spy.count(), 1);
        // The argument has to name the clicked control, because the sender is the same object for
        // all hosts.
        EXPECT_EQ(spy.at(0).at(0).value<QWidget*>(), host);
        EXPECT_FALSE(badgeShows(host));

        clickMouse(host, QPoint(10, 17));
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(NewBadge, PaintedHostsKeepRoomForTheBadge)
{
    for (const HostCase& c : host_cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 100);
        window.show();
        QWidget* host = c.make(&window, true);
        host->show();
        const int expected = textWidth(kitFont(), host->property("text").toString()) + 67;
        // Painting and resizing agree: the width settles and stays.
        renderWidget(host);
        EXPECT_EQ(host->width(), expected);
        renderWidget(host);
        EXPECT_EQ(host->width(), expected);
    }
}

TEST(NewBadge, PressOnADisabledHostKeepsTheBadge)
{
    QSignalSpy spy(Vel_single_new::instance(), &Vel_single_new::newMarkChanged);
    for (const HostCase& c : host_cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QWidget* host = c.make(&window, true);
        host->setEnabled(false);
        // Sent straight to the control, so the press does reach it and must be dropped there
        // because the control is disabled.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 17), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(host, &press);
        EXPECT_TRUE(badgeShows(host));
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(NewBadge, HostBuiltWithoutBadgeNeverEmits)
{
    QSignalSpy spy(Vel_single_new::instance(), &Vel_single_new::newMarkChanged);
    for (const HostCase& c : host_cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        QWidget* host = c.make(&window, false);
        host->show();
        EXPECT_FALSE(badgeShows(host));
        EXPECT_TRUE(badgeOf(host).newMarkPicture().isNull());
        clickMouse(host, QPoint(10, 17));
    }
    // Counted once after the loop, so a signal from any of the controls fails the test.
    EXPECT_EQ(spy.count(), 0);
}

TEST(NewBadge, ClearNewMarkHidesWithoutSignal)
{
    QSignalSpy spy(Vel_single_new::instance(), &Vel_single_new::newMarkChanged);
    BareHost host(true);
    EXPECT_FALSE(host.icon().isNull());
    host.clearNewMark();
    EXPECT_FALSE(host.shown());
    EXPECT_TRUE(host.icon().isNull());
    // A second clear must do no harm, and removeNewMark must find the mark gone before it would
    // emit.
    host.clearNewMark();
    QWidget widget;
    host.removeNewMark(&widget); // already gone: nothing to announce
    EXPECT_EQ(spy.count(), 0);

    BareHost fresh(true);
    // The same call with the mark still present does emit, so the silence above came from the
    // cleared mark.
    fresh.removeNewMark(&widget);
    EXPECT_EQ(spy.count(), 1);
}

TEST(NewBadge, OneBroadcasterForAllHosts)
{
    BareHost first(true);
    BareHost second(false);
    EXPECT_EQ(Vel_single_new::instance(), Vel_single_new::instance());
    EXPECT_EQ(first.broadcaster(), Vel_single_new::instance());
    EXPECT_EQ(second.broadcaster(), first.broadcaster());
}

TEST(NewBadge, BadgeSitsInItsSquareNearTheRightEnd)
{
    QWidget host_widget;
    host_widget.resize(200, 35);
    BareHost host(true);
    // As large as the host and fully transparent, so whatever inkBounds finds was painted by the
    // badge, in the host's own coordinates.
    QImage image(200, 35, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    host.paintNewMark(painter, host_widget);
    // Painting is ended before the image is read and filled again; the same painter is started
    // anew for the second half.
    painter.end();

    const QRect ink = inkBounds(image, Qt::transparent);
    ASSERT_FALSE(ink.isNull());
    // A QRect made from two points includes both corners, so the square is 20 by 20 pixels and
    // columns 195 to 199 stay free at the right end of the 200-pixel host.
    EXPECT_TRUE(QRect(QPoint(175, 7), QPoint(194, 26)).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // The burst fills most of its square.
    EXPECT_GE(ink.width(), 16);
    EXPECT_GE(ink.height(), 16);
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Orange)));

    host.clearNewMark();
    image.fill(Qt::transparent);
    painter.begin(&image);
    host.paintNewMark(painter, host_widget);
    painter.end();
    EXPECT_TRUE(inkBounds(image, Qt::transparent).isNull());
}

// Replaces the process-wide broadcaster; no host of the old one is alive here.
TEST(NewBadge, DeletedBroadcasterIsBuiltAgain)
{
    LogCapture log;
    Vel_single_new* first = Vel_single_new::instance();
    delete first;
    EXPECT_TRUE(log.debugLines().contains(QStringLiteral("Vel_single_new Destructor")));
    Vel_single_new* second = Vel_single_new::instance();
    // Deletion must make instance() forget the old object, or it would return a dangling pointer
    // here. The two addresses are not compared, since the allocator may hand out the same one
    // again.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Vel_single_new::instance(), second);
    BareHost host(true);
    EXPECT_EQ(host.broadcaster(), second);
}
