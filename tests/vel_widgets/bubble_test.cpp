#include "test_helpers.h"

#include "common/bubble_look.h"

#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Vel_widgets;

namespace {

// A top-level anchor window somewhere on the screen.
std::unique_ptr<QWidget> anchorAt(const QRect& geometry)
{
    auto anchor = std::make_unique<QWidget>();
    anchor->setGeometry(geometry);
    anchor->show();
    return anchor;
}

QWidget* contentOfSize(Vel_bubblebox& bubble, const QSize& size)
{
    auto* content = new QWidget(&bubble);
    content->setFixedSize(size);
    bubble.addWidget(content);
    return content;
}

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// An active window with a button to anchor a bubble on and a field that has
// the keys: where they go back when the bubble closes.
struct window_with_keys
{
    window_with_keys()
    {
        window.setGeometry(100, 100, 300, 200);
        anchor = new QPushButton(QStringLiteral("open"), &window);
        anchor->setGeometry(10, 10, 80, 30);
        field = new QLineEdit(&window);
        field->setGeometry(10, 120, 200, 30);
    }
    bool activate()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        field->setFocus();
        return true;
    }

    // A key typed goes to the field.
    bool has_the_keys()
    {
        QTest::keyClick(window.windowHandle(), Qt::Key_A);
        const bool typed = field->text() == QStringLiteral("a");
        field->clear();
        return typed;
    }

    QWidget window;
    QPushButton* anchor = nullptr;
    QLineEdit* field = nullptr;
};

// The tip of the arrow and its two ends at the body, as drawn.
std::vector<QPoint> arrowPointsOf(const Vel_bubblebox& bubble)
{
    const int a = bubble.getArrowOffset();
    const int w = bubble.width();
    switch (bubble.getSide()) {
    case Vel_bubblebox::RightOfAnchor:
        return {QPoint(0, a), QPoint(12, a - 12), QPoint(12, a + 12)};
    case Vel_bubblebox::BelowAnchor:
        return {QPoint(a, 0), QPoint(a - 12, 12), QPoint(a + 12, 12)};
    default:
        return {QPoint(w - 1, a), QPoint(w - 13, a - 12), QPoint(w - 13, a + 12)};
    }
}

} // namespace

TEST(Bubble, MarginsAndMinimumSizeBySide)
{
    QWidget anchor;
    const struct
    {
        int side;
        QMargins margins;
        QSize minimum;
    } cases[] = {
        {0, QMargins(23, 10, 10, 10), QSize(93, 40)},
        {1, QMargins(10, 23, 10, 10), QSize(80, 53)},
        {2, QMargins(10, 10, 23, 10), QSize(93, 40)},
        {3, QMargins(), QSize(0, 0)},
    };
    for (const auto& c : cases) {
        Vel_bubblebox bubble(&anchor, c.side);
        EXPECT_EQ(bubble.layout()->contentsMargins(), c.margins) << "side " << c.side;
        EXPECT_EQ(bubble.minimumSize(), c.minimum) << "side " << c.side;
        EXPECT_TRUE(bubble.isHidden());
        EXPECT_EQ(bubble.parentWidget(), &anchor);
        EXPECT_TRUE(bubble.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(bubble.windowType(), Qt::Popup);
        EXPECT_EQ(bubble.getArrowOffset(), 200);
        EXPECT_TRUE(bubble.hideOnDeactivate());
        EXPECT_DOUBLE_EQ(bubble.currentOpacity(), double(0.999999f));
    }
}

TEST(Bubble, ArrowSitsWhereTheAnchorSitsOnItsScreen)
{
    const QRect screen = screenRect();
    {
        // Below an anchor at the far left: the arrow takes its smallest offset.
        auto anchor = anchorAt(QRect(screen.left(), 100, 10, 30));
        Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::BelowAnchor);
        contentOfSize(bubble, QSize(200, 40));
        bubble.show();
        EXPECT_EQ(bubble.getArrowOffset(), 18);
        const QPoint g = anchor->mapToGlobal(QPoint(0, anchor->height() - 1));
        EXPECT_EQ(bubble.pos(), QPoint(5 + g.x() + 5 - 18 - 13, g.y()));
    }
    {
        auto anchor = anchorAt(QRect(screen.right() - 9, 100, 10, 30));
        Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::BelowAnchor);
        contentOfSize(bubble, QSize(200, 40));
        bubble.show();
        EXPECT_EQ(bubble.getArrowOffset(), bubble.width() - 18);
    }
    {
        // To the right of an anchor in the middle of the screen's height.
        const int anchor_y = screen.center().y() - 17;
        auto anchor = anchorAt(QRect(100, anchor_y, 40, 35));
        Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::RightOfAnchor);
        contentOfSize(bubble, QSize(100, 100));
        bubble.show();
        const QPoint g = anchor->mapToGlobal(QPoint(anchor->width() - 1, 0));
        const int c = g.y() + 17;
        const int a = int(double(c - screen.top()) / screen.height() * bubble.height());
        EXPECT_EQ(bubble.getArrowOffset(), a);
        EXPECT_EQ(bubble.pos(), QPoint(g.x(), 17 + c - a - 13));
    }
    {
        auto anchor = anchorAt(QRect(400, 100, 40, 35));
        Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::LeftOfAnchor);
        contentOfSize(bubble, QSize(100, 100));
        bubble.show();
        EXPECT_EQ(bubble.x(), anchor->mapToGlobal(QPoint(0, 0)).x() - bubble.width());
    }
}

TEST(Bubble, ShortBubbleKeepsItsArrowAtTheMargin)
{
    const QRect screen = screenRect();
    auto anchor = anchorAt(QRect(100, screen.bottom() - 40, 40, 35));
    Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(10, 0)); // 20 pixels high with its margins
    bubble.show();
    EXPECT_LT(bubble.height(), 36);
    EXPECT_EQ(bubble.getArrowOffset(), 18);
}

TEST(Bubble, UnknownSideIsNeitherPlacedNorPainted)
{
    auto anchor = anchorAt(QRect(100, 100, 40, 35));
    Vel_bubblebox bubble(anchor.get(), 3);
    bubble.move(321, 123);
    contentOfSize(bubble, QSize(60, 30));
    bubble.show();
    EXPECT_EQ(bubble.pos(), QPoint(321, 123));
    bubble.graphicsEffect()->setEnabled(false);
    const QImage image = renderWidget(&bubble, 1.0, Qt::red);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
    }
}

TEST(Bubble, PaintsBodyAndArrowInTheTheme)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        QWidget anchor;
        Vel_bubblebox bubble(&anchor, Vel_bubblebox::RightOfAnchor);
        contentOfSize(bubble, QSize(100, 60));
        bubble.graphicsEffect()->setEnabled(false);
        const QImage image = renderWidget(&bubble);
        const int a = bubble.getArrowOffset();
        EXPECT_EQ(pixelAt(image, 60, 40), Vel_color::getColor(Vel_color::Role::Background));
        EXPECT_EQ(pixelAt(image, 60, 0), Vel_color::getColor(Vel_color::Role::Text)); // top outline
        const QColor tip = pixelAt(image, 0, a); // the antialiased apex of the arrow
        EXPECT_EQ(tip.rgb(), Vel_color::getColor(Vel_color::Role::Text).rgb());
        EXPECT_GT(tip.alpha(), 128);
        EXPECT_EQ(pixelAt(image, 8, a), Vel_color::getColor(Vel_color::Role::Background));
        EXPECT_EQ(pixelAt(image, 2, 2).alpha(), 0); // beside the arrow: transparent
        EXPECT_GE(a, 18);
        EXPECT_LE(a, bubble.height() - 18);
    }
}

// A desktop without a compositing manager shows a window's transparent
// pixels black. There the bubble's window is cut to its body and arrow,
// every pixel of it is opaque and the body has square corners; with one, the
// corners are round over transparent pixels, as ever. The answer is taken
// at every show: a compositor started or stopped counts from the next one.
TEST(Bubble, IsOpaqueWithSquareCornersWhereTheDesktopShowsNoTransparency)
{
    desktop_answer desktop(false);
    auto anchor = anchorAt(QRect(300, 300, 40, 35));
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        const QColor background = Vel_color::getColor(Vel_color::Role::Background);
        const QColor outline = Vel_color::getColor(Vel_color::Role::Text);
        for (int side : {0, 1, 2}) {
            Vel_bubblebox bubble(anchor.get(), side);
            contentOfSize(bubble, QSize(100, 60));
            for (bool composites : {false, true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "theme " << theme << " side " << side << " composites " << composites);
                desktop.composites = composites;
                bubble.show();
                ASSERT_TRUE(waitUntilExposed(&bubble));
                // The opacity effect of a bubble that can fade leaves the
                // picture empty (as in the tests above).
                bubble.graphicsEffect()->setEnabled(false);
                const QImage image = renderWidget(&bubble);
                const QRect body = bubble_body(bubble);
                const QRect inside = body.adjusted(1, 1, -1, -1);
                EXPECT_EQ(pixelAt(image, body.center().x(), body.center().y()), background);
                for (const auto& corner : {std::make_pair(body.topLeft(), inside.topLeft()),
                                           std::make_pair(body.topRight(), inside.topRight()),
                                           std::make_pair(body.bottomLeft(), inside.bottomLeft()),
                                           std::make_pair(body.bottomRight(), inside.bottomRight())}) {
                    if (composites) {
                        // Round: the corner pixel lies outside the body.
                        EXPECT_LT(pixelAt(image, corner.first.x(), corner.first.y()).alpha(), 128);
                    } else {
                        EXPECT_EQ(pixelAt(image, corner.first.x(), corner.first.y()), outline);
                        EXPECT_EQ(pixelAt(image, corner.second.x(), corner.second.y()), background);
                    }
                }
                if (composites) {
                    EXPECT_TRUE(bubble.mask().isEmpty());
                } else {
                    // The window is the body and the arrow, and the desktop
                    // shows what lies beside the arrow.
                    const QRegion window = bubble.mask();
                    EXPECT_TRUE(window.contains(body));
                    for (const QPoint& p : arrowPointsOf(bubble)) {
                        EXPECT_TRUE(window.contains(p)) << p.x() << "," << p.y();
                    }
                    EXPECT_FALSE(window.contains(bubble_strip_corner(bubble)));
                    for (const QRect& part : window) {
                        for (int y = part.top(); y <= part.bottom(); ++y) {
                            for (int x = part.left(); x <= part.right(); ++x)
                                ASSERT_EQ(pixelAt(image, x, y).alpha(), 255) << x << "," << y;
                        }
                    }
                }
                bubble.hide();
            }
        }
    }
}

// Where the desktop shows no transparency a faded bubble would be its
// colour over black, not over the signals: it does not fade.
TEST(Bubble, FadesOnlyWhereTheDesktopShowsTransparency)
{
    desktop_answer desktop(true);
    auto anchor = anchorAt(QRect(100, 100, 40, 35));
    Vel_bubblebox seeThrough(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(seeThrough, QSize(60, 30));
    Vel_bubblebox opaque(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(opaque, QSize(60, 30));
    seeThrough.show();
    ASSERT_TRUE(waitUntilExposed(&seeThrough));
    desktop.composites = false;
    opaque.show();
    ASSERT_TRUE(waitUntilExposed(&opaque));

    Vel_bubble_manager::instance()->onOpacityBubblesNeed();
    EXPECT_TRUE(runEventLoopUntil([&] { return std::abs(seeThrough.currentOpacity() - 0.3) < 1e-6; }))
        << seeThrough.currentOpacity();
    EXPECT_DOUBLE_EQ(opaque.currentOpacity(), double(0.999999f));
    const QImage image = renderWidget(&opaque);
    EXPECT_EQ(pixelAt(image, 60, 30), Vel_color::getColor(Vel_color::Role::Background));
    EXPECT_EQ(pixelAt(image, 60, 30).alpha(), 255);
}

// A press outside closes the bubble, Escape too, and the keys go back to
// the widget that had them. A press on the bubble's own anchor is not passed
// on where a platform would (it would open the bubble again at once).
TEST(Bubble, IsAPopupThatClosesOnAPressOutsideOrEscape)
{
    window_with_keys shown;
    ASSERT_TRUE(shown.activate());
    QWidget& window = shown.window;
    QPushButton* anchor = shown.anchor;
    QLineEdit* field = shown.field;
    Vel_bubblebox bubble(anchor, Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(60, 30));

    const auto click = [&](QWidget* target) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          target->mapTo(&window, target->rect().center()));
    };
    const struct
    {
        const char* how;
        std::function<void()> close;
        bool on_anchor;
    } cases[] = {
        {"press outside", [&] { click(field); }, false},
        {"press on the anchor", [&] { click(anchor); }, true},
        {"escape", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bubble.show();
        ASSERT_TRUE(waitUntilExposed(&bubble));
        ASSERT_EQ(QApplication::activePopupWidget(), &bubble);
        EXPECT_FALSE(bubble.testAttribute(Qt::WA_NoMouseReplay));
        c.close();
        EXPECT_FALSE(bubble.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(bubble.testAttribute(Qt::WA_NoMouseReplay), c.on_anchor);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_TRUE(shown.has_the_keys());
    }
}

// Tab in an open bubble goes round its shown controls in the order its
// layout shows them, whatever the order they were made in: a hidden one and
// the scroll area round some are passed by, a control the area had scrolled
// away comes into view, and Shift+Tab goes back round. Escape closes the
// bubble and the window behind has its keys again.
TEST(Bubble, TabGoesRoundTheShownControlsInTheOrderTheyShow)
{
    window_with_keys shown;
    ASSERT_TRUE(shown.activate());
    Vel_bubblebox bubble(shown.anchor, Vel_bubblebox::RightOfAnchor);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* last = new QPushButton(QStringLiteral("made first, shown last"), content);
    auto* first = new QPushButton(QStringLiteral("first"), content);
    auto* hidden = new QPushButton(QStringLiteral("hidden"), content);
    hidden->hide();
    auto* area = new QScrollArea(content);
    area->setFocusPolicy(Qt::NoFocus);
    area->setFixedHeight(70);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    QVector<QWidget*> expected{first};
    for (int i = 0; i < 6; ++i) {
        auto* row = new QPushButton(QStringLiteral("row %1").arg(i), rows);
        row->setFixedHeight(30);
        rowsLayout->addWidget(row);
        expected << row;
    }
    expected << last;
    area->setWidget(rows);
    column->addWidget(first);
    column->addWidget(hidden);
    column->addWidget(area);
    column->addWidget(last);
    bubble.addWidget(content);
    bubble.show();
    ASSERT_TRUE(waitUntilExposed(&bubble));
    ASSERT_EQ(QApplication::activePopupWidget(), &bubble);

    QWindow* keys = shown.window.windowHandle();
    for (int press = 0; press <= expected.size(); ++press) {
        QTest::keyClick(keys, Qt::Key_Tab);
        QWidget* stop = expected.at(press % expected.size());
        ASSERT_EQ(QApplication::focusWidget(), stop) << "press " << press;
        if (area->widget()->isAncestorOf(stop)) {
            const QRect place(stop->mapTo(area->viewport(), QPoint()), stop->size());
            EXPECT_TRUE(area->viewport()->rect().contains(place)) << "press " << press << " out of view";
        }
    }
    QTest::keyClick(keys, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), last);
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_TRUE(shown.has_the_keys());
}

// A bubble shown while the pointer rests on another widget of its window
// (back after a dialog, or opened by a key): it holds the pointer from then
// on as if it had stayed on its anchor, as after a click there. The widget
// under the pointer gets its Leave and the anchor its Enter; once the
// bubble has closed, the anchor the pointer is not over gets its Leave.
TEST(Bubble, HoldsThePointerOnItsAnchorWhileOpen)
{
    window_with_keys shown;
    ASSERT_TRUE(shown.activate());
    // Moves inside the window: the widgets under the pointer follow those.
    QTest::mouseMove(shown.window.windowHandle(), QPoint(250, 80));
    QTest::mouseMove(shown.window.windowHandle(), shown.field->geometry().center());
    ASSERT_TRUE(shown.field->underMouse());
    ASSERT_FALSE(shown.anchor->underMouse());
    Vel_bubblebox bubble(shown.anchor, Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(60, 30));
    bubble.show();
    ASSERT_TRUE(waitUntilExposed(&bubble));
    EXPECT_FALSE(shown.field->underMouse());
    EXPECT_TRUE(shown.anchor->underMouse());
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
    ASSERT_FALSE(bubble.isVisible());
    EXPECT_FALSE(shown.anchor->underMouse());
}

// Qt's combo box closes its open list on Escape while the key is only
// checked for shortcuts, and the key then reaches the popup the combo box
// sits in. The first Escape closes only the list, the popup stays open with
// the choice, and the next Escape closes the popup.
TEST(Bubble, EscapeInAnOpenComboListClosesOnlyTheList)
{
    window_with_keys shown;
    ASSERT_TRUE(shown.activate());
    QWidget& window = shown.window;
    Vel_bubblebox bubble(shown.anchor, Vel_bubblebox::RightOfAnchor);
    auto* combo = new QComboBox(&bubble);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    bubble.addWidget(combo);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bubble.show();
        ASSERT_TRUE(waitUntilExposed(&bubble));
        combo->setCurrentIndex(2);
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(runEventLoopUntil([&] { return list->isVisible(); }));

        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(bubble.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), &bubble);
        EXPECT_EQ(combo->currentIndex(), 2);

        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(bubble.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(shown.has_the_keys());
    }
}

// The open popup holds the pointer, so a fading area (the waveform view)
// never sees it enter: the bubble follows the pointer itself. Entering a
// shown fading area fades the open bubbles once per entry, entering the
// bubble brings it back; elsewhere, over a hidden area, over a destroyed
// one or with the bubble closed, nothing fades.
TEST(Bubble, OpenBubbleFollowsThePointerIntoFadingAreas)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    auto* anchor = new QPushButton(QStringLiteral("open"), &window);
    anchor->setGeometry(10, 10, 80, 30);
    auto* area = new QWidget(&window);
    area->setGeometry(200, 100, 100, 80);
    auto* hiddenArea = new QWidget(&window);
    hiddenArea->setGeometry(10, 100, 60, 80);
    auto* goneArea = new QWidget(&window);
    goneArea->setGeometry(80, 100, 60, 80);
    window.show();
    Vel_bubble_manager* manager = Vel_bubble_manager::instance();
    manager->addFadingArea(area);
    manager->addFadingArea(hiddenArea);
    manager->addFadingArea(goneArea);
    hiddenArea->hide();
    const QPoint goneAt = goneArea->geometry().center();
    delete goneArea;
    Vel_bubblebox bubble(anchor, Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(60, 30));
    QSignalSpy fades(manager, &Vel_bubble_manager::opacityBubbles);
    const auto moveTo = [&](QWidget* w, const QPoint& at) { QTest::mouseMove(w->windowHandle(), at); };
    const auto faded = [&] { return std::abs(bubble.currentOpacity() - 0.3) < 1e-6; };
    const auto opaque = [&] { return std::abs(bubble.currentOpacity() - double(0.999999f)) < 1e-9; };

    QCursor::setPos(window.mapToGlobal(QPoint(390, 5)));
    bubble.show();
    ASSERT_TRUE(waitUntilExposed(&bubble));
    ASSERT_FALSE(bubble.geometry().contains(area->mapToGlobal(area->rect().center())));
    for (const QPoint& elsewhere : {QPoint(390, 190), hiddenArea->geometry().center(), goneAt})
        moveTo(&window, elsewhere);
    EXPECT_EQ(fades.count(), 0);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        moveTo(&window, area->geometry().center());
        moveTo(&window, area->geometry().center() + QPoint(3, 3));
        EXPECT_EQ(fades.count(), round);
        EXPECT_TRUE(runEventLoopUntil(faded)) << bubble.currentOpacity();
        moveTo(&bubble, bubble.rect().center());
        EXPECT_TRUE(runEventLoopUntil(opaque)) << bubble.currentOpacity();
    }

    bubble.hide();
    moveTo(&window, QPoint(390, 190));
    moveTo(&window, area->geometry().center());
    EXPECT_EQ(fades.count(), 2);
}

// An entry that hides its bubble as it is pressed (a menu entry that opens a
// dialog) never gets the release. Opened again, the bubble must not hold it
// pressed with the focus: Escape would only let it go, and the bubble would
// stay open over the window that waits for its keys.
TEST(Bubble, AnEntryThatHidesItsBubbleOnPressIsNotLeftPressed)
{
    window_with_keys shown;
    ASSERT_TRUE(shown.activate());
    QWidget& window = shown.window;
    Vel_bubblebox bubble(shown.anchor, Vel_bubblebox::RightOfAnchor);
    auto* entry = new QPushButton(QStringLiteral("entry"), &bubble);
    entry->setFixedSize(80, 30);
    bubble.addWidget(entry);
    QObject::connect(entry, &QPushButton::pressed, &bubble, &QWidget::hide);

    bubble.show();
    ASSERT_TRUE(waitUntilExposed(&bubble));
    QTest::mouseClick(bubble.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      entry->mapTo(&bubble, entry->rect().center()));
    ASSERT_FALSE(bubble.isVisible());
    EXPECT_FALSE(entry->isDown());

    bubble.show();
    ASSERT_TRUE(waitUntilExposed(&bubble));
    ASSERT_EQ(QApplication::activePopupWidget(), &bubble);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(shown.has_the_keys());
}

// A bubble whose show handler finds nothing to show and hides it again (the
// hex page's settings without a workspace): it neither shows nor stays the
// open popup that would take the window's clicks and keys.
TEST(Bubble, HiddenByItsOwnShowHandlerTakesNoInput)
{
    class Empty : public Vel_bubblebox
    {
    public:
        using Vel_bubblebox::Vel_bubblebox;

    protected:
        void showEvent(QShowEvent* e) override
        {
            Vel_bubblebox::showEvent(e);
            hide();
        }
    };
    auto anchor = anchorAt(QRect(100, 100, 40, 35));
    Empty bubble(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(60, 30));
    bubble.show();
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A dialog opened from a bubble needs the pointer and the keys that a shown
// popup keeps: the bubble steps aside while dialogs run, also nested ones,
// and comes back after the last; a bubble that was closed stays closed.
TEST(Bubble, StepsAsideWhileADialogOpenedFromItRuns)
{
    auto anchor = anchorAt(QRect(100, 100, 40, 35));
    Vel_bubblebox bubble(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(bubble, QSize(60, 30));

    bubble.show();
    bubble.setAllowHide(true);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(bubble.hideOnDeactivate());
    bubble.setAllowHide(true); // a message from the dialog
    bubble.setAllowHide(false);
    EXPECT_FALSE(bubble.isVisible());
    bubble.setAllowHide(false);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), &bubble);
    EXPECT_TRUE(bubble.hideOnDeactivate());
    bubble.setAllowHide(false); // unmatched: changes nothing
    EXPECT_TRUE(bubble.isVisible());

    bubble.hide();
    bubble.setAllowHide(true);
    bubble.setAllowHide(false);
    EXPECT_FALSE(bubble.isVisible());
}

TEST(Bubble, ManagerFadesOnlyVisibleBubbles)
{
    auto anchor = anchorAt(QRect(100, 100, 40, 35));
    Vel_bubblebox shown(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(shown, QSize(60, 30));
    Vel_bubblebox hidden(anchor.get(), Vel_bubblebox::RightOfAnchor);
    contentOfSize(hidden, QSize(60, 30));
    const auto faded = [](const Vel_bubblebox& b) { return std::abs(b.currentOpacity() - 0.3) < 1e-6; };
    const auto opaque = [](const Vel_bubblebox& b) {
        return std::abs(b.currentOpacity() - double(0.999999f)) < 1e-9;
    };
    shown.show();
    ASSERT_TRUE(waitUntilExposed(&shown));

    // A fade comes with every entry of the pointer into the waveform view:
    // it writes nothing to the log.
    auto log = std::make_unique<LogCapture>();
    Vel_bubble_manager::instance()->onOpacityBubblesNeed();
    EXPECT_TRUE(runEventLoopUntil([&] { return faded(shown); })) << shown.currentOpacity();
    EXPECT_DOUBLE_EQ(hidden.currentOpacity(), double(0.999999f));
    EXPECT_EQ(log->lines(), QStringList());
    log.reset();

    // The pointer entering the bubble brings it back.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&shown, &enter);
    EXPECT_TRUE(runEventLoopUntil([&] { return opaque(shown); })) << shown.currentOpacity();

    // A faded bubble shown again is opaque again.
    Vel_bubble_manager::instance()->onOpacityBubblesNeed();
    ASSERT_TRUE(runEventLoopUntil([&] { return faded(shown); })) << shown.currentOpacity();
    shown.hide();
    shown.show();
    EXPECT_TRUE(runEventLoopUntil([&] { return opaque(shown); })) << shown.currentOpacity();
}

TEST(Bubble, ManagerIsRebuiltAfterDestruction)
{
    LogCapture log;
    Vel_bubble_manager* first = Vel_bubble_manager::instance();
    EXPECT_EQ(Vel_bubble_manager::instance(), first);
    delete first;
    EXPECT_TRUE(log.debugLines().contains("bubble manager Destructor"));
    Vel_bubble_manager* second = Vel_bubble_manager::instance();
    ASSERT_NE(second, nullptr);
    int fades = 0;
    QObject receiver;
    QObject::connect(second, &Vel_bubble_manager::opacityBubbles, &receiver, [&] { ++fades; });
    second->onOpacityBubblesNeed();
    EXPECT_EQ(fades, 1);
}

TEST(Bubble, AddingAndRemovingContentRefitsTheBubble)
{
    QWidget anchor;
    Vel_bubblebox bubble(&anchor, Vel_bubblebox::RightOfAnchor);
    QWidget* small = contentOfSize(bubble, QSize(100, 40));
    EXPECT_EQ(bubble.size(), QSize(133, 60));
    QWidget* large = contentOfSize(bubble, QSize(200, 40));
    EXPECT_EQ(bubble.size(), QSize(233, 100));
    bubble.removeWidget(large);
    large->hide();
    EXPECT_EQ(bubble.size(), bubble.layout()->sizeHint());
    Q_UNUSED(small);
}
