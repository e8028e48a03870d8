#pragma once

#include <QProgressBar>

namespace Vel_widgets {

// A themed percentage bar ("40%"); keeps the colours of its construction.
class Vel_progressbar : public QProgressBar
{
    Q_OBJECT

public:
    explicit Vel_progressbar(QWidget* parent);
};

} // namespace Vel_widgets
