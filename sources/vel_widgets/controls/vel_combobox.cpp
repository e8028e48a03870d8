#include "vel_widgets/controls/vel_combobox.h"

#include "vel_widgets/controls/vel_entry_arrows.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace Vel_widgets {

namespace {

const char* const combo_style =
    "QComboBox:editable, QComboBox:!editable{background-color: %1;color: %2;border: 1px solid %3;"
    "border-radius: 4px;font-size: %6px;}"
    "QComboBox:editable:disabled, QComboBox:!editable:disabled{background-color: %3;color: %2;"
    "border: 1px solid %3;border-radius: 4px;font-size: %6px;}"
    "QComboBox QAbstractItemView{background: %1;border: 1px solid %3;color: %2;}"
    "QListView::item:selected{background: %4;border: none;color: %5;}"
    "QListView::item:disabled{background: %3;border: none;color: %2;}"
    "QComboBox::drop-down{subcontrol-origin: padding;subcontrol-position: right;background-color: %1;"
    "border: 0px solid %3;border-radius: 4px;image: url(:/ressources/down-arrow);width: 15px;}";

QString colorName(Vel_color::Role role)
{
    return Vel_color::getColor(role).name();
}

} // namespace

Vel_combobox::Vel_combobox(QWidget* parent) : QComboBox(parent)
{
    setMinimumWidth(80);
    setFont(kitFont());
    auto* list = new QListView(this);
    list->setFont(kitFont());
    setView(list);
    applyTheme();
}

void Vel_combobox::updateColors()
{
    // One template for construction and theme changes, so a recoloured box
    // looks like a new one (selected text on the accent in TextOnAccent).
    // A second template for recolouring, with the selected text in the
    // background colour, would give boxes built before and after a theme
    // switch two looks side by side in the same window.
    applyTheme();
}

void Vel_combobox::setVisibleRows(int rows)
{
    setMaxVisibleItems(rows);
    scrolledList = true;
    applyTheme();
}

void Vel_combobox::applyTheme()
{
    // Only the list kind of pop-up honours the row limit.
    const QString listKind = scrolledList ? QStringLiteral("QComboBox{combobox-popup: 0;}") : QString();
    setStyleSheet(QString::fromLatin1(combo_style)
                      .arg(colorName(Vel_color::Role::Background), colorName(Vel_color::Role::Text),
                           colorName(Vel_color::Role::Disabled), colorName(Vel_color::Role::Accent),
                           colorName(Vel_color::Role::TextOnAccent), QString::number(kit_font_pixel_size)) +
                  listKind);
    if (scrolledList) {
        // The pop-up kind chose "no scroll bar" when the list was set.
        view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    arrowIcon = entryArrowIcon(Vel_icon_id::triangle_down);
    update();
}

QSize Vel_combobox::sizeHint() const
{
    return bounded(QComboBox::sizeHint());
}

QSize Vel_combobox::minimumSizeHint() const
{
    return bounded(QComboBox::minimumSizeHint());
}

QSize Vel_combobox::bounded(QSize hint) const
{
    // The arrow and the frame beside the entry's room.
    constexpr int frame_room = 40;
    hint.setWidth(std::min(hint.width(), nameRoom(fontMetrics()) + frame_room));
    return hint;
}

void Vel_combobox::paintFrameAndEntry(QPaintEvent* e)
{
    // The entry's own line edit draws an editable box's text.
    if (isEditable()) {
        QComboBox::paintEvent(e);
        return;
    }
    // As the base class paints, but an entry wider than its field (a box
    // no wider than a name's room) ends with an ellipsis before the arrow
    // instead of being cut through a character.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The arrow's cover starts 14 pixels from the right.
    const int icon_room = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    const int room = std::min(field.right(), width() - 17) - field.left() - icon_room;
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, std::max(room, 0));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool Vel_combobox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        update();
        break;
    case QEvent::Wheel:
        // Keep the selection; the parent scrolls.
        e->ignore();
        return true;
    default:
        break;
    }
    return QComboBox::event(e);
}

void Vel_combobox::paintEvent(QPaintEvent* e)
{
    paintFrameAndEntry(e);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = coverEntryArrows(painter, *this);
    const int w = width();
    const int h = height();
    arrowIcon.paint(&painter, QRect(QPoint(w - 13, 0), QPoint(w - 6, h - 1)), Qt::AlignCenter, mode,
                    QIcon::Off);
    // Its own border says nothing about the focus: Tab stops here visibly.
    paintKeyboardFocus(painter, *this);
}

} // namespace Vel_widgets
