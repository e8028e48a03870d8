/*
 * Finds the widgets under a root that Tab can stop on and moves the focus among them in a ring.
 * Both entry points build a fresh ReadingOrder, a snapshot of the visible widgets with a parallel
 * list telling which are stops, so widgets shown, hidden or disabled since the last call are
 * accounted for. Widgets that are not stops stay in the list because the focus may sit on one, and
 * the search then starts from its place.
 */
#include "vel_widgets/controls/vel_tab_stops.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

namespace Vel_widgets {

namespace {

// The focus policy is that of the last widget in the proxy chain, since that one really receives
// the focus, while the enabled state is the widget's own. Comparing with the whole TabFocus mask
// accepts StrongFocus, which contains it, and refuses ClickFocus.
bool takesTab(const QWidget& widget)
{
    const QWidget* taker = &widget;
    while (taker->focusProxy() != nullptr)
        taker = taker->focusProxy();
    return widget.isEnabled() && (taker->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Every widget shown under a widget, in reading order, each stop with
// what it holds left out.
class ReadingOrder
{
public:
    explicit ReadingOrder(const QWidget& root) { visitChildren(root); }

    QList<QWidget*> widgets;
    QList<bool> stops;

private:
    // A widget in a layout is also among its parent's children. This set makes the second
    // encounter a no-op, so the place given by the layout wins.
    QSet<const QWidget*> seen;

    void visitChildren(const QWidget& parent)
    {
        if (const QLayout* layout = parent.layout())
            visitLayout(*layout);
        for (QObject* child : parent.children()) {
            if (child->isWidgetType())
                visit(static_cast<QWidget*>(child));
        }
    }

    // Nested layouts are walked in place, at their item's position. Spacers have neither widget
    // nor layout and are passed over.
    void visitLayout(const QLayout& layout)
    {
        for (int i = 0; i < layout.count(); ++i) {
            QLayoutItem* item = layout.itemAt(i);
            if (item->widget() != nullptr)
                visit(item->widget());
            else if (item->layout() != nullptr)
                visitLayout(*item->layout());
        }
    }

    void visit(QWidget* widget)
    {
        if (widget->isWindow() || !widget->isVisible() || seen.contains(widget))
            return;
        seen.insert(widget);
        const bool stop = takesTab(*widget);
        widgets << widget;
        stops << stop;
        // Only widgets that are not stops are opened up, so the inner parts of a stop never get a
        // place of their own.
        if (!stop)
            visitChildren(*widget);
    }
};

// Where the focused widget is in the order: its own place, or that of the
// stop that holds it; -1 when it lies elsewhere.
int focusPlace(const ReadingOrder& order)
{
    // Climbs from the focused widget to the first ancestor in the list: with the focus in a spin
    // box's inner field, the field is not listed but the spin box is. The climb ends at the
    // window.
    for (const QWidget* focus = QApplication::focusWidget(); focus != nullptr;
         focus = focus->parentWidget()) {
        const int place = order.widgets.indexOf(const_cast<QWidget*>(focus));
        if (place >= 0)
            return place;
        if (focus->isWindow())
            break;
    }
    return -1;
}

void bringIntoView(QWidget& stop, const QWidget& root)
{
    // Goes from the innermost scroll area outwards, so nested areas each scroll to the stop. The
    // root itself is not scrolled.
    for (QWidget* each = stop.parentWidget(); each != nullptr && each != &root; each = each->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(each))
            area->ensureWidgetVisible(&stop, 0, 0);
    }
}

} // namespace

QList<QWidget*> tabStops(const QWidget& root)
{
    const ReadingOrder order(root);
    QList<QWidget*> stops;
    for (int i = 0; i < order.widgets.size(); ++i) {
        if (order.stops.at(i))
            stops << order.widgets.at(i);
    }
    return stops;
}

bool focusNextStop(QWidget& root, bool next)
{
    const ReadingOrder order(root);
    const int count = order.widgets.size();
    // The loop below ends only on a stop, and its modulo needs a count above zero. This check
    // guarantees both.
    if (!order.stops.contains(true))
        return false;
    const int from = focusPlace(order);
    const int step = next ? 1 : -1;
    // From before the first (or after the last) when the focus is elsewhere.
    int at = from >= 0 ? from : (next ? count - 1 : 0);
    // With 5 widgets and the focus elsewhere, going forward starts at 4 and steps to (4 + 1 + 5) %
    // 5 = 0; going back starts at 0 and steps to (0 - 1 + 5) % 5 = 4. Adding count keeps the left
    // side from going negative. A sole stop that has the focus is reached again after a full
    // round.
    do {
        at = (at + step + count) % count;
    } while (!order.stops.at(at));
    QWidget* stop = order.widgets.at(at);
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    bringIntoView(*stop, root);
    return true;
}

} // namespace Vel_widgets
