#pragma once

#include <QWidget>

class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace Vel_widgets {

class Vel_vtab_button;

// A collapsible form section without animation: a header above an indented
// content area shown at its natural height or hidden. Each change reports
// the section's name.
class Vel_vtab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded)

public:
    Vel_vtab(QWidget* parent, const QString& name, const QString& title);

    void addWidget(QWidget* widget);
    void addLayout(QLayout* layout);
    QString getName() const { return name; }
    bool isExpanded() const;
    // Toggles the header when b differs from its state.
    void setExpanded(bool b);

    Vel_vtab_button* header() const { return headerButton; }
    QWidget* contentArea() const { return content; }

signals:
    void collapsedOrExpanded(QString id);

public slots:
    void onButtonToggled(bool b);
    void onCollapseOrExpand(bool b);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Shown at the layout's height while expanded, hidden at 0 otherwise.
    void fitContent(bool expanded);

    QVBoxLayout* mainLayout;
    Vel_vtab_button* headerButton;
    QHBoxLayout* contentRow;
    QWidget* content;
    QVBoxLayout* contentLayout;
    QString name;
};

} // namespace Vel_widgets
