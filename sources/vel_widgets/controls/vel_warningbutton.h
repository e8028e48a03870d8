#pragma once

#include "vel_widgets/controls/vel_press_log.h"

#include <QPushButton>

namespace Vel_widgets {

// The dock's orange warning line: warning icon and a short text. Every show
// or hide announces sizeAdjusted(), so the dock can re-lay itself out.
class Vel_warningbutton : public QPushButton
{
    Q_OBJECT

public:
    // Takes the parent's width when there is a parent, else keeps its own.
    Vel_warningbutton(QWidget* parent, const QString& text);

    // Also sets the minimum width: text width + 45.
    void setText(const QString& text);
    // Hierarchical action name; every press logs it with "clicked".
    void setLogName(const QString& name);
    void updateColors();
    // Emits sizeAdjusted() on every call, also when nothing changed.
    void setVisible(bool visible) override;
    // Text width + 45 by 40: a roomy layout shows the whole text, a narrow
    // one may still give less (down to the minimum width).
    QSize sizeHint() const override;

signals:
    void sizeAdjusted();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The log line, first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
};

} // namespace Vel_widgets
