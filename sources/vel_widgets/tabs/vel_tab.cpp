/*
 * Stacks the items in a content widget inside a scroll area and keeps one of them current. A press
 * reaches onItemSelected through the item's pressed_index; that slot unchecks the others, stores
 * currentIndex and emits itemSelected. It compares the reported index with positions in the items
 * vector, so an item's own index has to match its place there. Painting also measures: paintEvent
 * sizes the strip to its items, shows or hides the arrows and draws the marker in the band beside
 * the scroll area. Items have a Qt parent as well as shared owners, so they are taken out of the
 * widget tree before the strip lets go of them.
 */
#include "vel_widgets/tabs/vel_tab.h"

#include "vel_widgets/tabs/vel_tab_button.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace Vel_widgets {

Vel_tab::Vel_tab(QWidget* parent)
    : QWidget(parent), area(new QScrollArea(this)), content(new QWidget()), outerLayout(new QVBoxLayout()),
      itemLayout(new QVBoxLayout()), buttonUp(new Vel_tab_button(Vel_tab_button::Up, this)),
      buttonDown(new Vel_tab_button(Vel_tab_button::Down, this))
{
    applyStyle();
    area->setWidgetResizable(true);
    area->setContentsMargins(0, 0, 0, 0);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setSingleStep(2);
    // Tab stops on the items; the area and the arrows only scroll to them,
    // which the focus on an item does by itself.
    area->setFocusPolicy(Qt::NoFocus);
    buttonUp->setFocusPolicy(Qt::NoFocus);
    buttonDown->setFocusPolicy(Qt::NoFocus);

    // Bound to pressed, not clicked, so the strip scrolls as soon as the button goes down.
    connect(buttonUp, &QPushButton::pressed, this, &Vel_tab::onButtonUp);
    connect(buttonDown, &QPushButton::pressed, this, &Vel_tab::onButtonDown);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &Vel_tab::onSliderMoved);

    itemLayout->setContentsMargins(0, 0, 0, 0);
    itemLayout->setSpacing(0);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(0);
    // The stretch after the items takes any spare height, so they stay packed at the top.
    outerLayout->addLayout(itemLayout, 0);
    outerLayout->addStretch(1);
    content->setLayout(outerLayout);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // From here on the scroll area owns content, which was created without a parent.
    area->setWidget(content);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    currentIndex = -1;
}

Vel_tab::~Vel_tab()
{
    // An item the owner still holds must not be deleted twice.
    for (const auto& item : items) {
        if (item)
            item->setParent(nullptr);
    }
    // Items without another owner are deleted here; the others live on as parentless widgets.
    items.clear();
}

void Vel_tab::applyStyle()
{
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    area->setStyleSheet(QStringLiteral("QScrollArea {border: 0px solid black; background-color: %1;}")
                            .arg(background.name()));
    // The scroll area fills the content with the window colour: the theme's
    // instead, around items narrower than the strip. Opaque, the content
    // also keeps the items' repaints from reaching the strip again.
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, background);
    content->setPalette(palette);
}

void Vel_tab::addItem(std::shared_ptr<Vel_tab_item_textonly> item)
{
    addCommon(std::move(item));
}

void Vel_tab::addItem(std::shared_ptr<Vel_tab_item_icononly> item)
{
    addCommon(std::move(item));
}

void Vel_tab::addItem(std::shared_ptr<Vel_tab_item_textandicon> item)
{
    addCommon(std::move(item));
}

void Vel_tab::addItem(std::shared_ptr<Vel_tab_item_textandicon_device> item)
{
    addCommon(std::move(item));
}

void Vel_tab::addCommon(std::shared_ptr<Vel_tab_item> item)
{
    if (!item)
        return;
    // Taken before the move, which leaves item empty.
    Vel_tab_item* widget = item.get();
    items.push_back(std::move(item));
    itemLayout->addWidget(widget, 0);
    // An item that still counts as hidden is left out of this measure; paintEvent measures again
    // once it shows.
    optimizeSize();
    if (parentWidget())
        parentWidget()->update();
    connect(widget, &Vel_tab_item::pressed_index, this, &Vel_tab::onItemSelected);
    connect(widget, &Vel_tab_item::double_clicked_index, this, &Vel_tab::itemDoubleClicked);
    setCurrentItem(0);
}

std::weak_ptr<Vel_tab_item> Vel_tab::getItem(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return items[static_cast<size_t>(index)];
}

void Vel_tab::setCurrentItem(int index)
{
    // The locked pointer keeps the item alive until the end, even if a slot on itemSelected calls
    // clear().
    const std::shared_ptr<Vel_tab_item> item = getItem(index).lock();
    if (!item) {
        qWarning("item reference does not exists\n");
        return;
    }
    // No click happens here to check the item, and onItemSelected only unchecks the others.
    item->setChecked(true);
    onItemSelected(index);
}

void Vel_tab::clear()
{
    // Reset before the items go, so that a paint finds no current item to point at.
    currentIndex = -1;
    // Out of the strip first: an item the owner still holds does not linger in it.
    for (const auto& item : items) {
        itemLayout->removeWidget(item.get());
        item->hide();
        item->setParent(nullptr);
    }
    items.clear();
    // With no items left the content shrinks to 0 and the strip to the 20 px marker band.
    optimizeSize();
    update();
}

void Vel_tab::updateColors()
{
    applyStyle();
}

void Vel_tab::onItemSelected(int index)
{
    // The item at index is left alone: its own click or setCurrentItem checks it. The index is not
    // checked here; paintEvent draws no marker for one outside the items.
    for (int i = 0; i < count(); ++i) {
        if (i != index)
            items[static_cast<size_t>(i)]->setChecked(false);
    }
    currentIndex = index;
    update();
    // Emitted last, so that a slot calling getCurrentItem() already gets the new index.
    emit itemSelected(index);
}

void Vel_tab::onButtonUp()
{
    QScrollBar* bar = area->verticalScrollBar();
    // The scroll bar clamps the value: from 20, a step of 30 up ends at 0, not at -10.
    bar->setValue(bar->value() - scroll_step);
    update();
}

void Vel_tab::onButtonDown()
{
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + scroll_step);
    update();
}

void Vel_tab::onSliderMoved(int)
{
    // The marker's height depends on the scroll position, so the strip repaints along with its
    // items.
    for (const auto& item : items)
        item->update();
    update();
}

void Vel_tab::optimizeSize()
{
    int widest = 0;
    int total_height = 0;
    for (const auto& item : items) {
        if (item->isHidden())
            continue;
        // Uses the items' present sizes, not their hints. Visible items of 80 x 25 and 100 x 30
        // give a content of 100 x 55 and a strip 120 wide.
        widest = std::max(widest, item->width());
        total_height += item->height();
    }
    content->setMinimumWidth(widest);
    content->setFixedWidth(widest);
    content->setFixedHeight(total_height);
    placeChildren();
}

void Vel_tab::placeChildren()
{
    const int content_width = content->width();
    area->setFixedWidth(content_width);
    // The band to the right of the scroll area stays uncovered, as paintMarker draws on the strip
    // itself.
    setFixedWidth(content_width + marker_band);
    buttonUp->setFixedWidth(content_width);
    buttonDown->setFixedWidth(content_width);
    area->move(0, 0);
    // The width was fixed above, so resize clamps it to content_width and only the height follows
    // the strip.
    area->resize(size());
    const int x = (area->width() - buttonUp->width()) / 2;
    buttonUp->move(x, 0);
    // With both buttons 20 px high this is height() - 20, flush with the bottom edge.
    buttonDown->move(x, height() - (buttonUp->height() / 2 + buttonDown->height() / 2));
}

bool Vel_tab::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel || e->type() == QEvent::Scroll)
        update();
    return QWidget::event(e);
}

void Vel_tab::paintEvent(QPaintEvent* e)
{
    // Items can change their text or visibility without telling the strip, so each paint measures
    // afresh.
    optimizeSize();
    QWidget::paintEvent(e);
    for (const auto& item : items)
        item->update();
    placeChildren();

    const QScrollBar* bar = area->verticalScrollBar();
    // Each arrow shows only while there is something left to scroll to on its side, and is raised
    // above the scroll area it overlaps.
    if (bar->value() != bar->minimum()) {
        buttonUp->show();
        buttonUp->raise();
    } else {
        buttonUp->hide();
    }
    if (bar->value() != bar->maximum()) {
        buttonDown->show();
        buttonDown->raise();
    } else {
        buttonDown->hide();
    }
    if (currentIndex < 0 || currentIndex >= count())
        return;
    QPainter painter(this);
    paintMarker(painter);
}

void Vel_tab::paintMarker(QPainter& painter)
{
    const int w = width();
    const int h = height();
    const QColor track = Vel_color::getColor(Vel_color::Role::Disabled);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    painter.setPen(Qt::NoPen);

    const Vel_tab_item* current = items[static_cast<size_t>(currentIndex)].get();
    // Centre of the current item in strip coordinates; scrolled out of view it can be negative or
    // beyond h. mapTo needs the strip as an ancestor of the item, which holds because the layout
    // put the item into content.
    const int y = current->mapTo(this, QPoint(0, 0)).y() + current->height() / 2;

    // The track is 2 px wide and fades out over 20 px at both ends: with h = 300 it is solid from
    // 20 to 280.
    painter.fillRect(QRect(w - 4, 20, 2, h - 40), track);
    QLinearGradient top(0, 0, 0, 20);
    top.setColorAt(0.0, background);
    top.setColorAt(1.0, track);
    painter.fillRect(QRect(w - 4, 0, 2, 20), top);
    QLinearGradient bottom(0, h - 20, 0, h);
    bottom.setColorAt(0.0, track);
    bottom.setColorAt(1.0, background);
    painter.fillRect(QRect(w - 4, h - 20, 2, 20), bottom);

    // Keeps the pointer clear of the arrow buttons: at a button height of 20 and h = 300, y must
    // lie within 15 ... 285.
    const int top_limit = (3 * buttonDown->height()) / 4;
    const int bottom_limit = h - (3 * buttonUp->height()) / 4;
    const QScrollBar* bar = area->verticalScrollBar();
    int first_visible = 0;
    for (int i = 0; i < count(); ++i) {
        if (!items[static_cast<size_t>(i)]->isHidden()) {
            first_visible = i;
            break;
        }
    }
    // At the ends of the scroll range the limits do not apply, since no arrow covers the item
    // there. A first item 24 px high has its centre at 12, above the limit of 15, and still gets
    // the pointer while the bar is at 0.
    const bool pointer = (y >= top_limit && y <= bottom_limit) ||
                         (currentIndex == first_visible && bar->value() == 0) ||
                         (currentIndex == count() - 1 && bar->value() == bar->maximum());
    painter.setRenderHint(QPainter::Antialiasing);
    if (pointer) {
        // A hollow arrow pointing left at the item.
        painter.setBrush(track);
        painter.drawPolygon(QPolygon({QPoint(w - 10, y), QPoint(w - 2, y + 8), QPoint(w - 2, y - 8)}));
        painter.setBrush(background);
        painter.drawPolygon(QPolygon({QPoint(w - 8, y), QPoint(w - 2, y + 6), QPoint(w - 2, y - 6)}));
    } else if (y < top_limit) {
        // The current item is scrolled out above: a small triangle at the top edge points up
        // towards it, and the last branch does the same downwards.
        painter.setBrush(track);
        painter.drawPolygon(QPolygon({QPoint(w - 4, 0), QPoint(w - 8, 4), QPoint(w, 4)}));
    } else {
        painter.setBrush(track);
        painter.drawPolygon(QPolygon({QPoint(w - 4, h), QPoint(w - 8, h - 4), QPoint(w, h - 4)}));
    }
}

} // namespace Vel_widgets
