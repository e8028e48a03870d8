#pragma once

#include <QDateTimeEdit>
#include <QIcon>

namespace Vel_widgets {

// A date-time entry styled like the kit's combo box, with themed arrows.
class Vel_datetimeedit : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit Vel_datetimeedit(QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QIcon upIcon;
    QIcon downIcon;
};

} // namespace Vel_widgets
