/*
 * Paints a script's row and finds the zone under the pointer in the same pass: paintEvent clears
 * hover, zoneState sets it, and mousePressEvent acts on it. Pointer moves must therefore cause a
 * repaint, or a click would use an old zone. applyStatus starts and stops the timer whose ticks
 * move the notch, by a step the derived class gives in notchStep. Mouse and keyboard meet in
 * actOn, which hands the zone to the derived class's zoneClicked.
 */
#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"

#include "features/scripting/base.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>
#include <QtMath>

namespace {

QColor dockItemRole(int role)
{
    return Vel_widgets::Vel_color::getColor(role);
}

// Text role, disabled, then the accent for the Active and Selected modes.
QIcon dockItemTwoStateIcon(Vel_widgets::Vel_icon_id off, Vel_widgets::Vel_icon_id on)
{
    return Vel_widgets::Vel_icon_lib::getTwoStateIcon(off, on, dockItemRole(1), dockItemRole(3), dockItemRole(2),
                                                      dockItemRole(2));
}

QIcon dockItemOneStateIcon(Vel_widgets::Vel_icon_id id)
{
    return Vel_widgets::Vel_icon_lib::buildIcon(Vel_widgets::Vel_icon_lib::getPath(static_cast<int>(id)),
                                                dockItemRole(1), dockItemRole(3), dockItemRole(2),
                                                dockItemRole(2), Qt::transparent, Qt::transparent,
                                                Qt::transparent, Qt::transparent);
}

} // namespace

ScriptDockItem::ScriptDockItem(QWidget* parent, quint64 id, const QString& text, bool with_visibility)
    : QWidget(parent), script_id(id), visibility_zone(with_visibility), name(text)
{
    // Without tracking, Qt sends moves only while a button is down, and the hover zone would not
    // follow the pointer.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(row_height);
    QFont font = Vel_widgets::kitFont();
    font.setPixelSize(Vel_widgets::kit_font_pixel_size);
    setFont(font);
    hovered = testAttribute(Qt::WA_UnderMouse);

    using Vel_widgets::Vel_icon_id;
    left_icon = with_visibility ? dockItemTwoStateIcon(Vel_icon_id::eye_slash, Vel_icon_id::eye)
                                : dockItemOneStateIcon(Vel_icon_id::hammer);
    // Painting picks the stop or repeat icon from the same running flag that isAnimating returns,
    // so a row that decides by isAnimating does what its icon shows.
    stop_icon = dockItemTwoStateIcon(Vel_icon_id::repeat, Vel_icon_id::stop);
    remove_icon = dockItemOneStateIcon(Vel_icon_id::times_circle);

    animation.setInterval(timer_interval_ms);
    connect(&animation, &QTimer::timeout, this, &ScriptDockItem::notch_calculation);
}

void ScriptDockItem::setName(const QString& new_name)
{
    name = new_name;
    update();
}

// Passes false for ignore_same and bypasses statusChanged, so the status is applied whatever the
// row's own rule for repeats.
void ScriptDockItem::showStatusOf(const script::base& script)
{
    applyStatus(script.get_status(), false);
}

bool ScriptDockItem::applyStatus(script::status new_status, bool ignore_same)
{
    if (ignore_same && new_status == status)
        return false;
    status = new_status;
    switch (new_status) {
    case script::status::idle:
        animation.stop();
        running = false;
        percent = 0;
        break;
    case script::status::running:
    case script::status::stopping:
        animation.start();
        // The clock starts with the timer, so the first tick of a row that moves by elapsed time
        // measures from here and not from an earlier run.
        restartTickClock();
        running = true;
        percent = 0;
        break;
    default:
        break;
    }
    update();
    return true;
}

// A value above 100 leaves the old one in place: 101 after 40 keeps 40.
void ScriptDockItem::progress(uchar _purcent)
{
    if (_purcent == percent)
        return;
    if (_purcent <= 100)
        percent = _purcent;
    update();
}

// The end test uses the sum, so a large step lands on the end and does not pass it. With right
// 199, position 185 and step 20 give 205, which is at least 191, so the notch goes to 190 and
// turns left. A sum below 0 goes to 0 and turns right. In a row too narrow for the notch, say
// right 5, it stays at 5 - 9 = -4.
ScriptDockItem::notch_state ScriptDockItem::advanceNotch(notch_state notch, int step, int right)
{
    const int sum = notch.position + step;
    if (sum < 0) {
        notch = {0, 1};
        if (right - (notch_width - 1) < 1)
            notch = {right - notch_width, -1};
        return notch;
    }
    notch.position = sum;
    if (sum >= right - (notch_width - 1))
        notch = {right - notch_width, -1};
    return notch;
}

// Rounds to whole ticks of 10 ms: 34 ms with direction -1 gives -3, and 4 ms gives 0, no move.
int ScriptDockItem::timedStep(qint64 elapsed_ms, int direction)
{
    return qRound(static_cast<double>(elapsed_ms) / double(timer_interval_ms)) * direction;
}

void ScriptDockItem::notch_calculation()
{
    // The right edge is read anew at each tick, so after the row shrinks the next step brings the
    // notch back inside.
    const notch_state next = advanceNotch({notch_position, notch_direction}, notchStep(), width() - 1);
    notch_position = next.position;
    notch_direction = next.direction;
    update();
}

bool ScriptDockItem::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        // Qt updates WA_UnderMouse before it delivers Enter or Leave, so the attribute already
        // holds the new state.
        hovered = testAttribute(Qt::WA_UnderMouse);
        update();
        break;
    case QEvent::MouseMove:
        // The hover zone is worked out only in paintEvent, so each move needs a repaint.
        update();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool ScriptDockItem::zoneState(const QRect& area, const QPoint& pointer, zone target, QColor& pen,
                               QIcon::Mode& mode)
{
    const bool inside = hovered && area.contains(pointer);
    if (inside)
        hover = target;
    pen = dockItemRole(inside ? 2 : 1);
    mode = inside ? QIcon::Selected : QIcon::Normal;
    // Comes after the hover colours so that the disabled look wins over them.
    if (!isEnabled()) {
        pen = dockItemRole(3);
        mode = QIcon::Disabled;
    }
    return inside;
}

void ScriptDockItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // Only what is under the pointer now may take a click.
    hover = zone::none;
    painter.fillRect(rect(), dockItemRole(0));

    QColor pen;
    QIcon::Mode mode = QIcon::Normal;
    const QRect icon_area(QPoint(11, (bottom - 12) / 2), QPoint(23, (bottom - 12) / 2 + 12));
    if (visibility_zone) {
        zoneState(QRect(QPoint(0, 0), QPoint(34, bottom)), pointer, zone::visibility, pen, mode);
        left_icon.paint(&painter, icon_area, Qt::AlignCenter, mode, visibleState() ? QIcon::On : QIcon::Off);
    }

    const QFontMetrics metrics(font());
    int text_width = metrics.horizontalAdvance(name);
    // A hovered row gives up 28 px more for the two icons. With right 199 the text gets 127 px, so
    // the name zone ends at x 161, just before the stop zone (162 to 180) and the remove zone (181
    // to 199).
    const int room = hovered ? right - 72 : right - 44;
    QString shown = name;
    if (text_width > room) {
        shown = metrics.elidedText(name, Qt::ElideRight, room);
        text_width = room;
        // The name is the file's or the user's, shown as written.
        setToolTip(Vel_widgets::plainToolTip(name));
    } else {
        // Clears the tooltip left from a time when the name did not fit.
        setToolTip(QString());
    }

    const int name_left = visibility_zone ? 35 : 0;
    // Must come before the hammer is painted: the hammer lies in the name zone and takes its mode
    // from this call.
    zoneState(QRect(QPoint(name_left, 0), QPoint(text_width + 34, bottom)), pointer, zone::name, pen, mode);
    if (!visibility_zone)
        left_icon.paint(&painter, icon_area, Qt::AlignCenter, mode, QIcon::Off);
    painter.setPen(pen);
    painter.drawText(QRect(35, 2, text_width, 30), Qt::AlignLeft | Qt::AlignVCenter, shown);

    if (hovered) {
        if (hasStopZone()) {
            zoneState(QRect(QPoint(right - 37, 0), QPoint(right - 19, bottom)), pointer, zone::stop, pen, mode);
            stop_icon.paint(&painter, QRect(QPoint(right - 37, 0), QPoint(right - 23, bottom)), Qt::AlignCenter,
                            mode, running ? QIcon::On : QIcon::Off);
        }
        zoneState(QRect(QPoint(right - 18, 0), QPoint(right, bottom)), pointer, zone::remove, pen, mode);
        remove_icon.paint(&painter, QRect(QPoint(right - 18, 0), QPoint(right - 4, bottom)), Qt::AlignCenter,
                          mode, QIcon::Off);
    }

    if (status == script::status::running || status == script::status::stopping) {
        painter.fillRect(QRect(QPoint(0, bottom - 2), QPoint(right, bottom)),
                         dockItemRole(status == script::status::running ? 2 : 3));
        // Painted over the bar in the background colour, the notch is a gap. Both end points
        // count, so it covers notch_width + 1 = 10 px; from its last position, right - 9, it ends
        // exactly at right.
        painter.fillRect(QRect(QPoint(notch_position, bottom - 2), QPoint(notch_position + notch_width, bottom)),
                         dockItemRole(0));
    }
    Vel_widgets::paintKeyboardFocus(painter, *this);
}

void ScriptDockItem::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || hover == zone::none)
        return;
    actOn(hover);
}

void ScriptDockItem::keyPressEvent(QKeyEvent* e)
{
    const bool opens = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with KeypadModifier, so that one is masked out. Other keys
    // and combinations go to QWidget, which ignores them and so lets the parent have them.
    if (!opens || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    // A key held down opens the script's settings once.
    if (!e->isAutoRepeat())
        actOn(zone::name);
}

void ScriptDockItem::actOn(zone target)
{
    if (!log_name.isEmpty())
        qInfo() << log_name << "clicked";
    // Kept last, since the slots reached from here can remove the script and drop this very row.
    zoneClicked(target);
}
