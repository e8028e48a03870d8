/*
 * Declares the bar and a common base for its buttons, which handles logging, hover state and
 * painting, while a subclass supplies the icon, its place and its log name. The bar creates its
 * three children and hands out plain pointers, so that other code can connect to them; they live
 * as long as the bar, their Qt parent.
 */
#pragma once

// The side panel's header bar: settings button, search field, close button.

#include <QIcon>
#include <QPushButton>
#include <QWidget>

namespace Vel_widgets {
class Vel_searchbox;
}

// A small flat button drawing one icon of the icon library, in the accent
// colour while selected.
class HeaderViewWidget_iconbutton : public QPushButton
{
    Q_OBJECT

public:
    void updateColors();
    bool selectedMode() const;

protected:
    // Protected, so that buttons are created through a subclass. An empty log_name turns off the
    // logging of presses.
    HeaderViewWidget_iconbutton(QWidget* parent, int icon_id, const QString& log_name, QRect icon_rect);
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Asked at each paint; a subclass overrides it when the place follows from the button's size.
    virtual QRect iconRect() const { return icon_rect; }
    void setClickLogName(const QString& name) { log_name = name; }

private:
    // Held as a plain int and cast to the library's enum on use, which keeps the icon library out
    // of this header.
    int icon_id;
    QString log_name;
    QRect icon_rect;
    // Rendered for the theme in force at the last updateColors().
    QIcon icon;
};

class HeaderViewWidget_settingbutton : public HeaderViewWidget_iconbutton
{
    Q_OBJECT

public:
    explicit HeaderViewWidget_settingbutton(QWidget* parent);

protected:
    QRect iconRect() const override;
};

class HeaderViewWidget_closebutton : public HeaderViewWidget_iconbutton
{
    Q_OBJECT

public:
    explicit HeaderViewWidget_closebutton(QWidget* parent);
};

class HeaderViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderViewWidget(QWidget* parent);

    void updateColors();
    HeaderViewWidget_settingbutton* settingButton() const { return setting_button; }
    HeaderViewWidget_closebutton* closeButton() const { return close_button; }
    Vel_widgets::Vel_searchbox* searchBox() const { return search_box; }

private:
    HeaderViewWidget_settingbutton* setting_button;
    Vel_widgets::Vel_searchbox* search_box;
    HeaderViewWidget_closebutton* close_button;
};
