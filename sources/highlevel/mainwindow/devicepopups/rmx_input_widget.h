#pragma once

// The RM3x inputs popup: for channels 1 to 6, whether the input serves its
// industrial port, and for the three bus ports (channels 4 to 6) the line
// termination. It keeps no copy: opening and Apply each read the
// workspace's record, and Apply changes only the nine settings it shows.

#include "highlevel/mainwindow/devicepopups/port_inputs_popup.h"

class RmxInputWidget : public PortInputsPopup
{
    Q_OBJECT

public:
    explicit RmxInputWidget(QWidget* parent);

    // Rows 4 to 6 (index 3 to 5) choose a termination.
    static constexpr int first_terminated_row = 3;

public slots:
    void actualise() override;
    void onApply() override;
};
