/*
 * Builds the input rows that family popups fill and store. The constructor lays out the grid,
 * creating termination boxes for just three consecutive rows, then calls retranslate() for the
 * texts. The boxes follow the switches through toggled_changed(), which runs when a switch is
 * released and which a subclass calls itself after setting the switches from a record.
 */
#include "highlevel/mainwindow/devicepopups/port_inputs_popup.h"

#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

// Added to first_terminated_row, this gives the end of the range: a start of 3 covers rows 3, 4
// and 5.
constexpr int port_inputs_terminated_rows = 3;

} // namespace

PortInputsPopup::PortInputsPopup(hw::device_t family, const layout& rows_layout, QWidget* parent)
    : DeviceFormPopup(family, parent), layout_(rows_layout)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(titleLabel(), 0, 0, 1, 3);
    const auto first_terminated = static_cast<std::size_t>(layout_.first_terminated_row);
    for (std::size_t i = 0; i < rows; ++i) {
        const int r = static_cast<int>(i) + 1;
        channels_[i] = new QLabel(this);
        switches_[i] = new Vel_widgets::Vel_toggleswitch(this);
        ports_[i] = new QLabel(this);
        channels_[i]->setFont(popupFont(14));
        ports_[i]->setFont(popupFont(14));
        grid->addWidget(channels_[i], r, 0, Qt::AlignRight);
        grid->addWidget(switches_[i], r, 1, Qt::AlignCenter);
        grid->addWidget(ports_[i], r, 2, Qt::AlignLeft);
        // Rows outside the range keep the null pointer from the array's initialiser, so every loop
        // over terminations_ must test for null.
        if (i >= first_terminated && i < first_terminated + port_inputs_terminated_rows) {
            terminations_[i] = new Vel_widgets::Vel_combobox(this);
            // Placeholders that retranslate() fills by index; the position is the meaning, 0 for
            // high impedance and 1 for 120 Ohms.
            terminations_[i]->addItems({QString(), QString()});
            grid->addWidget(terminations_[i], r, 3, Qt::AlignLeft);
            connect(switches_[i], &QAbstractButton::released, this, &PortInputsPopup::toggled_changed);
        }
    }
    grid->addLayout(buttonRow(), rows + 1, 0, 1, 3, Qt::AlignRight);
    retranslate();
}

void PortInputsPopup::retranslate()
{
    titleLabel()->setText(tr("Configure inputs"));
    const QString prefix = QString::fromLatin1(layout_.log_prefix);
    for (std::size_t i = 0; i < rows; ++i) {
        channels_[i]->setText(tr("CH %1").arg(i + 1));
        // The names are marked in the subclass's context, so tr(), which looks in this class's
        // own, would not find them.
        ports_[i]->setText(QCoreApplication::translate(layout_.context, layout_.port_names[i]));
        switches_[i]->setLogName(prefix + QStringLiteral("/CH%1").arg(i + 1));
        if (terminations_[i] != nullptr) {
            terminations_[i]->setItemText(0, tr("High impedance"));
            terminations_[i]->setItemText(1, tr("120 Ohms"));
            fitComboToItems(terminations_[i]);
        }
    }
    setButtonTexts(prefix);
}

void PortInputsPopup::themeChanged()
{
    DeviceFormPopup::themeChanged();
    for (Vel_widgets::Vel_combobox* box : terminations_) {
        if (box != nullptr) {
            box->updateColors();
        }
    }
}

// Takes every row from its switch rather than from the sender, so it can also be called directly:
// setChecked() emits no released signal. A disabled box keeps its selection.
void PortInputsPopup::toggled_changed()
{
    for (std::size_t i = 0; i < rows; ++i) {
        if (terminations_[i] != nullptr) {
            terminations_[i]->setEnabled(switches_[i]->isChecked());
        }
    }
}
