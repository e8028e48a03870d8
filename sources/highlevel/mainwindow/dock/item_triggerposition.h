#pragma once

// The trigger-position row of a trigger section: a "Position" label button
// on the left and a slider of the positions 1 to 9 on the right (position p
// puts p tenths of the capture before the trigger).

#include <QPushButton>
#include <QWidget>

class QHBoxLayout;

namespace Vel_widgets {
class Vel_slider;
}

// The label part of the row: an icon and a text, sized to its text.
class item_triggerposition_button : public QPushButton
{
    Q_OBJECT

public:
    item_triggerposition_button(const QString& text, QWidget* parent);

    // Rebuilds the icon in the current theme colours.
    void themeChanged();
    // Fixes the width to the text's: icon, text and margins.
    void fitToText();

    static constexpr int button_height = 35;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

class item_triggerposition : public QWidget
{
    Q_OBJECT

public:
    static constexpr int min_position = 1;
    static constexpr int max_position = 9;

    explicit item_triggerposition(QWidget* parent);

    // Sets the label's text, then repaints the row.
    void setText(const QString& text);
    QString text() const;
    // Values outside 1 to 9 are ignored; a change emits valueChanged.
    void setValue(int value);
    int value() const;
    // Rebuilds the label's icon and restyles the slider.
    void themeChanged();
    void updateColors() { themeChanged(); }
    Vel_widgets::Vel_slider* slider() const { return slider_; }
    item_triggerposition_button* button() const { return button_; }

signals:
    void valueChanged(int value);

protected:
    // Wheel turns anywhere on the row move the slider once it has the focus.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitSlider();

    QHBoxLayout* layout_;
    item_triggerposition_button* button_;
    Vel_widgets::Vel_slider* slider_;
};
