#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm3/rm3_config.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const char* const rmx_port_names[] = {
    QT_TRANSLATE_NOOP("RmxInputWidget", "LIN bus"),   QT_TRANSLATE_NOOP("RmxInputWidget", "RS232 Rx2"),
    QT_TRANSLATE_NOOP("RmxInputWidget", "RS232 Rx1"), QT_TRANSLATE_NOOP("RmxInputWidget", "RS485 2"),
    QT_TRANSLATE_NOOP("RmxInputWidget", "RS485 1"),   QT_TRANSLATE_NOOP("RmxInputWidget", "CAN bus")};

// The record keeps the terminations of channels 6, 5 and 4 in this order.
std::size_t rmxTerminationIndex(std::size_t row)
{
    return RmxInputWidget::rows - 1 - row;
}

} // namespace

RmxInputWidget::RmxInputWidget(QWidget* parent) : DeviceFormPopup(hw::device_t::rm3x, parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(titleLabel(), 0, 0, 1, 3);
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
        if (i >= first_terminated_row) {
            terminations_[i] = new Vel_widgets::Vel_combobox(this);
            terminations_[i]->addItems({QString(), QString()});
            grid->addWidget(terminations_[i], r, 3, Qt::AlignLeft);
            connect(switches_[i], &QAbstractButton::released, this, &RmxInputWidget::toggled_changed);
        }
    }
    grid->addLayout(buttonRow(), rows + 1, 0, 1, 3, Qt::AlignRight);
    retranslate();
}

void RmxInputWidget::retranslate()
{
    titleLabel()->setText(tr("Configure inputs"));
    for (std::size_t i = 0; i < rows; ++i) {
        channels_[i]->setText(tr("CH %1").arg(i + 1));
        ports_[i]->setText(tr(rmx_port_names[i]));
        switches_[i]->setLogName(QStringLiteral("Mainwindow/Dock/Device_RMx/Config_Inputs/CH%1").arg(i + 1));
        if (terminations_[i] != nullptr) {
            terminations_[i]->setItemText(0, tr("High impedance"));
            terminations_[i]->setItemText(1, tr("120 Ohms"));
            fitComboToItems(terminations_[i]);
        }
    }
    setButtonTexts(QStringLiteral("Mainwindow/Dock/Device_RMx/Config_Inputs"));
}

void RmxInputWidget::themeChanged()
{
    DeviceFormPopup::themeChanged();
    for (Vel_widgets::Vel_combobox* box : terminations_) {
        if (box != nullptr) {
            box->updateColors();
        }
    }
}

void RmxInputWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    loaded_ = true;
    const rm3::config config = device->get_rm3x_config();
    for (std::size_t i = 0; i < rows; ++i) {
        switches_[i]->setChecked(config.input_termination[i]);
        if (terminations_[i] != nullptr) {
            terminations_[i]->setCurrentIndex(config.industrial_port[rmxTerminationIndex(i)] ? 1 : 0);
        }
    }
    toggled_changed();
}

void RmxInputWidget::toggled_changed()
{
    for (std::size_t i = first_terminated_row; i < rows; ++i) {
        terminations_[i]->setEnabled(switches_[i]->isChecked());
    }
}

void RmxInputWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !loaded_) {
        return;
    }
    rm3::config config = device->get_rm3x_config();
    for (std::size_t i = 0; i < rows; ++i) {
        config.input_termination[i] = switches_[i]->isChecked();
        // Written whether or not the box is enabled.
        if (terminations_[i] != nullptr) {
            config.industrial_port[rmxTerminationIndex(i)] = terminations_[i]->currentIndex() != 0;
        }
    }
    device->set_rm3x_config(config);
    markWritten();
    emit onHide();
}
