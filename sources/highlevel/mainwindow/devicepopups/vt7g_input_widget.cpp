/*
 * Shows and edits the pull resistors of one probe at a time. The nine rows are shared by all
 * probes: showProbe() loads a probe's bank into them and storeProbe() saves them back into that
 * bank. Neither writes to the device; they work on the banks that probe() returns.
 */
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/tabs/vel_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Vt7GInputWidget::Vt7GInputWidget(QWidget* parent) : Vt7gProbePopup(parent)
{
    auto* rowsWidget = new QWidget(this);
    auto* grid = new QGridLayout(rowsWidget);
    for (int r = 0; r < rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        names_[i] = new QLabel(rowsWidget);
        downLabels_[i] = new QLabel(rowsWidget);
        switches_[i] = new Vel_widgets::Vel_toggleswitch(rowsWidget);
        upLabels_[i] = new QLabel(rowsWidget);
        for (QLabel* label : {names_[i], downLabels_[i], upLabels_[i]}) {
            label->setFont(popupFont(14));
        }
        grid->addWidget(names_[i], r, 0, Qt::AlignLeft);
        grid->addWidget(downLabels_[i], r, 1, Qt::AlignRight);
        grid->addWidget(switches_[i], r, 2, Qt::AlignCenter);
        grid->addWidget(upLabels_[i], r, 3, Qt::AlignLeft);
    }
    // Rows 0 to 8 hold the channels, so the buttons take grid row 9 across all four columns.
    grid->addLayout(buttonRow(), rows, 0, 1, 4, Qt::AlignRight);

    auto* row = new QHBoxLayout;
    row->addWidget(probeStrip());
    row->addWidget(rowsWidget, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel());
    layout->addLayout(row, 1);
    // Comes last because it sets texts on labels that the loop above creates.
    retranslate();
}

void Vt7GInputWidget::retranslate()
{
    titleLabel()->setText(tr("Configure inputs"));
    for (std::size_t i = 0; i < rows; ++i) {
        downLabels_[i]->setText(tr("Pull Down"));
        upLabels_[i]->setText(tr("Pull Up"));
    }
    renameProbes();
    setButtonTexts(QStringLiteral("Mainwindow/Dock/Device_VT7G/Config_Inputs"));
}

void Vt7GInputWidget::storeProbe(int p)
{
    vt7g::bank_t& bank = probe(p);
    for (std::size_t r = 0; r < rows; ++r) {
        // Both flags are written for each channel: mode_b is cleared, and mode_a becomes 1 for
        // pull-up or 0 for pull-down. A mode_a flag other than 0 or 1 therefore becomes 0 if its
        // switch is left off.
        bank.mode_b[r] = 0;
        bank.mode_a[r] = switches_[r]->isChecked() ? 1 : 0;
    }
}

void Vt7GInputWidget::showProbe(int p)
{
    const vt7g::bank_t& bank = probe(p);
    // The channel names come from the workspace, so one must be present when a probe is shown.
    Workspace_UI* ui = workspace()->get_ui();
    for (std::size_t r = 0; r < rows; ++r) {
        // Channels are numbered through the probes, nine to each: row 2 of probe 1 is 9 * 1 + 2 =
        // 11.
        names_[r]->setText(ui->get_default_ch_name(static_cast<trs::ich>(9 * p + static_cast<int>(r))));
        // Any flag but 1 is a pull-down.
        switches_[r]->setChecked(bank.mode_a[r] == 1);
    }
}
