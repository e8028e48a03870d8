#pragma once

#include "vel_widgets/controls/vel_press_log.h"

#include <QPushButton>

namespace Vel_widgets {

// One entry of a list bubble. It reacts on the press, not on the release.
class Vel_bubblelist_item : public QPushButton
{
    Q_OBJECT

public:
    Vel_bubblelist_item(int index, const QString& text, QWidget* parent);

    int getIndex() const { return index; }
    void setLogName(const QString& name);

public slots:
    void onPressed();

signals:
    void pressed_index(int index);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitSize();
    // The log line, first of every press.
    void pressFirst();

    // Before the item's own handling of pressed().
    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    int index;
    QString logName;
};

} // namespace Vel_widgets
