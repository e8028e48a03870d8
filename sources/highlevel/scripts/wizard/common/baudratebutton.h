#pragma once

#include "vel_widgets/controls/vel_button.h"

// The "Auto detect" button of a baud-rate field. It keeps two strings its
// owner chose (a field id and the channel to measure) and hands them back
// with every click.
class BaudRateButton : public Vel_widgets::Vel_button
{
    Q_OBJECT

public:
    BaudRateButton(QWidget* parent, const QString& first, const QString& second, const QString& text);

    QString first() const { return first_; }
    QString second() const { return second_; }

signals:
    void clicked(QString first, QString second);

private slots:
    void reemitClicked();

private:
    QString first_;
    QString second_;
};
