#pragma once

// The trigger editor's page for a bus value. Workspaces have no buses yet,
// so it shows a note and an add button that does nothing, and it is never
// valid; its bus id and value text are still kept with every Apply.

#include <QWidget>

class ComboBoxBus;
class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_lineedit;
} // namespace Vel_widgets

class PageVarnetBus : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetBus(QWidget* parent);

    bool isValid() const { return false; }
    int busId() const;
    QString value() const;
    void themeChanged();

    ComboBoxBus* busBox() const { return bus_; }
    Vel_widgets::Vel_button* addButton() const { return add_; }

public slots:
    void initialize(Workspace* ws, int num_trig = 0);
    void onBusAdd() {}

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Workspace* workspace_ = nullptr;
    QLabel* title_;
    QLabel* busLabel_;
    ComboBoxBus* bus_;
    QLabel* valueLabel_;
    Vel_widgets::Vel_lineedit* value_;
    QLabel* note_;
    Vel_widgets::Vel_button* add_;
};
