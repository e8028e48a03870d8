#pragma once

// The RM5x inputs popup: for channels 1 to 6, whether the input serves its
// industrial port, and for the three bus ports (channels 1 to 3) the line
// termination. It keeps no copy: opening and Apply each read the
// workspace's record, and Apply changes only the port and termination bits
// the popup shows.

#include "highlevel/mainwindow/devicepopups/port_inputs_popup.h"

#include <array>

class Rm5xInputWidget : public PortInputsPopup
{
    Q_OBJECT

public:
    explicit Rm5xInputWidget(QWidget* parent);

    static constexpr int terminated_rows = 3;
    // Bits of the record's input word: the port byte is its low byte, the
    // termination byte its high byte.
    static constexpr std::array<int, rows> port_bit = {0, 1, 2, 4, 3, 5};
    static constexpr std::array<int, terminated_rows> termination_bit = {1, 2, 3};

public slots:
    void actualise() override;
    void onApply() override;
};
