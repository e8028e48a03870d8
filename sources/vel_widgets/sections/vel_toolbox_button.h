#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"

#include <QPushButton>

namespace Vel_widgets {

// The 40 px header of a collapsible section: arrow (a lock while disabled),
// title, "new" badge and an orange highlight dot while collapsed.
class Vel_toolbox_button : public QPushButton, public Vel_standardnew
{
    Q_OBJECT

public:
    // Takes the parent's width when there is a parent, else keeps its own.
    Vel_toolbox_button(QWidget* parent, const QString& text, bool isNew = false);

    void setText(const QString& text);
    // Hierarchical action name; a press logs "expanded" or "collapsed".
    void setLogName(const QString& name);
    // Refused (forced off) while the last paint showed the section expanded.
    void setHighlight(bool highlight);
    bool getHighlight() const;
    void updateColors();

    enum DisplayState : int {
        Collapsed = 0,
        Expanded = 1,
        Disabled = 2,
    };
    int displayState() const { return shownState; }

    static constexpr int header_height = 40;

signals:
    void pressedWhileDisabled();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
    int shownState = Collapsed;
    bool highlight = false;
};

} // namespace Vel_widgets
