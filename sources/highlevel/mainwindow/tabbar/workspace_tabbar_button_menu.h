#pragma once

#include "vel_widgets/controls/vel_press_log.h"

#include <QPushButton>

// The dock toggle at the left end of the tab bar: a panel whose left column
// is filled, drawn in the theme's colours.
class WorkspaceTabBar_button_menu : public QPushButton
{
    Q_OBJECT

public:
    explicit WorkspaceTabBar_button_menu(QWidget* parent);

    // A press logs the name followed by "clicked"; empty logs nothing.
    void setLogName(const QString& name);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The log line, first of every press.
    void pressFirst();

    Vel_widgets::Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
};
