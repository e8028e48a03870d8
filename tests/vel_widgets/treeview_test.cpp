/*
 * Hands source models to a tree view and checks what it makes of them: it shows a copy of its own,
 * selects the first row and reports whether there is a valid selection. A null model brings back
 * the spinner, and an empty one shows a text set by the owner. The copy belongs to the source
 * model and dies with it, so the tests also replace and delete sources while the view is using
 * them. The rest covers partial repaints, double clicks and mouse moves.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/custom/veltreeview.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <memory>

using Vel_widgets::Vel_color;

namespace {

// The role under which the view finds a row's value: what is stored here comes back from variant()
// and with a double click. Changed on one side alone, the rows would have no value.
constexpr int data_role = Qt::UserRole + 1;

// Three rows, each with a second column, a child and a grandchild; the grandchild is there to show
// where copying stops. The caller owns the model and may delete it in mid-test.
std::unique_ptr<QStandardItemModel> protocolModel()
{
    auto model = std::make_unique<QStandardItemModel>();
    for (const char* name : {"SPI", "I2C", "UART"}) {
        auto* item = new QStandardItem(QString::fromLatin1(name));
        // Stored on column 0 alone, for example id-SPI for the first row.
        item->setData(QStringLiteral("id-%1").arg(name), data_role);
        auto* child = new QStandardItem(QStringLiteral("version 1.0"));
        child->appendRow(new QStandardItem(QStringLiteral("grandchild")));
        item->appendRow(child);
        model->appendRow({item, new QStandardItem(QStringLiteral("second column"))});
    }
    return model;
}

// Records what the view reports, in order, so that the tests can compare whole sequences and
// notice a signal too many.
class TreeViewTest : public ::testing::Test
{
protected:
    TreeViewTest()
    {
        view.resize(300, 200);
        QObject::connect(&view, &VelTreeView::selectedValid, [this](bool valid) { validity << valid; });
        QObject::connect(&view, &VelTreeView::doubleClicked, [this](const QVariant& v) { doubled << v; });
    }

    VelTreeView view{nullptr};
    QList<bool> validity;
    QVariantList doubled;
};

} // namespace

TEST_F(TreeViewTest, WaitsWithASpinnerUntilAModelArrives)
{
    EXPECT_TRUE(view.spinnerWidget()->isSpinning());
    EXPECT_EQ(view.shownModel(), nullptr);
    EXPECT_FALSE(view.variant().isValid());
    EXPECT_EQ(view.font().pixelSize(), 14);
    EXPECT_TRUE(view.styleSheet().contains(QStringLiteral(
        "QTreeView::item:selected{background: rgba(48, 112, 160, 0.411765);color: #787878;}")));
    // The view had no model before either; the call is reported all the same.
    view.onModelChanged(nullptr);
    EXPECT_EQ(validity, QList<bool>{false});
}

TEST_F(TreeViewTest, ShowsACopyAndSelectsTheFirstRow)
{
    auto model = protocolModel();
    view.onModelChanged(model.get());
    EXPECT_FALSE(view.spinnerWidget()->isSpinning());
    ASSERT_NE(view.shownModel(), nullptr);
    // A different object from the source, so the view does not work on the caller's model.
    EXPECT_NE(view.shownModel(), model.get());
    EXPECT_EQ(view.model(), view.shownModel());
    EXPECT_EQ(view.shownModel()->rowCount(), 3);
    EXPECT_EQ(view.shownModel()->columnCount(), 2);
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(validity, QList<bool>{true});
    EXPECT_EQ(view.variant().toString(), "id-SPI");
    EXPECT_EQ(view.property("variant").toString(), "id-SPI");

    // The current row's column 0 answers for any column of that row.
    view.setCurrentIndex(view.shownModel()->index(2, 1));
    EXPECT_EQ(view.variant().toString(), "id-UART");

    // One level of children is copied, grandchildren are not.
    QStandardItem* child = view.shownModel()->item(0)->child(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->text(), "version 1.0");
    EXPECT_EQ(child->rowCount(), 0);
}

TEST_F(TreeViewTest, NullModelBringsTheSpinnerBack)
{
    auto model = protocolModel();
    view.onModelChanged(model.get());
    view.onModelChanged(nullptr);
    EXPECT_EQ(view.shownModel(), nullptr);
    EXPECT_EQ(view.model(), nullptr);
    EXPECT_TRUE(view.spinnerWidget()->isSpinning());
    // One report for each call, with none in between.
    EXPECT_EQ(validity, (QList<bool>{true, false}));
}

TEST_F(TreeViewTest, ReplacedAndVanishedCopiesLeaveNothingBehind)
{
    auto model = protocolModel();
    view.onModelChanged(model.get());
    // A QPointer turns null when its object is deleted, which makes the fate of the old copy
    // visible.
    QPointer<QStandardItemModel> first = view.shownModel();
    // The same source again still makes a new copy, and the old one is gone when the call returns.
    view.onModelChanged(model.get());
    EXPECT_TRUE(first.isNull());
    // The copies are children of the source, so a leaked one would be counted here.
    EXPECT_EQ(model->findChildren<QStandardItemModel*>().size(), 1);

    model.reset(); // the copy goes with its source
    EXPECT_EQ(view.shownModel(), nullptr);
    EXPECT_FALSE(view.variant().isValid());
    // No expectation follows: painting without a model has to get through.
    renderWidget(&view);
}

TEST_F(TreeViewTest, EmptyModelShowsTheOwnersText)
{
    QStandardItemModel empty;
    view.onModelChanged(&empty);
    EXPECT_EQ(validity, QList<bool>{false});
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    // A box of 100 by 40 px around the view's centre at (150, 100), where the text is expected.
    const QRect middle(100, 80, 100, 40);

    QImage image = renderWidget(&view, 1.0, Qt::white);
    // No text has been set yet, so an empty model leaves the middle blank.
    EXPECT_FALSE(containsColor(image, text, middle));

    view.setEmptyText(QStringLiteral("No protocols found."));
    image = renderWidget(&view, 1.0, Qt::white);
    EXPECT_TRUE(containsColor(image, text, middle));
}

// A repaint of a part of the view draws that part of the whole picture: the
// text stays centred in the view, not in the part repainted.
TEST_F(TreeViewTest, ARepaintOfAPartKeepsTheEmptyTextWhereTheWholeHasIt)
{
    QStandardItemModel empty;
    view.onModelChanged(&empty);
    view.setEmptyText(QStringLiteral("No protocols found."));
    QWidget* port = view.viewport();
    // Paints the given part of the viewport on white. Both parts used below start at (0, 0), so
    // positions in the image and in the viewport agree.
    const auto rendered = [&](const QRegion& part) {
        QImage image(port->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        port->render(&image, QPoint(), part);
        return image;
    };
    const QImage whole = rendered(QRegion(port->rect()));
    // Reaches 10 px past the middle and so cuts through the text. In a viewport 300 px wide it
    // would be 160 px wide, and a text centred in the part would sit around 80 instead of 150.
    const QRect left(0, 0, port->width() / 2 + 10, port->height());
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    // Without text in this part, two blank images would compare equal and prove nothing.
    ASSERT_TRUE(containsColor(whole, text, left));
    EXPECT_EQ(rendered(QRegion(left)).copy(left), whole.copy(left));
}

TEST_F(TreeViewTest, DoubleClickReportsTheRowsValue)
{
    auto model = protocolModel();
    // Cleared before the view takes its copy, so the second row is shown but has no value.
    model->item(1)->setData(QVariant(), data_role);
    view.onModelChanged(model.get());
    view.show();
    const QPoint first_row = view.visualRect(view.shownModel()->index(0, 0)).center();
    const QPoint second_row = view.visualRect(view.shownModel()->index(1, 0)).center();
    // A row outside the visible area could not be hit by the clicks below.
    ASSERT_TRUE(view.viewport()->rect().contains(second_row));

    // Follows the order of a real double click: press, release, double click, release. The events
    // go to the viewport, where an item view receives its mouse input.
    auto double_click = [this](const QPoint& pos) {
        clickMouse(view.viewport(), pos);
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, view.viewport()->mapToGlobal(pos), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        releaseMouse(view.viewport(), pos);
    };
    double_click(second_row); // no value: nothing reported
    EXPECT_TRUE(doubled.isEmpty());
    double_click(first_row);
    EXPECT_EQ(doubled, QVariantList{QStringLiteral("id-SPI")});
}

TEST_F(TreeViewTest, MouseMovesAreAnnounced)
{
    int moves = 0;
    QObject::connect(&view, &VelTreeView::mouseMove, [&] { ++moves; });
    view.show();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // QApplication drops a move without a pressed button unless the receiver tracks the mouse, so
    // this also needs tracking to be on for the viewport.
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(moves, 1);
}
