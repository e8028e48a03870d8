/*
 * Checks a named page that stacks widgets and layouts, and a group that shows one of several such
 * pages, chosen in a selector box. For the page, the order of the content and the single stretch
 * at its end matter. For the group, the tests follow an index from addContener() or the "index"
 * property to the page on show and to the height limit of the page stack. That limit follows the
 * size hint of the page shown and is renewed when the group is painted.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/forms/vel_contener.h"
#include "vel_widgets/forms/vel_selectcontener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// The layout's items in order: a widget, a layout or the stretch ("stretch").
QList<const void*> itemsOf(QLayout* layout)
{
    // Plain addresses let widgets and layouts stand in one list. An item that is neither, which is
    // what a stretch is, goes in as nullptr, so a nullptr in the expected lists below means the
    // stretch.
    QList<const void*> items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget())
            items << item->widget();
        else if (item->layout())
            items << item->layout();
        else
            items << nullptr;
    }
    return items;
}

// Makes a page whose height is set by a single filler. The page's own margins may add to it, so
// the tests compare with sizeHint() and not with the number passed here.
Vel_contener* pageWithHeight(const QString& name, int height)
{
    auto* page = new Vel_contener(name, nullptr);
    auto* filler = new QWidget(page);
    filler->setFixedHeight(height);
    page->addWidget(filler);
    return page;
}

} // namespace

TEST(Containers, ContentKeepsItsOrderAboveTheStretch)
{
    Vel_contener page(QStringLiteral("spi"), nullptr);
    EXPECT_EQ(page.getName(), "spi");
    // A new page has no stretch yet; it appears with the first content.
    EXPECT_EQ(page.contentLayout()->count(), 0);

    auto* a = new QWidget(&page);
    auto* b = new QWidget(&page);
    page.addWidget(a);
    page.addWidget(b);
    // Two additions leave one stretch, and it is last. Each new item therefore goes in before the
    // stretch instead of after it.
    EXPECT_EQ(itemsOf(page.contentLayout()), (QList<const void*>{a, b, nullptr}));

    // Layouts keep the order of the calls too, also between widgets.
    auto* x = new QHBoxLayout();
    auto* y = new QHBoxLayout();
    page.addLayout(x);
    page.addLayout(y);
    EXPECT_EQ(itemsOf(page.contentLayout()), (QList<const void*>{a, b, x, y, nullptr}));

    // A page that gets only layouts must have the stretch as well, so it can't depend on
    // addWidget() having been called.
    Vel_contener layouts_only(QStringLiteral("i2c"), nullptr);
    auto* first = new QHBoxLayout();
    auto* second = new QHBoxLayout();
    layouts_only.addLayout(first);
    layouts_only.addLayout(second);
    EXPECT_EQ(itemsOf(layouts_only.contentLayout()), (QList<const void*>{first, second, nullptr}));
}

TEST(Containers, ChoosesThePageToShow)
{
    Vel_selectcontener group(nullptr, QStringLiteral("mode"), QStringLiteral("Mode"));
    EXPECT_EQ(group.getName(), "mode");
    auto* first = pageWithHeight("a", 20);
    group.addContener(first, QStringLiteral("A"), false); // the first page shows even unselected
    EXPECT_EQ(group.getIndex(), 0);
    EXPECT_EQ(group.pageStack()->currentWidget(), first);

    auto* second = pageWithHeight("b", 40);
    auto* third = pageWithHeight("c", 60);
    group.addContener(second, QStringLiteral("B"), true);
    group.addContener(third, QStringLiteral("C"), false);
    // B was added with the select flag and is shown; adding C without the flag must not move the
    // choice away from it.
    EXPECT_EQ(group.getIndex(), 1);
    EXPECT_EQ(group.pageStack()->currentWidget(), second);
    EXPECT_EQ(group.selectorBox()->count(), 3);
    EXPECT_EQ(group.selectorBox()->itemText(2), "C");
}

TEST(Containers, IndexPropertyShowsAndFitsThePage)
{
    Vel_selectcontener group(nullptr, QStringLiteral("mode"), QStringLiteral("Mode"));
    group.addContener(pageWithHeight("a", 20), QStringLiteral("A"), false);
    group.addContener(pageWithHeight("b", 40), QStringLiteral("B"), false);
    auto* third = pageWithHeight("c", 60);
    group.addContener(third, QStringLiteral("C"), false);

    QList<int> announced;
    // Connected after the pages are in, so that only changes made through the property are
    // recorded.
    QObject::connect(&group, &Vel_selectcontener::currentIndexChanged,
                     [&](int index) { announced << index; });
    // Set by name, through Qt's property system, so both the name "index" and the type int are
    // part of the interface under test.
    group.setProperty("index", 2);
    EXPECT_EQ(group.property("index").toInt(), 2);
    EXPECT_EQ(group.pageStack()->currentWidget(), third);
    // One change, one signal, although the selector box and the page stack both change.
    EXPECT_EQ(announced, QList<int>{2});
    // Page A was shown first and is lower, so the limit has to be raised for C to fit.
    EXPECT_EQ(group.pageStack()->maximumHeight(), third->sizeHint().height());
}

TEST(Containers, GrownPageIsFittedAtTheNextPaint)
{
    Vel_selectcontener group(nullptr, QStringLiteral("mode"), QStringLiteral("Mode"));
    auto* page = new Vel_contener(QStringLiteral("a"), nullptr);
    auto* filler = new QWidget(page);
    filler->setFixedHeight(20);
    page->addWidget(filler);
    group.addContener(page, QStringLiteral("A"), true);
    group.resize(300, 200);
    // Kept to prove below that the limit has really grown; the comparison with sizeHint() alone
    // would not show a change.
    const int before = group.pageStack()->maximumHeight();

    filler->setFixedHeight(80);
    // Nobody tells the group that its page has grown. Painting is the moment when it compares and
    // refits, so one rendering is enough.
    renderWidget(&group);
    EXPECT_EQ(group.pageStack()->maximumHeight(), page->sizeHint().height());
    EXPECT_GT(group.pageStack()->maximumHeight(), before);
}

TEST(Containers, HeaderHoldsCaptionAndSelector)
{
    Vel_selectcontener group(nullptr, QStringLiteral("mode"), QStringLiteral("Mode"));
    auto* caption = group.findChild<QLabel*>();
    // An ASSERT, because the pointer is used right below.
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Mode");
    EXPECT_EQ(caption->font().pixelSize(), 14);
    EXPECT_EQ(caption->parentWidget()->height(), 35);
    // Caption and selector share one parent, the header, which is 35 pixels high.
    EXPECT_EQ(group.selectorBox()->parentWidget(), caption->parentWidget());
}
