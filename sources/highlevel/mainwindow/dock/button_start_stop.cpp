/*
 * Draws a checkable start/stop button whose label and icon follow its checked state. The setters
 * only record a flag and request a repaint; paintEvent() then picks the label through
 * currentText() and paints the whole button itself. Mouse presses pass through a log helper before
 * the push button's own handling.
 */
#include "highlevel/mainwindow/dock/button_start_stop.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

using Vel_widgets::Vel_color;

namespace {
// The icon covers x 11 to 29, which leaves 9 pixels before the text at 38.
constexpr int start_stop_icon_size = 18;
constexpr int start_stop_icon_left = 11;
constexpr int start_stop_text_left = 38;
} // namespace

ButtonStartStop::ButtonStartStop(QWidget* parent)
    : QPushButton(parent)
{
    setFixedHeight(button_height);
    setMinimumWidth(80);
    if (parent)
        resize(parent->width() - 1, button_height);
    // Only a starting value: the button begins unchecked, so the first paint replaces it with a
    // start label.
    setText(tr("Stop"));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(18);
    setFont(f);
    setStyleSheet(QString());
    setToolTip(QString());
    themeChanged();
    setCheckable(true);
    setChecked(false);
    update();
}

void ButtonStartStop::setDemo(bool demo)
{
    demo_ = demo;
    update();
}

void ButtonStartStop::setGenerate(bool generate)
{
    generate_ = generate;
    update();
}

void ButtonStartStop::setServerMode(bool serverMode)
{
    serverMode_ = serverMode;
    update();
}

// The order sets the priority: checked beats everything, then server mode, demo and generate. An
// unchecked button with both demo and generate set reads "Start Demo".
QString ButtonStartStop::currentText() const
{
    if (isChecked())
        return serverMode_ ? tr("Stop Server Mode") : tr("Stop");
    if (serverMode_)
        return tr("Server Mode");
    if (demo_)
        return tr("Start Demo");
    if (generate_)
        return tr("Start generate and capture");
    return tr("Start");
}

// The icon is made with the current colours, so it has to be built again whenever the theme
// changes.
void ButtonStartStop::themeChanged()
{
    icon_ = Vel_widgets::Vel_icon_lib::getTwoStateIcon(
        Vel_widgets::Vel_icon_id::play, Vel_widgets::Vel_icon_id::stop, Vel_color::getColor(Vel_color::Role::Text),
        Vel_color::getColor(Vel_color::Role::Disabled), Vel_color::getColor(Vel_color::Role::Accent),
        Vel_color::getColor(Vel_color::Role::Accent));
    setIcon(icon_);
    update();
}

bool ButtonStartStop::event(QEvent* e)
{
    // paintEvent() reads underMouse() for the hover colour, so entering and leaving both need a
    // repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void ButtonStartStop::pressFirst()
{
    // Uses currentText() rather than the stored text, so the entry is right even if a flag changed
    // since the last paint. The label is translated, and so is the log entry.
    qInfo() << QStringLiteral("Mainwindow/") + currentText() << "clicked";
}

void ButtonStartStop::mousePressEvent(QMouseEvent* e)
{
    // Every press is logged, whichever mouse button; only the left one
    // toggles (the push button's own handling).
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void ButtonStartStop::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    update();
}

void ButtonStartStop::paintEvent(QPaintEvent*)
{
    // The text is applied here, so the next press logs what is shown.
    const QString text = currentText();
    // Setting the text requests another paint, so it is done only on a difference; otherwise each
    // paint would trigger the next.
    if (QPushButton::text() != text)
        setText(text);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Vel_color::Role colour = Vel_color::Role::Text;
    QIcon::Mode mode = QIcon::Normal;
    // Disabled is tested first, so a disabled button shows no hover colour under the mouse.
    if (!isEnabled()) {
        colour = Vel_color::Role::Disabled;
        mode = QIcon::Disabled;
    } else if (underMouse()) {
        colour = Vel_color::Role::Accent;
        mode = QIcon::Selected;
    }
    painter.setPen(Vel_color::getColor(colour));
    painter.setFont(font());
    // The base class's paintEvent() is not called, so the background has to be filled here before
    // the icon and text.
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));

    // Centred vertically: a height of 40 would put the top at (40 - 18) / 2 = 11.
    const QRect iconRect(start_stop_icon_left, (height() - start_stop_icon_size) / 2, start_stop_icon_size,
                         start_stop_icon_size);
    icon_.paint(&painter, iconRect, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
    painter.drawText(QRect(start_stop_text_left, 0, width() - 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    // Painted last so that the focus mark lies over the background, icon and text.
    Vel_widgets::paintKeyboardFocus(painter, *this);
}
