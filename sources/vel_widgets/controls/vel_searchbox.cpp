/*
 * Builds the filter field from a QLineEdit and three icon buttons, and paints the frame and the
 * magnifier around them. What happens in the children leaves as the box's own signals: edits,
 * arrow presses and the Return key. No layout object is used; event() places the children on show,
 * resize and paint. paintEvent settles which buttons are visible and placeChildren reads that
 * visibility, so a change made while painting takes its place in the layout at a later paint.
 */
#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/controls/vel_hover_events.h"

#include "vel_widgets/controls/vel_searchbox_navicon.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace Vel_widgets {

namespace {
// %1 background, %2 text, %3 disabled, %4 accent, %5 text on accent.
const char* const search_box_style = "QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                                     "QMenu::item:selected{background-color: %4;color: %1;}"
                                     "QMenu::item:disabled{background-color: %1;color: %3;}"
                                     "QToolTip{background-color: %4;color: %5;border: 1px solid %3;}";
// Here %1 is the text and %2 the background, the reverse of the box's sheet above.
const char* const search_field_style = "QLineEdit {color: %1;background-color: %2;}";
constexpr int search_icon_size = 18;
// The magnifier ends at 6 + 18 = 24, which leaves 6 px before the field at field_left = 30.
constexpr int search_icon_left = 6;
} // namespace

Vel_searchbox::Vel_searchbox(QWidget* parent)
    : QWidget(parent), lineEdit(new QLineEdit(this)),
      prevButton(new Vel_searchbox_navicon(Vel_searchbox_navicon::Previous, this)),
      nextButton(new Vel_searchbox_navicon(Vel_searchbox_navicon::Next, this)),
      clearButton(new Vel_searchbox_navicon(Vel_searchbox_navicon::Clear, this))
{
    buildIcon();
    setFixedHeight(box_height);
    setMinimumWidth(100);
    lineEdit->setFixedHeight(25);
    lineEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    lineEdit->setContentsMargins(0, 0, 0, 0);
    // The box draws the one frame around field and buttons.
    lineEdit->setFrame(false);
    lineEdit->setPlaceholderText(tr("Filter..."));
    lineEdit->setFont(kitFont());
    applyStyle();

    // Clearing goes through the field, so a press on the cross also sends textChanged, with an
    // empty text.
    connect(clearButton, &QPushButton::pressed, lineEdit, &QLineEdit::clear);
    connect(lineEdit, &QLineEdit::textChanged, this, &Vel_searchbox::textChanged);
    connect(prevButton, &QPushButton::pressed, this, &Vel_searchbox::prev);
    connect(nextButton, &QPushButton::pressed, this, &Vel_searchbox::next);
    connect(lineEdit, &QLineEdit::returnPressed, this, &Vel_searchbox::returnPressed);
}

QString Vel_searchbox::text() const
{
    return lineEdit->text();
}

void Vel_searchbox::selectAll()
{
    lineEdit->selectAll();
}

// Hides QWidget::setFocus, which is not virtual, and hands the focus to the field. A call through
// a QWidget pointer does not come here.
void Vel_searchbox::setFocus(Qt::FocusReason reason)
{
    lineEdit->setFocus(reason);
}

// QLineEdit reports a change made by code as well, so a text that differs from the current one
// makes the box emit textChanged.
void Vel_searchbox::setText(const QString& text)
{
    lineEdit->setText(text);
}

void Vel_searchbox::setPlaceholderText(const QString& text)
{
    lineEdit->setPlaceholderText(text);
}

// Showing the arrows lasts only while there is text: with an empty field the next paint hides them
// again.
void Vel_searchbox::setNaviArrowButtonVisible(bool visible)
{
    prevButton->setVisible(visible);
    nextButton->setVisible(visible);
}

// The icons and style sheets hold the colours they were built with, so after a theme change each
// has to be built again; a repaint alone would keep the old ones.
void Vel_searchbox::updateColors()
{
    buildIcon();
    applyStyle();
    nextButton->updateColors();
    prevButton->updateColors();
    clearButton->updateColors();
    update();
}

void Vel_searchbox::applyStyle()
{
    const QString background = Vel_color::getColor(Vel_color::Role::Background).name();
    const QString text = Vel_color::getColor(Vel_color::Role::Text).name();
    // Set on the box so that the menu and tooltip rules also reach its children, such as the
    // field's context menu.
    setStyleSheet(QString::fromLatin1(search_box_style)
                      .arg(background, text, Vel_color::getColor(Vel_color::Role::Disabled).name(),
                           Vel_color::getColor(Vel_color::Role::Accent).name(),
                           Vel_color::getColor(Vel_color::Role::TextOnAccent).name()));
    lineEdit->setStyleSheet(QString::fromLatin1(search_field_style).arg(text, background));
}

void Vel_searchbox::buildIcon()
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    searchIcon = Vel_icon_lib::getIcon(Vel_icon_id::search, Vel_color::getColor(Vel_color::Role::Text),
                                       Vel_color::getColor(Vel_color::Role::Disabled), accent, accent);
}

void Vel_searchbox::placeChildren()
{
    const int w = width();
    // isHidden looks at the button's own state; isVisible would also be false while a parent is
    // hidden, and the arrows would get no room.
    const bool arrows = !prevButton->isHidden() && !nextButton->isHidden();
    const int arrows_width = arrows ? nextButton->width() + prevButton->width() : 0;
    // At a width of 200 the field gets 200 - 30 - 50 - 25 = 95 px with the arrows and 145 without.
    // The cross counts even while hidden, so the field keeps its width when the first letter makes
    // the cross appear.
    const int field_width = w - field_left - arrows_width - clearButton->width();
    if (field_width < 0)
        return;
    lineEdit->setFixedWidth(field_width);
    lineEdit->move(field_left, 2);
    int x = field_left + field_width;
    if (arrows) {
        // A button of 28 px in the box of 30 leaves 1 px above and below.
        nextButton->move(x, 1);
        x += nextButton->width();
        prevButton->move(x, 1);
        x += prevButton->width();
    }
    clearButton->move(x, 1);
}

bool Vel_searchbox::event(QEvent* e)
{
    switch (e->type()) {
    // Paint is included because showing or hiding the arrows changes the room for the field
    // without resizing the box.
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Show:
        placeChildren();
        break;
    default:
        Vel_widgets::updateOnPointerChange(*this, e);
        break;
    }
    return QWidget::event(e);
}

void Vel_searchbox::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Vel_color::getColor(Vel_color::Role::Disabled));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(crispOutline(rect()), 4, 4);
    searchIcon.paint(
        &painter,
        QRect(search_icon_left, (height() - search_icon_size) / 2, search_icon_size, search_icon_size),
        Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    // Settled here so that the buttons follow the text: the cross shows with
    // text, the arrows hide without (they come back only when asked).
    const bool has_text = !lineEdit->text().isEmpty();
    clearButton->setVisible(has_text);
    if (!has_text) {
        prevButton->hide();
        nextButton->hide();
    }
}

} // namespace Vel_widgets
