#pragma once

// The trigger-position item of a trigger section: a label over a slider of
// the positions 1 to 9 (position p puts p tenths of the capture before the
// trigger).

#include <QWidget>

class QLabel;

namespace Vel_widgets {
class Vel_slider;
}

class item_triggerposition : public QWidget
{
    Q_OBJECT

public:
    static constexpr int min_position = 1;
    static constexpr int max_position = 9;

    explicit item_triggerposition(QWidget* parent);

    void setText(const QString& text);
    QString text() const;
    // Values outside 1 to 9 are ignored; a change emits valueChanged.
    void setValue(int value);
    int value() const;
    void updateColors();
    Vel_widgets::Vel_slider* slider() const { return slider_; }

signals:
    void valueChanged(int value);

private:
    QLabel* label_;
    QLabel* valueLabel_;
    Vel_widgets::Vel_slider* slider_;
};
