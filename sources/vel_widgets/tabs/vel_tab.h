#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace Vel_widgets {

class Vel_tab_button;
class Vel_tab_item;
class Vel_tab_item_icononly;
class Vel_tab_item_textandicon;
class Vel_tab_item_textandicon_device;
class Vel_tab_item_textonly;

// A vertical strip of selectable items that chooses one of several pages.
// Exactly one item is current once the first is added. It is as wide as
// its widest visible item plus a 20 px band where a marker points at the
// current item; taller content scrolls by the wheel and two arrow buttons.
class Vel_tab : public QWidget
{
    Q_OBJECT

public:
    explicit Vel_tab(QWidget* parent);
    // Items the owner still holds leave the strip's widget tree first.
    ~Vel_tab() override;

    // Each addition makes item 0 current again (and emits itemSelected(0)).
    void addItem(std::shared_ptr<Vel_tab_item_textonly> item);
    void addItem(std::shared_ptr<Vel_tab_item_icononly> item);
    void addItem(std::shared_ptr<Vel_tab_item_textandicon> item);
    void addItem(std::shared_ptr<Vel_tab_item_textandicon_device> item);

    // Empty for an index outside 0 ... count() - 1.
    std::weak_ptr<Vel_tab_item> getItem(int index) const;
    int count() const { return static_cast<int>(items.size()); }
    int getCurrentItem() const { return currentIndex; }
    // An index without an item logs a warning and changes nothing.
    void setCurrentItem(int index);
    // Releases every item; none is current afterwards.
    void clear();
    void updateColors();

    Vel_tab_button* upButton() const { return buttonUp; }
    Vel_tab_button* downButton() const { return buttonDown; }
    QScrollArea* scrollArea() const { return area; }

    static constexpr int marker_band = 20;
    static constexpr int scroll_step = 30;

signals:
    void itemSelected(int index);
    void itemDoubleClicked(int index);

public slots:
    void onItemSelected(int index);
    void onButtonUp();
    void onButtonDown();
    void onSliderMoved(int i);
    // Widest visible item and the sum of their heights; hidden ones take no room.
    void optimizeSize();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void addCommon(std::shared_ptr<Vel_tab_item> item);
    void placeChildren();
    void paintMarker(QPainter& painter);
    void applyStyle();

    QScrollArea* area;
    QWidget* content;
    QVBoxLayout* outerLayout;
    QVBoxLayout* itemLayout;
    std::vector<std::shared_ptr<Vel_tab_item>> items;
    Vel_tab_button* buttonUp;
    Vel_tab_button* buttonDown;
    int currentIndex = -1;
};

} // namespace Vel_widgets
