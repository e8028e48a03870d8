/*
 * Checks the table column that shows a protocol's capabilities as icons: their positions, the
 * tooltip for the icon under the mouse, and how the delegate hands that tooltip back to the model.
 * The value class is tested alone first, painting into an image, then through the delegate with a
 * real model and view.
 */
#include "highlevel/scripts/manager/protocolcapabilities.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

TEST(CapabilityColumn, IconsAreCentredInTwentyPixelSteps)
{
    struct layout_case
    {
        ProtocolCapabilitiesItemDelegatePrivate value;
        int width;
        QList<int> lefts;
        int hint_width;
    };
    // The size hint allows 24 pixels per icon, and the first left is half of the remaining width
    // plus 4: (100 - 48) / 2 + 4 = 30 for two icons. Five icons want 120 of 100 pixels, so the
    // first starts at -6, outside the cell.
    const layout_case cases[] = {
        {ProtocolCapabilitiesItemDelegatePrivate(true, true, true, true, true),
         100,
         {-6, 14, 34, 54, 74},
         120},
        {ProtocolCapabilitiesItemDelegatePrivate(true, false, false, false, true), 100, {30, 50}, 48},
        {ProtocolCapabilitiesItemDelegatePrivate(), 100, {}, 0},
    };
    for (const layout_case& c : cases) {
        EXPECT_EQ(c.value.iconLefts(c.width), c.lefts);
        EXPECT_EQ(c.value.sizeHint(), QSize(c.hint_width, 26));
    }
}

TEST(CapabilityColumn, PaintNamesTheIconUnderTheMouse)
{
    ProtocolCapabilitiesItemDelegatePrivate value(true, false, false, false, true);
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect cell(20, 10, 100, 26); // cy = 22: icons span rows 15 to 30
    struct hover_case
    {
        QPoint mouse;
        const char* tip;
    };
    // The first icon covers x 50 to 65 in the image, and the first two points are its opposite
    // corners. The same value is painted each time, so the points that miss also show that an
    // earlier tip is cleared.
    for (const hover_case& c :
         {hover_case{{20 + 30, 15}, "Can Decode"}, hover_case{{20 + 45, 30}, "Can Decode"},
          hover_case{{20 + 47, 22}, ""}, hover_case{{20 + 50, 22}, "Can generate Patterns signals"},
          hover_case{{20 + 55, 31}, ""}}) {
        value.paint(&painter, cell, QPalette(), c.mouse);
        EXPECT_EQ(value.toolTip(), QLatin1String(c.tip)) << c.mouse.x() << "," << c.mouse.y();
    }
    // Drawn: the decode icon's box is no longer white.
    painter.end();
    EXPECT_NE(image.pixel(20 + 30 + 8, 22), QColor(Qt::white).rgb());
}

TEST(CapabilityColumn, TooltipGoesBackIntoColumnsUpToThreeOnly)
{
    QStandardItemModel model(1, 5);
    const ProtocolCapabilitiesItemDelegatePrivate value(true, false, false, false, true);
    // One column on either side of the limit. Both start with the tip "old", so an untouched item
    // can be told from an updated one.
    for (int column : {2, 4}) {
        auto* item = new QStandardItem();
        item->setData(QVariant::fromValue(value), Qt::DisplayRole);
        item->setData(QStringLiteral("old"), Qt::ToolTipRole);
        // The model takes ownership of the item, so nothing here deletes it.
        model.setItem(0, column, item);
    }
    QTreeView view;
    view.setModel(&model);
    ProtocolCapabilitiesItemDelegate delegate;
    // Place the cell so that the mouse lies on its pattern icon (x 50 to 65).
    const QPoint mouse = view.mapFromGlobal(QCursor::pos());
    QStyleOptionViewItem option;
    option.widget = &view;
    // The mouse ends up 38 below the top of a cell only 26 high, yet the pattern icon's tip is
    // expected. The offset belongs to how the delegate treats the position, so the two have to
    // change together.
    option.rect = QRect(mouse.x() - 55, mouse.y() - 38, 100, 26);
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int column : {2, 4})
        delegate.paint(&painter, option, model.index(0, column));
    EXPECT_EQ(model.item(0, 2)->toolTip(), QStringLiteral("Can generate Patterns signals"));
    EXPECT_EQ(model.item(0, 4)->toolTip(), QStringLiteral("old"));
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 2)), QSize(48, 26));
}

} // namespace
