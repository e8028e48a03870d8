#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCheckBox>

namespace Vel_widgets {

// What the check box and the two-state button share: a 35-pixel row with one
// picture per state, text sized to fit, badge and a log line per press.
class Vel_statebox : public QCheckBox, public Vel_standardnew
{
    Q_OBJECT

public:
    // Also sets the minimum width: text width + 45.
    void setText(const QString& text);
    void updateColors();
    void setToolTipWhenElided(bool enabled);
    // Hierarchical action name; a press logs it with "checked"/"unchecked".
    void setLogName(const QString& name);

protected:
    Vel_statebox(QWidget* parent, Vel_icon_id uncheckedIcon, Vel_icon_id checkedIcon, const QString& text,
                 bool isNew);

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildIcon();
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};

    Vel_icon_id uncheckedIconId;
    Vel_icon_id checkedIconId;
    bool toolTipWhenElided = true;
    QString logName;
};

} // namespace Vel_widgets
