/*
 * Checks how the push buttons size themselves to text and badge, when they offer their text as a
 * tool tip, what a press logs, and how each state is painted. The buttons are children of the
 * fixture's visible window, and a test changes one state at a time before it renders or measures
 * again. Widths are expected as the measured text plus a fixed room: 45 pixels, or 67 with a
 * badge. Icons are the one part that keeps its old colours after a change of theme until
 * updateColors() is called.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_buttonicon.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// The window is declared in the fixture and the buttons in the test bodies, so the buttons are
// destroyed first and the window never deletes a child that lives on the stack.
class ButtonTest : public ::testing::Test
{
protected:
    ButtonTest()
    {
        window.resize(400, 200);
        window.show();
    }

    // Measures with the widget's own font, so the expected widths hold for whatever font the
    // machine supplies.
    static int widthOf(const QWidget& w, const QString& text) { return textWidth(w.font(), text); }

    QWidget window;
};

QColor normalIconColour(const QPushButton& button)
{
    // The save icon's label is solid at (30, 42) of its 64-pixel picture.
    return button.icon().pixmap(64, QIcon::Normal, QIcon::Off).toImage().pixelColor(30, 42);
}

} // namespace

TEST_F(ButtonTest, SizesItselfToItsText)
{
    Vel_button button(&window, QStringLiteral("Apply"));
    EXPECT_EQ(button.height(), 35);
    // A new button has its parent's width, 400 here, although its minimum is only the text plus
    // 45.
    EXPECT_EQ(button.width(), window.width());
    EXPECT_EQ(button.font().pixelSize(), 14);
    EXPECT_EQ(button.minimumWidth(), widthOf(button, "Apply") + 45);
    EXPECT_EQ(button.iconIdentifier(), Vel_icon_id::no_icon);

    button.setText(QString());
    // Empty text doesn't give 0 + 45: the minimum drops to 35, the same as the height.
    EXPECT_EQ(button.minimumWidth(), 35);
    button.setText(QStringLiteral("Generator period"));
    EXPECT_EQ(button.minimumWidth(), widthOf(button, "Generator period") + 45);

    Vel_button badged(&window, QStringLiteral("Apply"), true);
    renderWidget(&badged);
    // The badge takes 22 pixels more than the plain button's 45.
    EXPECT_EQ(badged.minimumWidth(), widthOf(badged, "Apply") + 67);
}

TEST_F(ButtonTest, FitsOrOffersTheTextAsToolTip)
{
    Vel_button button(&window, QStringLiteral("Capture period"));
    const int text = widthOf(button, "Capture period");
    button.show();
    // QWidget limits resize() to the minimum width, which the button has set to its text plus 45.
    // Without this line the narrow sizes below could not be reached.
    button.setMinimumWidth(0);

    button.resize(text + 60, 35); // room to spare: shrinks to text + 45
    EXPECT_EQ(button.width(), text + 45);
    EXPECT_TRUE(button.toolTip().isEmpty());

    button.resize(text + 20, 35); // too narrow: keeps its width, offers the text
    EXPECT_EQ(button.width(), text + 20);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Capture period"));

    // Removes the tip left by the previous step. The next width, text + 10, is again too narrow,
    // so an empty tip there can only come from the switched-off option.
    button.setToolTip(QString());
    button.setToolTipWhenElided(false);
    button.resize(text + 10, 35);
    EXPECT_TRUE(button.toolTip().isEmpty());
}

TEST_F(ButtonTest, BadgedButtonFitsTextAndBadge)
{
    Vel_button button(&window, QStringLiteral("Settings"), true);
    const int text = widthOf(button, "Settings");
    button.show();
    button.setMinimumWidth(0);
    button.resize(text + 100, 35);
    EXPECT_EQ(button.width(), text + 67);
    // Once fitted, text and badge fit: no tool tip.
    EXPECT_TRUE(button.toolTip().isEmpty());
    // 50 pixels beside the text would do for a plain button, which needs 45, but not for a badged
    // one, which needs 67. The tool tip shows that the badge is counted.
    button.resize(text + 50, 35);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Settings"));
}

TEST_F(ButtonTest, PressWritesTheActionNameOnlyWhenGiven)
{
    Vel_button button(&window, QStringLiteral("OK"));
    button.show();
    LogCapture log;
    pressMouse(&button, QPoint(10, 17));
    releaseMouse(&button, QPoint(10, 17));
    // The first press and release happen without a log name and must leave no line; the second
    // pair then leaves exactly one.
    EXPECT_TRUE(log.infoLines().isEmpty());

    button.setLogName(QStringLiteral("Aboutwindow/OK"));
    pressMouse(&button, QPoint(10, 17));
    releaseMouse(&button, QPoint(10, 17));
    EXPECT_EQ(log.infoLines(), QStringList{QStringLiteral("\"Aboutwindow/OK\" clicked")});
}

TEST_F(ButtonTest, FirstPressRemovesTheBadgeOnce)
{
    Vel_button button(&window, QStringLiteral("Script manager"), true);
    button.show();
    QList<QWidget*> notified;
    // Vel_single_new::instance() is shared and outlives this test, so the connection is tied to a
    // local receiver. Being declared after notified, it is destroyed first, which ends the
    // connection before the list the lambda writes to is gone.
    QObject receiver;
    QObject::connect(Vel_single_new::instance(), &Vel_single_new::newMarkChanged, &receiver,
                     [&](QWidget* w) { notified << w; });
    ASSERT_TRUE(button.hasNewMark());
    clickMouse(&button, QPoint(10, 17));
    EXPECT_FALSE(button.hasNewMark());
    clickMouse(&button, QPoint(10, 17));
    // Two clicks but one notification: the second click finds no mark to remove and must stay
    // silent.
    EXPECT_EQ(notified, QList<QWidget*>{&button});
}

TEST_F(ButtonTest, WheelOverDisabledButtonScrollsTheView)
{
    QScrollArea area(&window);
    area.resize(200, 100);
    auto* content = new QWidget();
    // 600 pixels of content in an area 100 high give the scroll bar a range to move in; otherwise
    // its value would stay 0 whatever the button did.
    content->setFixedSize(180, 600);
    auto* button = new Vel_button(content, QStringLiteral("Disabled"));
    button->move(0, 10);
    button->setEnabled(false);
    area.setWidget(content);
    area.show();
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    // -120 is one notch of a common wheel, turned down. The event is aimed at the disabled button,
    // so the view moves only if the button lets it through.
    turnWheel(button, QPoint(10, 17), -120);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST_F(ButtonTest, PaintsOutlineFillAndTextByState)
{
    Vel_button button(&window, Vel_icon_id::save, QStringLiteral("Save"));
    button.show();
    const QPoint fill_point(6, 17); // inside the outline, left of the icon
    // One pixel wide, at the middle of the left edge: rows 10 to 24 of the button's 35.
    const QRect outline_column(1, 10, 1, 15);

    QImage image = renderWidget(&button);
    EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()),
              Vel_color::getColor(Vel_color::Role::Background));
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::ButtonText), outline_column));

    setHovered(&button, true);
    image = renderWidget(&button);
    EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()), Vel_color::getColor(Vel_color::Role::Accent));
    // Each state is taken back before the next is set, so that no picture mixes two of them.
    setHovered(&button, false);

    // setDown() gives the pressed look without a click, so nothing is triggered by it.
    button.setDown(true);
    image = renderWidget(&button);
    EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()),
              Vel_color::getColor(Vel_color::Role::AccentPressed));
    button.setDown(false);

    button.setEnabled(false);
    image = renderWidget(&button);
    EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()),
              Vel_color::getColor(Vel_color::Role::Background));
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Disabled), outline_column));
    // Searched in the whole picture: outline, icon and text must all have left the normal colour.
    EXPECT_FALSE(containsColor(image, Vel_color::getColor(Vel_color::Role::ButtonText)));
}

TEST_F(ButtonTest, IconFollowsTheThemeOnlyAfterUpdateColors)
{
    Vel_button button(&window, Vel_icon_id::save, QStringLiteral("Save"));
    EXPECT_EQ(normalIconColour(button).name().toStdString(), "#787878");
    ThemeGuard dark(Vel_color::dark_theme);
    // The icon's pictures are made in advance in the colours of their time, so the theme change
    // alone leaves them as they were. Code that switches themes has to call updateColors() on the
    // button afterwards.
    EXPECT_EQ(normalIconColour(button).name().toStdString(), "#787878");
    button.updateColors();
    EXPECT_EQ(normalIconColour(button).name().toStdString(), "#ffffff");
    Vel_color::instance()->setTheme(Vel_color::light_theme);
    button.updateColors();
    EXPECT_EQ(normalIconColour(button).name().toStdString(), "#787878");
}

TEST_F(ButtonTest, IconButtonIsASquareOfThirtySix)
{
    Vel_buttonicon button(&window, Vel_icon_id::cog);
    EXPECT_EQ(button.size(), QSize(36, 36));
    // Equal minimum and maximum sizes keep a layout from stretching the square.
    EXPECT_EQ(button.minimumSize(), button.maximumSize());
    EXPECT_TRUE(button.text().isEmpty());
    const QImage image = renderWidget(&button);
    // The outermost corner pixel lies outside the outline and shows the background.
    EXPECT_EQ(pixelAt(image, 0, 0), Vel_color::getColor(Vel_color::Role::Background));
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::ButtonText)));
    button.setIcon(Vel_icon_id::stop);
    EXPECT_EQ(button.iconIdentifier(), Vel_icon_id::stop);
}
