/*
 * Draws a label button beside a slider and keeps the two sharing one row's width. The label's
 * width follows its text, and fitSlider then caps the slider at what remains, so a new text has to
 * be fitted before the slider is. Both fits run again on painting, and the slider's also on
 * resizing. Slider changes leave the row through its own valueChanged signal, and wheel turns that
 * reach the row are passed to the slider.
 */
#include "highlevel/mainwindow/dock/item_triggerposition.h"

#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QWheelEvent>

using Vel_widgets::Vel_color;

namespace {
constexpr int position_text_left = 35;
// The 35 px left of the text plus 10 px after it: a text 60 px wide makes a button of 105 px.
constexpr int position_text_margin = 45;
} // namespace

item_triggerposition_button::item_triggerposition_button(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFixedHeight(button_height);
    setMinimumHeight(button_height);
    setMaximumHeight(button_height);
    setMinimumWidth(80);
    if (parent)
        resize(parent->width(), button_height);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(14);
    setFont(f);
    setStyleSheet(QString());
    themeChanged();
}

// Runs on each paint as well, so a width that already fits must leave the geometry alone. The
// minimum is compared too, because the constructor's minimum of 80 may still hold when the width
// happens to match.
void item_triggerposition_button::fitToText()
{
    // The button is as wide as its text asks.
    const int fitted = QFontMetrics(font()).horizontalAdvance(text()) + position_text_margin;
    if (width() != fitted || minimumWidth() != fitted)
        setFixedWidth(fitted);
}

void item_triggerposition_button::themeChanged()
{
    setIcon(Vel_widgets::Vel_icon_lib::getIcon(Vel_widgets::Vel_icon_id::arrows_h,
                                                Vel_color::getColor(Vel_color::Role::Text),
                                                Vel_color::getColor(Vel_color::Role::Disabled),
                                                Vel_color::getColor(Vel_color::Role::Accent),
                                                Vel_color::getColor(Vel_color::Role::Accent)));
    update();
}

bool item_triggerposition_button::event(QEvent* e)
{
    // paintEvent picks its colour from underMouse(), so both entering and leaving need a repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void item_triggerposition_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Vel_color::Role colour = Vel_color::Role::Text;
    QIcon::Mode mode = QIcon::Normal;
    // Disabled wins over hovered and checked: a disabled button under the mouse stays in the
    // disabled colour.
    if (!isEnabled()) {
        colour = Vel_color::Role::Disabled;
        mode = QIcon::Disabled;
    } else if (underMouse() || isChecked()) {
        colour = Vel_color::Role::Accent;
        mode = QIcon::Selected;
    }
    painter.setPen(Vel_color::getColor(colour));
    painter.setFont(font());
    // Fitted before the text rectangle is measured, so the drawing uses the width that suits the
    // current text and font.
    fitToText();
    const int textWidth = width() - position_text_margin;
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    // The rectangle is given by two corners, both included: 10 to 24 is 15 px each way, which ends
    // left of the text at 35.
    icon().paint(&painter, QRect(QPoint(10, 10), QPoint(24, 24)), Qt::AlignCenter, mode);
    painter.drawText(QRect(position_text_left, 2, textWidth, 30), Qt::AlignLeft | Qt::AlignVCenter, text());
    Vel_widgets::paintKeyboardFocus(painter, *this);
}

item_triggerposition::item_triggerposition(QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout)
    , button_(new item_triggerposition_button(QString(), this))
    , slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this))
{
    button_->setText(tr("Position"));
    button_->fitToText();
    slider_->setRange(min_position, max_position);
    slider_->setPageStep(1);
    slider_->setSingleStep(1);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(button_);
    layout_->addWidget(slider_);
    setLayout(layout_);
    fitSlider();
    // Connected after setRange, which lifts the slider from its initial 0 to 1: that first change
    // is not reported as the row's.
    connect(slider_, &QSlider::valueChanged, this, &item_triggerposition::valueChanged);
}

void item_triggerposition::fitSlider()
{
    // A row 250 px wide with a label of 105 leaves the slider 145 px; a row narrower than its
    // label gives 0, not a negative width.
    slider_->setMaximumWidth(qMax(0, width() - button_->width()));
}

void item_triggerposition::setText(const QString& text)
{
    button_->setText(text);
    button_->fitToText();
    fitSlider();
    update();
}

QString item_triggerposition::text() const
{
    return button_->text();
}

void item_triggerposition::setValue(int value)
{
    // The slider alone would clamp 12 to 9; returning here keeps the position it had.
    if (value < min_position || value > max_position)
        return;
    slider_->setValue(value);
}

int item_triggerposition::value() const
{
    return slider_->value();
}

void item_triggerposition::themeChanged()
{
    button_->themeChanged();
    slider_->updateColors();
}

bool item_triggerposition::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel && slider_->takesWheel()) {
        // At an end the slider leaves the turn: it is swallowed here all
        // the same, so the page does not scroll under the row. Without the
        // focus the turn goes on to the page, which scrolls.
        slider_->wheelEvent(static_cast<QWheelEvent*>(e));
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void item_triggerposition::paintEvent(QPaintEvent* e)
{
    fitSlider();
    QWidget::paintEvent(e);
}

void item_triggerposition::resizeEvent(QResizeEvent*)
{
    // Also a row that was never painted (scrolled out of view) lays out its
    // slider beside the label.
    fitSlider();
}
