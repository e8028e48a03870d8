#pragma once

#include <QObject>

class QWidget;

namespace Vel_widgets {

// Process-wide notifier: a widget dropped its "new" badge.
class Vel_single_new : public QObject
{
    Q_OBJECT

public:
    static Vel_single_new* instance();

signals:
    void newMarkChanged(QWidget* widget);

private:
    Vel_single_new() = default;
};

} // namespace Vel_widgets
