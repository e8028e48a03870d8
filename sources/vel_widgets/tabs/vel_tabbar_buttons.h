#pragma once

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_press_log.h"

#include <QPushButton>
#include <QToolButton>

namespace Vel_widgets {

// The "+" after the last workspace tab.
class Vel_tabbar_buttonplus : public QPushButton
{
    Q_OBJECT

public:
    explicit Vel_tabbar_buttonplus(QWidget* parent);

    // A press logs the name with "clicked"; empty logs nothing.
    void setLogName(const QString& name);
    void updateColors();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The log line, first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
};

// The settings button at the right edge of the tab bar. A press logs the
// name Vel_button::setLogName gave it, with "clicked".
class Vel_tabbar_buttonsettting : public Vel_button
{
    Q_OBJECT

public:
    explicit Vel_tabbar_buttonsettting(QWidget* parent);

    void updateColors();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Keeps its 26 x 26 px: the text fitting of the push button does not apply.
    void resizeEvent(QResizeEvent* e) override;
};

// The small cross of one tab. A press, of the mouse or of Space while it has
// the focus, asks for that tab to be closed; a mouse press shows no pressed
// state and emits neither pressed() nor clicked().
class Vel_tabbarbuttonclosetab : public QToolButton
{
    Q_OBJECT

public:
    Vel_tabbarbuttonclosetab(QWidget* page, QWidget* parent);

    void setLogName(const QString& name);
    void updateColors();
    QWidget* tabPage() const { return page; }

signals:
    void pressed(QWidget& page);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The log line, first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QWidget* page; // not owned
    QString logName;
};

} // namespace Vel_widgets
