#pragma once

#include <QIcon>
#include <QSpinBox>

namespace Vel_widgets {

// Integer spin box with a rounded border and recoloured triangle arrows.
class Vel_spinbox : public QSpinBox
{
    Q_OBJECT

public:
    explicit Vel_spinbox(QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QIcon upIcon;
    QIcon downIcon;
};

} // namespace Vel_widgets
