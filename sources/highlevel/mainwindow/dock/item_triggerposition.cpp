#include "highlevel/mainwindow/dock/item_triggerposition.h"

#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"

#include <QGridLayout>
#include <QLabel>

using Vel_widgets::Vel_color;

item_triggerposition::item_triggerposition(QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this))
    , valueLabel_(new QLabel(this))
    , slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this))
{
    slider_->setRange(min_position, max_position);
    slider_->setPageStep(1);
    slider_->setSingleStep(1);
    slider_->setValue(5);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel_->setText(QStringLiteral("%1%").arg(slider_->value() * 10));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(2);
    layout->addWidget(label_, 0, 0);
    layout->addWidget(valueLabel_, 0, 1);
    layout->addWidget(slider_, 1, 0, 1, 2);

    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        valueLabel_->setText(QStringLiteral("%1%").arg(value * 10));
        emit valueChanged(value);
    });
    updateColors();
}

void item_triggerposition::setText(const QString& text)
{
    label_->setText(text);
}

QString item_triggerposition::text() const
{
    return label_->text();
}

void item_triggerposition::setValue(int value)
{
    if (value < min_position || value > max_position)
        return;
    slider_->setValue(value);
}

int item_triggerposition::value() const
{
    return slider_->value();
}

void item_triggerposition::updateColors()
{
    const QString style = QStringLiteral("color: %1; font-size: 13px; background: transparent;")
                              .arg(Vel_color::getColor(Vel_color::Role::Text).name());
    label_->setStyleSheet(style);
    valueLabel_->setStyleSheet(style);
    slider_->updateColors();
}
