#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"

#include <QRadioButton>

namespace Vel_widgets {

// The kit's radio button: a 35 px row with an empty or dotted circle, the
// label, an optional "new" badge and a user-action log line per press.
class Vel_radiobutton : public QRadioButton, public Vel_standardnew
{
    Q_OBJECT

public:
    // Takes the parent's width when there is a parent, else keeps its own.
    Vel_radiobutton(QWidget* parent, const QString& text, bool isNew = false);

    // Also sets the minimum width: text width + 45 (+ 22 with the badge).
    void setText(const QString& text);
    // Hierarchical action name; a press logs it with "checked".
    void setLogName(const QString& name);
    void updateColors();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void buildIcon();
    int reservedTextWidth() const;
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};

    QString logName;
};

} // namespace Vel_widgets
