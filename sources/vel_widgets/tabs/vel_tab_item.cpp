/*
 * Implements the checkable items of a tab strip, which size themselves to their text and paint
 * themselves without the base button's look. A press emits pressed_index while the mouse button is
 * still down, and the release then settles the checked state. The subclasses differ in how they
 * measure and paint; those with text measure it in the kit font, so the font is set before any
 * size is worked out.
 */
#include "vel_widgets/tabs/vel_tab_item.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QStringList>
#include <QTextOption>

#include <algorithm>

namespace Vel_widgets {

namespace {

QIcon tabItemIcon(Vel_icon_id id)
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::Text),
                                 Vel_color::getColor(Vel_color::Role::Disabled), accent, accent);
}

} // namespace

Vel_tab_item::Vel_tab_item(QWidget* parent, int index, bool isNew)
    : QPushButton(parent), Vel_standardnew(isNew), index(index)
{
    setFont(kitFont());
    setStyleSheet(QString());
    setCheckable(true);
    connect(this, &QPushButton::pressed, this, &Vel_tab_item::onPressed);
}

// Hides the non-virtual base setText: a call through a QPushButton pointer would change the text
// without the font and the new size. The font comes first because adjustSize() measures with it.
void Vel_tab_item::setText(const QString& text)
{
    setFont(kitFont());
    QPushButton::setText(text);
    adjustSize();
}

void Vel_tab_item::setLogName(const QString& name)
{
    logName = name;
}

// Without the uncheck, a click on the current item would toggle it off at release and leave the
// strip with no checked item.
void Vel_tab_item::onPressed()
{
    // The release that follows checks it again: a click always ends checked.
    if (isChecked())
        setChecked(false);
    // Sent at the press, so the strip switches before the button is released.
    emit pressed_index(index);
}

void Vel_tab_item::onDoubleClicked()
{
    emit double_clicked_index(index);
}

bool Vel_tab_item::event(QEvent* e)
{
    switch (e->type()) {
    // The base class then handles the double click as a further press, so double_clicked_index
    // goes out before the second pressed_index.
    case QEvent::MouseButtonDblClick:
        onDoubleClicked();
        break;
    // Hover changes the colours, and scrolling can move an item under or away from a resting
    // mouse.
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
    case QEvent::Scroll:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

void Vel_tab_item::pressFirst()
{
    // A disabled item keeps its mark, though the log line below does not depend on that.
    if (isEnabled())
        removeNewMark(this);
    if (!logName.isEmpty())
        qInfo() << logName << index << "clicked";
}

void Vel_tab_item::mousePressEvent(QMouseEvent* e)
{
    // The base handling, which emits pressed(), is passed in as a callable so that pressLog can
    // place pressFirst() ahead of it.
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

Vel_tab_item_textonly::Vel_tab_item_textonly(QWidget* parent, int index, const QString& text, bool isNew)
    : Vel_tab_item(parent, index, isNew)
{
    setText(text);
    fitToText();
}

void Vel_tab_item_textonly::fitToText()
{
    const QFontMetrics metrics(font());
    const int w = textWidth(font(), text()) + (isNew ? badge_room : 0);
    // Includes the present width, so a call never makes the item narrower. A 70 px text with a
    // badge needs 100: an item 80 wide grows to 100, one 120 wide stays as it is.
    const int minimum = std::max(w, width());
    // A font height of 17 with a line width of 1 gives 26.
    const int h = metrics.height() - metrics.lineWidth() + 10;
    setFixedHeight(h);
    setMinimumWidth(minimum);
    resize(minimum, h);
}

void Vel_tab_item_textonly::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    // The resize inside fitToText can lead back here, but the second pass asks for the size
    // already held and Qt sends no further resize event.
    fitToText();
}

void Vel_tab_item_textonly::paintEvent(QPaintEvent*)
{
    fitToText();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor pen =
        Vel_color::getColor((underMouse() || isChecked()) ? Vel_color::Role::Accent : Vel_color::Role::Text);
    // Comes after the hover and checked choice, so that disabled wins over both.
    if (!isEnabled())
        pen = Vel_color::getColor(Vel_color::Role::Disabled);
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setPen(pen);
    if (!isNew) {
        painter.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const int tw = textWidth(font(), text());
        // Text and badge are centred as one block: at a width of 200 and a 70 px text it starts at
        // 50, with the badge from 120 to 150.
        const int x0 = (width() - tw - badge_room) / 2;
        painter.drawText(QRect(x0, 0, tw, height()), Qt::AlignCenter, text());
        newMarkIcon.paint(&painter, QRect(x0 + tw, (height() - 20) / 2, badge_room, 20), Qt::AlignCenter,
                          QIcon::Normal, QIcon::Off);
    }
    paintKeyboardFocus(painter, *this);
}

Vel_tab_item_icononly::Vel_tab_item_icononly(QWidget* parent, int index, const QIcon& icon, bool isNew)
    : Vel_tab_item(parent, index, isNew)
{
    setIcon(icon);
    setFixedSize(60, 40);
}

void Vel_tab_item_icononly::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The icon is painted in one mode throughout, so hover and selection show in the fill instead.
    painter.fillRect(rect(),
                     Vel_color::getColor((underMouse() || isChecked()) ? Vel_color::Role::Disabled
                                                                       : Vel_color::Role::Background));
    icon().paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    paintNewMark(painter, *this);
    paintKeyboardFocus(painter, *this);
}

Vel_tab_item_textandicon::Vel_tab_item_textandicon(QWidget* parent, int index, const Vel_icon_id& icon,
                                                   const QString& text, bool isNew)
    : Vel_tab_item(parent, index, isNew)
{
    setText(text);
    setIconId(icon);

    const QFontMetrics metrics(font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int badge = isNew ? badge_room : 0;
    // Covers every line of the text, plus 10 px.
    const int h = metrics.size(Qt::TextExpandTabs, text).height() + 10;
    if (lines.size() < 2) {
        const int w = textWidth(font(), text) + badge;
        const int fitted = std::max(width() - 35, w);
        setFixedHeight(h);
        setMinimumWidth(fitted);
        resize(fitted, h);
    } else {
        const int first = textWidth(font(), lines.at(0));
        const int second = textWidth(font(), lines.at(1)) + badge;
        // The 35 px are the room paintEvent keeps to the right of the text, taken off the present
        // width and added back below. A width of 135 with lines of 90 and 80 + 30 for the badge
        // gives 110, so the minimum is 145 and the size 155.
        const int widest = std::max({width() - 35, first, second});
        setFixedHeight(h);
        setMinimumWidth(widest + 35);
        resize(widest + 45, h);
    }
}

void Vel_tab_item_textandicon::setIconId(Vel_icon_id id)
{
    setIcon(tabItemIcon(id));
}

void Vel_tab_item_textandicon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [pen, mode] = button_row::look(*this, true, Vel_color::getColor(Vel_color::Role::Text));
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    // The 13 px icon ends 10 px before the right edge, and the text below ends 12 px to the left
    // of the icon.
    icon().paint(&painter, QRect(w - 23, (h - 13) / 2, 13, 13), Qt::AlignCenter, mode, QIcon::Off);
    painter.setPen(pen);
    QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(0, 0, w - 35, h), text(), option);

    const QStringList lines = text().split(QLatin1Char('\n'));
    if (isNew && lines.size() >= 2) {
        // Just left of the right-aligned second line.
        const int second = textWidth(font(), lines.at(1));
        // At w = 155 and a second line of 80, the text starts at 40 and the mark covers 15 to 35,
        // leaving 5 px between them. Two lines are centred in a height with 10 px to spare, so the
        // second begins at font_height + 5.
        const int font_height = QFontMetrics(font()).height();
        newMarkIcon.paint(&painter, QRect(w - second - 60, font_height + 5, 20, 20), Qt::AlignCenter,
                          QIcon::Normal, QIcon::Off);
    }
    paintKeyboardFocus(painter, *this);
}

Vel_tab_item_textandicon_device::Vel_tab_item_textandicon_device(QWidget* parent, int index, bool state,
                                                                 const QString& text, bool isNew)
    : Vel_tab_item_textandicon(parent, index, Vel_icon_id::circle_o, text, isNew)
{
    // Replaces the empty circle handed to the base constructor with the one that matches the
    // state.
    setDeviceState(state);
}

void Vel_tab_item_textandicon_device::setDeviceState(bool state)
{
    setIconId(state ? Vel_icon_id::circle : Vel_icon_id::circle_o);
    update();
}

} // namespace Vel_widgets
