#pragma once

// The dock's checkable start/stop button. It paints itself: a play or stop
// icon and a text chosen from its checked state and three flags (demo
// workspace, generation, server mode). What a click means is the page's
// business; the button only logs the press.

#include "vel_widgets/controls/vel_press_log.h"

#include <QIcon>
#include <QPushButton>

class ButtonStartStop : public QPushButton
{
    Q_OBJECT

public:
    explicit ButtonStartStop(QWidget* parent);

    // Each stores its flag and schedules a repaint, which applies the text.
    void setDemo(bool demo);
    void setGenerate(bool generate);
    void setServerMode(bool serverMode);
    bool isDemo() const { return demo_; }
    bool isGenerate() const { return generate_; }
    bool isServerMode() const { return serverMode_; }

    // The text the button shows in its current state.
    QString currentText() const;
    // Rebuilds the icon in the current theme colours.
    void themeChanged();

    static constexpr int button_height = 40;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The log line of the text shown, first of every press.
    void pressFirst();

    Vel_widgets::Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    bool demo_ = false;
    bool generate_ = false;
    bool serverMode_ = false;
    // Play while unchecked, stop while checked, in the four icon modes.
    QIcon icon_;
};
