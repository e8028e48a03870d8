/*
 * Builds the header bar and its two icon buttons, which paint themselves instead of leaving it to
 * the style. Each button keeps an icon already rendered in theme colours, so a theme change has to
 * go through updateColors, which the bar passes on to its children. Painting then picks the icon's
 * normal or selected mode from the pointer and the checked state.
 */
#include "highlevel/mainwindow/splitterview/headerviewwidget.h"

#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

using Vel_widgets::Vel_color;

HeaderViewWidget_iconbutton::HeaderViewWidget_iconbutton(QWidget* parent, int icon_id_,
                                                         const QString& log_name_, QRect icon_rect_)
    : QPushButton(parent), icon_id(icon_id_), log_name(log_name_), icon_rect(icon_rect_)
{
    // Not checkable by default, so selectedMode then depends on the pointer alone; a button made
    // checkable later also stays selected while checked.
    setCheckable(false);
    updateColors();
}

void HeaderViewWidget_iconbutton::updateColors()
{
    // The colours are baked into the icon here. Without a new call the button would keep the old
    // theme's icon on the new theme's background.
    icon = Vel_widgets::Vel_icon_lib::getIcon(static_cast<Vel_widgets::Vel_icon_id>(icon_id),
                                              Vel_color::getColor(4), Vel_color::getColor(3),
                                              Vel_color::getColor(2), Vel_color::getColor(2));
    update();
}

bool HeaderViewWidget_iconbutton::selectedMode() const
{
    return underMouse() || isChecked();
}

bool HeaderViewWidget_iconbutton::event(QEvent* event)
{
    // The icon's mode depends on whether the mouse is over the button, so entering and leaving
    // both need a repaint. The event still goes on to the base class.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QPushButton::event(event);
}

void HeaderViewWidget_iconbutton::mousePressEvent(QMouseEvent* event)
{
    if (!log_name.isEmpty())
        qInfo().noquote() << log_name + QStringLiteral(" clicked");
    // Logging happens at the press, before it is known whether a click follows; the base class
    // must still get the event, or clicked() would not be emitted.
    QPushButton::mousePressEvent(event);
}

void HeaderViewWidget_iconbutton::paintEvent(QPaintEvent* event)
{
    // The base class is not called: background, icon and focus frame are all that is drawn, and a
    // style sheet's button look does not show.
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Vel_color::getColor(0));
    icon.paint(&painter, iconRect(), Qt::AlignCenter, selectedMode() ? QIcon::Selected : QIcon::Normal,
               QIcon::Off);
    Vel_widgets::paintKeyboardFocus(painter, *this);
}

HeaderViewWidget_settingbutton::HeaderViewWidget_settingbutton(QWidget* parent)
    : HeaderViewWidget_iconbutton(parent, static_cast<int>(Vel_widgets::Vel_icon_id::cog),
                                  QStringLiteral("Mainwindow/Views/Setting"), QRect())
{
    setFixedSize(26, 26);
    setContentsMargins(0, 0, 0, 0);
}

// Computed from the current size, which is why the constructor passes an empty rectangle to the
// base class.
QRect HeaderViewWidget_settingbutton::iconRect() const
{
    return QRect((width() - 10) / 2, (height() - 10) / 2, 17, 17);
}

HeaderViewWidget_closebutton::HeaderViewWidget_closebutton(QWidget* parent)
    : HeaderViewWidget_iconbutton(parent, static_cast<int>(Vel_widgets::Vel_icon_id::times),
                                  QStringLiteral("Mainwindow/Views/Close"), QRect(2, 2, 16, 16))
{
    setFixedSize(20, 20);
    setStyleSheet(QString());
    setToolTip(QString());
}

HeaderViewWidget::HeaderViewWidget(QWidget* parent)
    : QWidget(parent), setting_button(new HeaderViewWidget_settingbutton(this)),
      search_box(new Vel_widgets::Vel_searchbox(this)), close_button(new HeaderViewWidget_closebutton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(setting_button, 0);
    // The only item with a stretch factor, so the search field takes up the width that the two
    // buttons leave.
    layout->addWidget(search_box, 1);
    layout->addWidget(close_button, 0, Qt::AlignRight | Qt::AlignHCenter);
}

void HeaderViewWidget::updateColors()
{
    setting_button->updateColors();
    close_button->updateColors();
    search_box->updateColors();
}
