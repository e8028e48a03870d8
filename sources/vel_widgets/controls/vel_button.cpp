/*
 * Draws the push buttons and keeps their width in step with their text. paintButtonBody holds the
 * shared look: Vel_button calls it from paintEvent, while giveKitLook brings it to a plain
 * QPushButton through a kit_look event filter. The body's colours are looked up at each paint, but
 * the icon is built from the colours of the moment, so Vel_button needs updateColors() after a
 * theme change. setText, painting and resizeEvent all adjust the width, with the same padding.
 */
#include "vel_widgets/controls/vel_button.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {

using button_row::badge_width;
using button_row::text_padding;

constexpr int empty_minimum_width = 35;

// The outline, fill, icon and text of a kit button in its state; fits the
// button's width to its text and `extra` pixels more (the badge).
void paintButtonBody(QPainter& painter, QPushButton& button, int extra)
{
    painter.setRenderHint(QPainter::Antialiasing);

    QColor outline = Vel_color::getColor(Vel_color::Role::ButtonText);
    QColor fill = Vel_color::getColor(Vel_color::Role::Background);
    QIcon::Mode mode = QIcon::Normal;
    if (button.isDown()) {
        outline = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        fill = Vel_color::getColor(Vel_color::Role::AccentPressed);
        mode = QIcon::Selected;
    } else if (button.underMouse() || button.isChecked()) {
        outline = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        fill = Vel_color::getColor(Vel_color::Role::Accent);
        mode = QIcon::Selected;
    }
    // Tested last, so that a disabled button looks disabled even while it is hovered, checked or
    // down.
    if (!button.isEnabled()) {
        outline = Vel_color::getColor(Vel_color::Role::Disabled);
        fill = Vel_color::getColor(Vel_color::Role::Background);
        mode = QIcon::Disabled;
    }

    const int text_width = textWidth(button.font(), button.text()) + extra;
    if (!button.text().isEmpty()) {
        // A text 60 pixels wide with the 22-pixel badge gives 60 + 22 + 45 = 127. Resizing during
        // a paint settles by itself: at the next one the width is already 127 and resize() changes
        // nothing.
        button.setMinimumWidth(text_width + text_padding);
        button.resize(text_width + text_padding, button.height());
    } else {
        button.setMinimumWidth(empty_minimum_width);
    }

    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(crispOutline(QRect(1, 5, button.width() - 2, button.height() - 10)), 4, 4);

    button_row::paintIconAndText(painter, button, button.icon(), mode, QIcon::Off, outline, button.text(),
                                 text_width);
}

// Paints a push button Qt made as the kit's buttons look and follows the
// pointer over it as they do.
class kit_look : public QObject
{
public:
    // The button is the filter's parent as well, so it deletes the filter and nobody else has to
    // own it.
    explicit kit_look(QPushButton& button) : QObject(&button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != &button_)
            return false;
        switch (e->type()) {
        case QEvent::Paint: {
            QPainter painter(&button_);
            paintButtonBody(painter, button_, 0);
            paintKeyboardFocus(painter, button_);
            // True ends the event here; otherwise the button's own paintEvent would draw over this
            // look.
            return true;
        }
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
            // The fill depends on underMouse(), so the button repaints as the pointer comes and
            // goes. False leaves the event to the button's own handling.
            button_.update();
            return false;
        default:
            return false;
        }
    }

private:
    QPushButton& button_;
};

} // namespace

void giveKitLook(QPushButton& button, Vel_icon_id icon)
{
    static const char* const given = "vel_kit_look";
    if (button.property(given).toBool())
        return;
    // The mark is a dynamic property on the button itself. Without it a second call would install
    // another filter, and each would stay for the button's lifetime.
    button.setProperty(given, true);
    button_row::setUp(button);
    button.setMinimumWidth(textWidth(button.font(), button.text()) + text_padding);
    button.setIcon(buttonIcon(icon));
    button.installEventFilter(new kit_look(button));
    button.update();
}

QIcon buttonIcon(Vel_icon_id id)
{
    const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::ButtonText),
                                 Vel_color::getColor(Vel_color::Role::Disabled), on_accent, on_accent);
}

Vel_button::Vel_button(QWidget* parent, const QString& text, bool isNew)
    : Vel_button(parent, Vel_icon_id::no_icon, text, isNew)
{}

Vel_button::Vel_button(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew)
    : QPushButton(text, parent), Vel_standardnew(isNew), iconId(icon)
{
    // Has to come before the width is measured, because it sets the kit font that textWidth() is
    // given.
    button_row::setUp(*this);
    setMinimumWidth(textWidth(font(), text) + text_padding);
    rebuildIcon();
}

void Vel_button::setText(const QString& text)
{
    QPushButton::setText(text);
    // The badge is not counted here; paintButtonBody adds its width to the minimum at the next
    // paint.
    setMinimumWidth(text.isEmpty() ? empty_minimum_width : textWidth(font(), text) + text_padding);
}

void Vel_button::setIcon(const Vel_icon_id& icon)
{
    iconId = icon;
    rebuildIcon();
}

void Vel_button::updateColors()
{
    rebuildIcon();
}

void Vel_button::setToolTipWhenElided(bool enabled)
{
    toolTipWhenElided = enabled;
}

void Vel_button::setLogName(const QString& name)
{
    logName = name;
}

void Vel_button::rebuildIcon()
{
    // Qualified because Vel_button's own setIcon takes an icon id, hides the base's and calls this
    // method.
    QPushButton::setIcon(buttonIcon(iconId));
}

bool Vel_button::event(QEvent* e)
{
    // When the helper answers false, the event does not reach QPushButton and is reported as not
    // handled.
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QPushButton::event(e);
}

void Vel_button::pressFirst()
{
    // The badge goes only on an enabled button, while the log line depends on the name alone.
    if (isEnabled())
        removeNewMark(this);
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_button::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void Vel_button::mouseMoveEvent(QMouseEvent*)
{
    // The base handler is not called, so a button held down does not come up when the pointer is
    // dragged off it; the move only repaints.
    update();
}

void Vel_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintButtonBody(painter, *this, isNew ? badge_width : 0);
    // Badge and focus frame are drawn after the body, whose fill would otherwise cover them.
    paintNewMark(painter, *this);
    paintKeyboardFocus(painter, *this);
}

void Vel_button::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    const int text_width = textWidth(font(), text());
    const int extra = isNew ? badge_width : 0;
    // With a 60-pixel text and the badge, a width of 127 leaves 60 and fits, while 126 leaves 59
    // and does not.
    const int available = width() - text_padding - extra;
    // The text fits when one spare pixel remains beside text and badge.
    const bool fits = available + 1 > text_width;
    if (fits) {
        // A fitting text clears whatever tool tip was set. A text that does not fit, with
        // toolTipWhenElided off, leaves the present one alone.
        setToolTip(QString());
    } else if (toolTipWhenElided) {
        setToolTip(plainToolTip(text()));
    }

    // True for an empty text, or when the space is too small even for a shortened one; the button
    // may then shrink to 35 pixels. Otherwise a fitting button gives up its surplus width, and the
    // nested resize event ends there because the width is then exact.
    const bool nothing_to_show =
        text().isEmpty() || (!fits && fontMetrics().elidedText(text(), Qt::ElideRight, available).isEmpty());
    if (nothing_to_show)
        setMinimumWidth(empty_minimum_width);
    else if (fits)
        resize(text_width + text_padding + extra, height());
    update();
}

} // namespace Vel_widgets
