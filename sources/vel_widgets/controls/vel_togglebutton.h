#pragma once

#include "vel_widgets/controls/vel_button.h"

namespace Vel_widgets {

// A kit button with an on and an off state, each with its own text, hover
// text and background colour. It starts on.
class Vel_togglebutton : public Vel_button
{
    Q_OBJECT

public:
    // All four texts are the text.
    Vel_togglebutton(QWidget* parent, const QString& text, bool isNew = false);
    // The four texts start empty.
    Vel_togglebutton(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew = false);

    void setOnTexts(const QString& text, const QString& hoverText);
    void setOffTexts(const QString& text, const QString& hoverText);
    bool getState() const { return state; }
    // Nothing when already in that state; else swaps text and colour.
    void setState(bool on);
    QColor stateColor() const { return stateColour; }

    static const QColor on_colour;
    static const QColor off_colour;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The text of the current state, hover or plain.
    void showStateText(bool hovered);

    bool state = true;
    QColor stateColour = on_colour;
    QString onText;
    QString onHoverText;
    QString offText;
    QString offHoverText;
};

} // namespace Vel_widgets
