#pragma once

#include "vel_widgets/bubbles/vel_bubblebox.h"

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace Vel_widgets {

class Vel_bubblelist_item;
class Vel_scrollbar;

// A bubble with a scrollable column of entries, one of them the current one.
// Choosing an entry reports its index (when it changed) and hides the bubble.
class Vel_bubblelist : public Vel_bubblebox
{
    Q_OBJECT

public:
    explicit Vel_bubblelist(QWidget* anchor);

    void addItem(const QString& text, bool select);
    void clear();
    void setCurrentIndex(int index);
    void setLogName(const QString& name);

    int getCurrentIndex() const { return currentIndex; }
    int count() const { return static_cast<int>(items.size()); }
    Vel_bubblelist_item* item(int index) const;
    QScrollArea* scrollAreaWidget() const { return scrollArea; }

public slots:
    void onItemSelected(int index);
    void onSliderMoved(int value);

signals:
    void itemSelected(int index);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    static constexpr int max_list_height_px = 200;

    int currentIndex = -1;
    QScrollArea* scrollArea;
    Vel_scrollbar* scrollBar;
    // Owned through Qt parenting; removed entries are deleted later, so an
    // itemSelected handler may clear the list that is calling it.
    std::vector<Vel_bubblelist_item*> items;
    QWidget* content;
    QVBoxLayout* contentLayout;
};

} // namespace Vel_widgets
