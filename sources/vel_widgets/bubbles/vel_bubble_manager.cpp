/*
 * Keeps one shared manager, created on first use, that remembers widgets as fading areas, tests
 * screen points against them and passes opacity requests on as a signal.
 */
#include "vel_widgets/bubbles/vel_bubble_manager.h"

#include <QDebug>
#include <QWidget>

#include <algorithm>

namespace Vel_widgets {

namespace {
bool manager_created = false;
Vel_bubble_manager* the_manager = nullptr;
} // namespace

Vel_bubble_manager* Vel_bubble_manager::instance()
{
    if (!manager_created) {
        the_manager = new Vel_bubble_manager();
        manager_created = true;
    }
    return the_manager;
}

Vel_bubble_manager::~Vel_bubble_manager()
{
    qDebug() << "bubble manager Destructor";
    // Lets a later instance() build a new manager instead of returning the deleted one.
    manager_created = false;
    if (the_manager == this)
        the_manager = nullptr;
}

void Vel_bubble_manager::addFadingArea(QWidget* area)
{
    // A QPointer turns null when its widget is destroyed; such entries are swept out on each add.
    fadingAreas.erase(std::remove(fadingAreas.begin(), fadingAreas.end(), nullptr), fadingAreas.end());
    if (area != nullptr && std::find(fadingAreas.begin(), fadingAreas.end(), area) == fadingAreas.end())
        fadingAreas.emplace_back(area);
}

bool Vel_bubble_manager::isInFadingArea(const QPoint& global) const
{
    return std::any_of(fadingAreas.begin(), fadingAreas.end(), [&](const QPointer<QWidget>& area) {
        // rect() is in the widget's own coordinates, so the global point is mapped first.
        return area && area->isVisible() && area->rect().contains(area->mapFromGlobal(global));
    });
}

void Vel_bubble_manager::onOpacityBubblesNeed()
{
    emit opacityBubbles();
}

} // namespace Vel_widgets
