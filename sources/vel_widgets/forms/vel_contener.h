#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace Vel_widgets {

// One page of a script-described form; its content stays packed at the top.
class Vel_contener : public QWidget
{
    Q_OBJECT

public:
    Vel_contener(const QString& name, QWidget* parent);

    QString getName() const { return name; }
    // Both keep the order of the calls, just above the trailing stretch.
    void addWidget(QWidget* w);
    void addLayout(QLayout* l);

    QVBoxLayout* contentLayout() const { return itemsLayout; }

private:
    QString name;
    QVBoxLayout* itemsLayout;
};

} // namespace Vel_widgets
