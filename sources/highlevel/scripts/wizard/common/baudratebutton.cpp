/*
 * Turns the plain click of a push button into a signal carrying the two stored strings, so that
 * one slot can serve several buttons.
 */
#include "highlevel/scripts/wizard/common/baudratebutton.h"

#include "vel_widgets/theme/vel_icon_lib.h"

BaudRateButton::BaudRateButton(QWidget* parent, const QString& first, const QString& second, const QString& text)
    : Vel_widgets::Vel_button(parent, Vel_widgets::Vel_icon_id::ellipsis_h, QString(), false), first_(first),
      second_(second)
{
    setText(text);
    // Qualified with QPushButton because the class's own clicked(QString, QString) hides the
    // inherited signal.
    connect(this, &QPushButton::clicked, this, &BaudRateButton::reemitClicked);
}

void BaudRateButton::reemitClicked()
{
    emit clicked(first_, second_);
}
