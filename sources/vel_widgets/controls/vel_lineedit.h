#pragma once

#include <QLineEdit>

namespace Vel_widgets {

// The kit's themed one-line entry.
class Vel_lineedit : public QLineEdit
{
    Q_OBJECT

public:
    Vel_lineedit(QWidget* parent, const QString& text = QString());

    void updateColors();
};

} // namespace Vel_widgets
