/*
 * Checks the combo box and the date-time editor: what the wheel does over them, the style sheet
 * they are given, and the arrows and text they paint. The style sheet is built from the theme's
 * colours when the widget is made and again in updateColors(), so a test switches the theme before
 * creating a widget, or calls updateColors() after the switch. Painted results are searched in
 * narrow strips, which keeps the arrow apart from the entry's text.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_datetimeedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// The complete rule for a selected list entry under the dark theme, compared literally, so spacing
// and order count. Two tests share it: one for a box created dark, one for a box recoloured later.
const char* const dark_selected_rule =
    "QListView::item:selected{background: #62a3dd;border: none;color: #ffffff;}";

} // namespace

TEST(ComboBox, WheelScrollsTheViewAndKeepsTheSelection)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QScrollArea area(&window);
    area.resize(200, 100);
    auto* content = new QWidget();
    content->setFixedSize(180, 600);
    auto* combo = new Vel_combobox(content);
    combo->addItems({QStringLiteral("1.8 V"), QStringLiteral("2.8 V"), QStringLiteral("3.3 V")});
    // The middle entry is chosen so that a step in either direction would show. A plain QComboBox
    // would go from 1 to 2 on the wheel turn below.
    combo->setCurrentIndex(1);
    combo->move(0, 10);
    area.setWidget(content);
    area.show();

    turnWheel(combo, QPoint(10, 10), -120);
    EXPECT_EQ(combo->currentIndex(), 1);
    // The box is enabled, and yet the wheel must pass through it to the scroll area.
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST(ComboBox, ThemedByStyleSheetAndFont)
{
    // Set before the box exists, as its constructor already writes the theme's colours into the
    // style sheet.
    ThemeGuard dark(Vel_color::dark_theme);
    Vel_combobox combo(nullptr);
    EXPECT_EQ(combo.minimumWidth(), 80);
    EXPECT_EQ(combo.font().pixelSize(), 14);
    // The drop-down list is a widget of its own, so its font is checked separately.
    EXPECT_EQ(combo.view()->font().pixelSize(), 14);
    const QString style = combo.styleSheet();
    EXPECT_TRUE(style.contains("background-color: #404040;color: #ffffff;border: 1px solid #868686;"));
    EXPECT_TRUE(style.contains("font-size: 14px;"));
    EXPECT_TRUE(style.contains(dark_selected_rule));
}

TEST(ComboBox, RecolouredBoxLooksLikeANewOne)
{
    // Created before the theme changes, so its first style sheet has the earlier colours.
    Vel_combobox recoloured(nullptr);
    ThemeGuard dark(Vel_color::dark_theme);
    recoloured.updateColors();
    Vel_combobox fresh(nullptr);
    EXPECT_EQ(recoloured.styleSheet(), fresh.styleSheet());
    // Equality alone would also hold if both boxes had kept the earlier colours; the dark rule
    // shows that they have the new ones.
    EXPECT_TRUE(recoloured.styleSheet().contains(dark_selected_rule));
}

TEST(ComboBox, ArrowFollowsTheState)
{
    QWidget window;
    window.resize(300, 100);
    window.show();
    Vel_combobox combo(&window);
    combo.addItem(QStringLiteral("SPI"));
    combo.resize(120, 30);
    combo.show();
    // A strip 12 pixels wide that starts 14 from the right edge: x from 106 to 117 in a box of
    // 120. It leaves out the entry's text, which has the same colour as the arrow.
    const QRect arrow(combo.width() - 14, 0, 12, combo.height());

    QImage image = renderWidget(&combo, 2.0);
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Text), arrow));

    combo.setEnabled(false);
    image = renderWidget(&combo, 2.0);
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Disabled), arrow));
    // The arrow must change colour entirely, not merely gain some grey.
    EXPECT_FALSE(containsColor(image, Vel_color::getColor(Vel_color::Role::Text), arrow));
}

TEST(DateTimeEdit, StyledLikeTheComboBoxWithThemedArrows)
{
    QWidget window;
    window.resize(300, 100);
    window.show();
    ThemeGuard dark(Vel_color::dark_theme);
    Vel_datetimeedit edit(&window);
    EXPECT_EQ(edit.font().pixelSize(), 14);
    // Only the start is compared, which leaves the rules that follow free to change.
    EXPECT_TRUE(edit.styleSheet().startsWith("QDateTimeEdit{background-color: #404040;color: #ffffff;border: "
                                             "1px solid #868686;border-radius: 4px;}"));
    edit.resize(180, 30);
    edit.show();
    const QImage image = renderWidget(&edit, 2.0);
    // The same 12-pixel strip as for the combo box; with a width of 180 it covers x from 166 to
    // 177.
    const QRect arrows(edit.width() - 14, 0, 12, edit.height());
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Text), arrows));
}

// An entry wider than its box (a name from a file; the box is no wider than
// a name's room) ends with an ellipsis short of the arrow, not cut through
// a character at it; a short entry stands as it is.
TEST(ComboBox, AnEntryWiderThanTheBoxEndsBeforeTheArrow)
{
    QWidget window;
    window.resize(300, 100);
    window.show();
    Vel_combobox combo(&window);
    // 200 capital W are far wider than the box's 160 pixels in any usual font, so the entry has to
    // be shortened.
    combo.addItems({QString(200, QLatin1Char('W')), QStringLiteral("SPI")});
    combo.resize(160, 30);
    combo.show();
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    // Left of the arrow's cover and its soft edge.
    const QRect field(3, 3, combo.width() - 19, combo.height() - 6);

    const QImage long_entry = renderWidget(&combo);
    const QRect long_ink = inkBounds(long_entry, background, field);
    // Null bounds mean that nothing was drawn; the comparisons below would then say nothing, so
    // the test stops here.
    ASSERT_FALSE(long_ink.isNull());
    // The ellipsis's dots sit low: the letters' upper half ends before the
    // ink does. A letter cut at the edge reaches up to the last column.
    const QRect upper(field.left(), long_ink.top(), field.width(), long_ink.height() / 2);
    // More than two pixels must lie between the end of the letters and the end of the ink, which
    // is room that only the dots fill.
    EXPECT_LT(inkBounds(long_entry, background, upper).right(), long_ink.right() - 2);

    combo.setCurrentIndex(1);
    const QRect short_ink = inkBounds(renderWidget(&combo), background, field);
    ASSERT_FALSE(short_ink.isNull());
    // The short entry ends further left than the shortened one, so it leaves part of the field
    // empty.
    EXPECT_LT(short_ink.right(), long_ink.right());
}
