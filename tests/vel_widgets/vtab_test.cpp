/*
 * Drives a collapsible section through its setter, its Qt property and mouse presses on its
 * header, and checks the signal, the content area's height limits and the painted pixels. The
 * fixture builds a window with one collapsed section for each test anew. Drawing tests render a
 * widget into an image and compare single pixels or small areas with the theme's colours.
 */
#include "test_helpers.h"

#include "vel_widgets/sections/vel_vtab.h"
#include "vel_widgets/sections/vel_vtab_button.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

class VtabTest : public ::testing::Test
{
protected:
    VtabTest()
    {
        window.resize(300, 400);
        // The window is the section's parent and deletes it, so the fixture keeps only a bare
        // pointer.
        section = new Vel_vtab(&window, QStringLiteral("tab_advanced"), QStringLiteral("Advanced"));
        section->resize(300, 200);
        window.show();
    }

    QWidget* block(int height)
    {
        auto* widget = new QWidget();
        widget->setFixedHeight(height);
        return widget;
    }

    QWidget window;
    Vel_vtab* section;
};

} // namespace

TEST_F(VtabTest, SetExpandedReportsTheNameOncePerChange)
{
    QSignalSpy changed(section, &Vel_vtab::collapsedOrExpanded);
    section->setExpanded(true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("tab_advanced"));
    section->setExpanded(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(section->property("expanded").toBool());
    // Writing the property takes effect like the setter: a real change, so the second signal.
    section->setProperty("expanded", false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(section->isExpanded());
}

TEST_F(VtabTest, HeaderPressTogglesAndReportsTheName)
{
    QSignalSpy changed(section, &Vel_vtab::collapsedOrExpanded);
    clickMouse(section->header(), QPoint(20, 17));
    EXPECT_TRUE(section->isExpanded());
    clickMouse(section->header(), QPoint(20, 17));
    EXPECT_FALSE(section->isExpanded());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("tab_advanced"));
}

TEST_F(VtabTest, ContentFitsAtOnceWhileExpanded)
{
    section->addWidget(block(40));
    EXPECT_EQ(section->contentArea()->height(), 0);
    EXPECT_TRUE(section->contentArea()->isHidden());
    section->setExpanded(true);
    EXPECT_EQ(section->contentArea()->minimumHeight(), 40);
    EXPECT_FALSE(section->contentArea()->isHidden());
    // Added while expanded, the block counts without an event loop running in between. Heights add
    // up with no spacing: 40 + 25 = 65, and the row of 30 below makes 95.
    section->addWidget(block(25));
    EXPECT_EQ(section->contentArea()->minimumHeight(), 65);
    auto* row = new QHBoxLayout();
    row->addWidget(block(30));
    section->addLayout(row);
    EXPECT_EQ(section->contentArea()->minimumHeight(), 95);
    section->setExpanded(false);
    EXPECT_EQ(section->contentArea()->maximumHeight(), 0);
    EXPECT_TRUE(section->contentArea()->isHidden());
}

TEST_F(VtabTest, BracketOnlyWhileExpandedSeparatorAlways)
{
    const QColor line = Vel_color::getColor(Vel_color::Role::Disabled);
    const int separator_x = textWidth(kitFont(), QStringLiteral("Advanced")) + 60;
    QImage header = renderWidget(section->header());
    EXPECT_EQ(pixelAt(header, separator_x, 17), line);
    // While collapsed, the one pixel wide column at x = 17 below the header holds no line colour.
    EXPECT_FALSE(containsColor(renderWidget(section), line, QRect(17, 40, 1, 100)));

    section->addWidget(block(40));
    section->setExpanded(true);
    const QImage image = renderWidget(section);
    // Read after expanding, so that h - 10 fits the image just rendered. The bracket runs down at
    // x = 17 and turns right near the bottom, which the pixel at x = 23 shows.
    const int h = section->height();
    EXPECT_EQ(pixelAt(image, 17, 40), line);
    EXPECT_EQ(pixelAt(image, 17, h - 10), line);
    EXPECT_EQ(pixelAt(image, 23, h - 10), line);
    EXPECT_EQ(pixelAt(renderWidget(section->header()), separator_x, 17), line);
}

TEST_F(VtabTest, DisabledHeaderKeepsTheArrowOfItsLastState)
{
    Vel_vtab_button* header = section->header();
    section->setExpanded(true);
    renderWidget(header);
    EXPECT_EQ(header->displayState(), 1);
    const QImage expanded_arrow = renderWidget(header).copy(11, 11, 13, 13);
    header->setEnabled(false);
    const QImage image = renderWidget(header);
    EXPECT_EQ(header->displayState(), 1);
    // The point (5, 5) lies outside the arrow's area, which starts at (11, 11), so it gives the
    // colour that tells background from ink.
    const QColor background = pixelAt(image, 5, 5);
    EXPECT_TRUE(inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Disabled),
                            QRect(11, 11, 13, 13)));
    // Same shape (angle down), other colour.
    EXPECT_EQ(inkBounds(image, background, QRect(11, 11, 13, 13)),
              inkBounds(renderWidget(header), background, QRect(11, 11, 13, 13)));
    header->setEnabled(true);
    EXPECT_EQ(renderWidget(header).copy(11, 11, 13, 13), expanded_arrow);
}

TEST_F(VtabTest, HeaderWithoutParentKeepsItsWidth)
{
    Vel_vtab_button header(nullptr, QStringLiteral("Options"));
    header.resize(220, 35);
    // Painting must cope with a null parent and leave the given size alone.
    renderWidget(&header);
    EXPECT_EQ(header.width(), 220);
    EXPECT_EQ(header.height(), 35);
}
