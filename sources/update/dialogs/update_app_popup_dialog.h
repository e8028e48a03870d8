#pragma once

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The small question after a silent check found a newer build: accepted for
// "More details...", rejected for "Ignore" or closing. Its check box switches
// the start-up check on or off at once.
class UpdateAppPopupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateAppPopupDialog(QWidget* parent);

    QLabel& label() { return text; }
    Vel_widgets::Vel_button& detailsButton() { return details; }
    Vel_widgets::Vel_button& ignoreButton() { return ignore; }
    Vel_widgets::Vel_checkbox& startupCheck() { return atStartup; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QVBoxLayout mainLayout;
    QLabel text;
    QHBoxLayout buttonRow;
    Vel_widgets::Vel_button details;
    Vel_widgets::Vel_button ignore;
    Vel_widgets::Vel_checkbox atStartup;
};
