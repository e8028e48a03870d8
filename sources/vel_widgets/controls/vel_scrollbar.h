#pragma once

#include <QScrollBar>

namespace Vel_widgets {

// The kit's thin themed vertical scroll bar.
class Vel_scrollbar : public QScrollBar
{
    Q_OBJECT

public:
    explicit Vel_scrollbar(QWidget* parent);

    void updateColors();
};

} // namespace Vel_widgets
