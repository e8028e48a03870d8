/*
 * Checks the check box and the two-state button built on the same picture scheme: their size, the
 * state they log, their pictures and their painting when disabled or hovered. The pictures are
 * compared whole with those of the icon library, drawn in the colour the state calls for. As those
 * pictures are stored in the widget, a change of theme reaches them only through updateColors().
 * Pixels painted live, such as the label, are checked on a rendering instead.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

class CheckBoxTest : public ::testing::Test
{
protected:
    CheckBoxTest()
    {
        window.resize(400, 200);
        window.show();
    }

    QWidget window;
};

// An icon holds one picture for each pair of mode and state: Off is the unchecked picture, On the
// checked one, and the mode Selected has its own. The conversion is needed because two QImages of
// different formats compare as unequal even when they look the same.
QImage pictureOf(const QCheckBox& box, QIcon::State state, QIcon::Mode mode = QIcon::Normal)
{
    return box.icon().pixmap(64, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The expected side of the comparison, brought to the same format as pictureOf() gives.
QImage libraryPicture(Vel_icon_id id, const QColor& colour)
{
    return Vel_icon_lib::getPixmap(id, colour).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(CheckBoxTest, SizesItselfToTextAndBadge)
{
    Vel_checkbox box(&window, QStringLiteral("Trigger"));
    const int text = textWidth(box.font(), "Trigger");
    EXPECT_EQ(box.height(), 35);
    EXPECT_EQ(box.font().pixelSize(), 14);
    EXPECT_EQ(box.minimumWidth(), text + 45);
    EXPECT_FALSE(box.isChecked());

    Vel_checkbox badged(&window, QStringLiteral("Trigger"), true);
    // The badge adds 22 pixels to the plain box's 45.
    EXPECT_EQ(badged.minimumWidth(), text + 67);

    box.setText(QString());
    // Empty text leaves the full 45, where a push button drops to 35.
    EXPECT_EQ(box.minimumWidth(), 45);
}

TEST_F(CheckBoxTest, PressLogsTheStateItIsAboutToTake)
{
    Vel_checkbox box(&window, QStringLiteral("Inverted"));
    box.setLogName(QStringLiteral("X"));
    box.show();
    LogCapture log;
    // The line is written on the press, before the box toggles. It must therefore name the state
    // to come: the first click finds the box unchecked and logs "checked", the second logs
    // "unchecked".
    clickMouse(&box, QPoint(18, 17));
    ASSERT_TRUE(box.isChecked());
    clickMouse(&box, QPoint(18, 17));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(log.infoLines(),
              (QStringList{QStringLiteral("\"X\" checked"), QStringLiteral("\"X\" unchecked")}));
}

TEST_F(CheckBoxTest, BoxPicturesPerStateAndTheme)
{
    Vel_checkbox box(&window, QStringLiteral("Trigger"));
    // Kept in a variable because the old colour is needed again after the theme has changed.
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    EXPECT_EQ(pictureOf(box, QIcon::Off), libraryPicture(Vel_icon_id::square_o, text));
    EXPECT_EQ(pictureOf(box, QIcon::On), libraryPicture(Vel_icon_id::check_square_o, text));
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    // The mode Selected carries the checked picture in the accent colour.
    EXPECT_EQ(pictureOf(box, QIcon::On, QIcon::Selected),
              libraryPicture(Vel_icon_id::check_square_o, accent));

    ThemeGuard dark(Vel_color::dark_theme);
    const QColor dark_text = Vel_color::getColor(Vel_color::Role::Text);
    // Still the old text colour under the dark theme; only the updateColors() below replaces the
    // pictures.
    EXPECT_EQ(pictureOf(box, QIcon::On), libraryPicture(Vel_icon_id::check_square_o, text));
    box.updateColors();
    EXPECT_EQ(pictureOf(box, QIcon::Off), libraryPicture(Vel_icon_id::square_o, dark_text));
    EXPECT_EQ(pictureOf(box, QIcon::On), libraryPicture(Vel_icon_id::check_square_o, dark_text));
}

TEST_F(CheckBoxTest, TwoStateButtonShowsItsOwnPictures)
{
    Vel_doublestatebutton eye(&window, Vel_icon_id::eye, Vel_icon_id::eye_slash,
                              QStringLiteral("Show/Hide annotations"));
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    EXPECT_FALSE(eye.isChecked());
    // The first icon given to the constructor belongs to the unchecked state and the second to the
    // checked one, so a new button shows the open eye.
    EXPECT_EQ(pictureOf(eye, QIcon::Off), libraryPicture(Vel_icon_id::eye, text));
    EXPECT_EQ(pictureOf(eye, QIcon::On), libraryPicture(Vel_icon_id::eye_slash, text));
}

TEST_F(CheckBoxTest, DisabledBoxPaintsGreyAndLetsTheWheelThrough)
{
    QScrollArea area(&window);
    area.resize(200, 100);
    auto* content = new QWidget();
    // Higher than the area's 100 pixels, so that the wheel has something to scroll at the end of
    // the test.
    content->setFixedSize(180, 600);
    auto* box = new Vel_checkbox(content, QStringLiteral("Disabled"));
    box->move(0, 10);
    area.setWidget(content);
    area.show();

    // Box and label in the text colour, then in the disabled one.
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    const QColor greyed = Vel_color::getColor(Vel_color::Role::Disabled);
    // Renders over white and tells textColour() that white is the background; the two must agree,
    // or the background would be taken for drawing. Each call makes a new picture, so the same
    // lambda serves before and after setEnabled(false).
    const auto drawnIn = [&] {
        return textColour(renderWidget(box, 1.0, Qt::white), box->rect(), Qt::white, {text, greyed})
            .name()
            .toStdString();
    };
    EXPECT_EQ(drawnIn(), text.name().toStdString());
    box->setEnabled(false);
    EXPECT_EQ(drawnIn(), greyed.name().toStdString());

    // The box is still disabled here, and the wheel turned over it must move the view around it.
    turnWheel(box, QPoint(10, 17), -120);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST_F(CheckBoxTest, HoverPaintsInTheAccent)
{
    Vel_checkbox box(&window, QStringLiteral("Hover"));
    box.show();
    setHovered(&box, true);
    const QImage image = renderWidget(&box, 2.0, Qt::white);
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Accent)));
    // The whole picture is searched, so neither the box nor its label may keep the normal text
    // colour while hovered.
    EXPECT_FALSE(containsColor(image, Vel_color::getColor(Vel_color::Role::Text)));
}
