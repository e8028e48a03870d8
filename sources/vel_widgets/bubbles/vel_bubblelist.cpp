/*
 * Keeps a column of checkable entries in a scroll area inside a bubble and tracks which one is
 * current. A pressed entry checks itself and sends its index to onItemSelected, which unchecks the
 * others, reports a change and hides the bubble. Adding and clearing entries both end by refitting
 * the bubble to its content.
 */
#include "vel_widgets/bubbles/vel_bubblelist.h"

#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QDebug>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Vel_widgets {

Vel_bubblelist::Vel_bubblelist(QWidget* anchor)
    : Vel_bubblebox(anchor, RightOfAnchor), scrollArea(new QScrollArea(this)),
      scrollBar(new Vel_scrollbar(this)), content(new QWidget()), contentLayout(new QVBoxLayout(content))
{
    setFont(kitFont());
    scrollArea->setStyleSheet(QStringLiteral("QScrollArea {border: 0px solid black; background-color: %1;}")
                                  .arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setContentsMargins(0, 0, 0, 0);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignCenter);
    scrollArea->setMaximumHeight(max_list_height_px);
    scrollArea->setVerticalScrollBar(scrollBar);

    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The scroll area takes ownership of content, which was created without a parent.
    scrollArea->setWidget(content);

    connect(scrollBar, &QScrollBar::valueChanged, this, &Vel_bubblelist::onSliderMoved);
    addWidget(scrollArea);
}

Vel_bubblelist_item* Vel_bubblelist::item(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return items[static_cast<size_t>(index)];
}

void Vel_bubblelist::addItem(const QString& text, bool select)
{
    // The count before the push is the new entry's position in items. Entries are only appended or
    // cleared together, so the index each one reports stays valid for items.
    auto* entry = new Vel_bubblelist_item(count(), text, this);
    items.push_back(entry);
    connect(entry, &Vel_bubblelist_item::pressed_index, this, &Vel_bubblelist::onItemSelected);
    contentLayout->addWidget(entry, 0, Qt::AlignCenter);

    // The list grows up to its maximum height, then scrolls.
    content->adjustSize();
    const QSize hint = contentLayout->sizeHint();
    content->setFixedHeight(hint.height());
    content->setFixedWidth(hint.width());
    scrollArea->setFixedWidth(content->sizeHint().width() + 1);
    if (scrollArea->height() < max_list_height_px)
        scrollArea->setFixedHeight(content->sizeHint().height() + 1);

    // Only the check marks move here; currentIndex stays as it was, so a press on this entry still
    // counts as a change.
    if (select) {
        for (Vel_bubblelist_item* other : items)
            other->setChecked(false);
        entry->setChecked(true);
    }
    fitToContent();
}

void Vel_bubblelist::clear()
{
    for (Vel_bubblelist_item* entry : items) {
        contentLayout->removeWidget(entry);
        // Deletion waits for the event loop, so until then the entry must neither report to the
        // list nor show.
        entry->disconnect(this);
        entry->hide();
        entry->deleteLater();
    }
    items.clear();
    // With no current entry, the next choice counts as a change even when it is index 0 again.
    currentIndex = -1;
    fitToContent();
}

// Moves the check mark and the current index without emitting itemSelected; an index out of range
// changes nothing.
void Vel_bubblelist::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    for (int i = 0; i < count(); ++i)
        items[static_cast<size_t>(i)]->setChecked(i == index);
    currentIndex = index;
}

void Vel_bubblelist::setLogName(const QString& name)
{
    // Reaches only the entries present now; those added later start without a log name.
    for (Vel_bubblelist_item* entry : items)
        entry->setLogName(name);
}

void Vel_bubblelist::onItemSelected(int index)
{
    qDebug() << Q_FUNC_INFO;
    for (int i = 0; i < count(); ++i) {
        if (i != index)
            items[static_cast<size_t>(i)]->setChecked(false);
    }
    const bool changed = index != currentIndex;
    currentIndex = index;
    // currentIndex is already updated, so a handler that asks for it gets the new choice. Nothing
    // after the signal touches items, which the handler may have cleared.
    if (changed)
        emit itemSelected(index);
    hide();
}

void Vel_bubblelist::onSliderMoved(int)
{
    qDebug() << Q_FUNC_INFO;
    update();
    for (Vel_bubblelist_item* entry : items)
        entry->update();
}

void Vel_bubblelist::mouseMoveEvent(QMouseEvent* e)
{
    Vel_bubblebox::mouseMoveEvent(e);
}

} // namespace Vel_widgets
