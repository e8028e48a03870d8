#pragma once

#include "vel_widgets/controls/vel_lineedit.h"

class QKeyEvent;

namespace Vel_widgets {

// A one-line editor shown over a text to change it where it stands (a label
// being renamed). Return keeps what was typed, Escape gives it up; the
// editor takes both keys before any shortcut of its window (the window's
// Stop on Escape), and its owner closes it.
class Vel_inplace_edit : public Vel_lineedit
{
    Q_OBJECT

public:
    explicit Vel_inplace_edit(QWidget* parent);

signals:
    // Escape: the owner puts back what the editor opened on.
    void cancelled();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace Vel_widgets
