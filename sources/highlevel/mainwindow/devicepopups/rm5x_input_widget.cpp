#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const char* const rm5x_port_names[] = {
    QT_TRANSLATE_NOOP("Rm5xInputWidget", "CAN bus"),   QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS485 1"),
    QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS485 2"),   QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS232 Rx1"),
    QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS232 Rx2"), QT_TRANSLATE_NOOP("Rm5xInputWidget", "LIN bus")};

// The termination bits sit in the high byte of the input word.
constexpr int termination_shift = 8;

} // namespace

Rm5xInputWidget::Rm5xInputWidget(QWidget* parent) : DeviceFormPopup(hw::device_t::rm5x, parent)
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
        if (i < terminated_rows) {
            terminations_[i] = new Vel_widgets::Vel_combobox(this);
            terminations_[i]->addItems({QString(), QString()});
            grid->addWidget(terminations_[i], r, 3, Qt::AlignLeft);
            connect(switches_[i], &QAbstractButton::released, this, &Rm5xInputWidget::toggled_changed);
        }
    }
    grid->addLayout(buttonRow(), rows + 1, 0, 1, 3, Qt::AlignRight);
    retranslate();
}

void Rm5xInputWidget::retranslate()
{
    titleLabel()->setText(tr("Configure inputs"));
    for (std::size_t i = 0; i < rows; ++i) {
        channels_[i]->setText(tr("CH %1").arg(i + 1));
        ports_[i]->setText(tr(rm5x_port_names[i]));
        switches_[i]->setLogName(QStringLiteral("Mainwindow/Dock/Device_RM5x/Config_Inputs/CH%1").arg(i + 1));
    }
    for (Vel_widgets::Vel_combobox* box : terminations_) {
        box->setItemText(0, tr("High impedance"));
        box->setItemText(1, tr("120 Ohms"));
        fitComboToItems(box);
    }
    setButtonTexts(QStringLiteral("Mainwindow/Dock/Device_RM5x/Config_Inputs"));
}

void Rm5xInputWidget::themeChanged()
{
    DeviceFormPopup::themeChanged();
    for (Vel_widgets::Vel_combobox* box : terminations_) {
        box->updateColors();
    }
}

void Rm5xInputWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    const std::uint16_t inputs = device->get_rm5x_config().inputs;
    for (std::size_t i = 0; i < rows; ++i) {
        switches_[i]->setChecked(((inputs >> port_bit[i]) & 1u) != 0);
    }
    for (std::size_t i = 0; i < terminated_rows; ++i) {
        terminations_[i]->setCurrentIndex((inputs >> (termination_shift + termination_bit[i])) & 1u);
    }
    toggled_changed();
}

void Rm5xInputWidget::toggled_changed()
{
    for (std::size_t i = 0; i < terminated_rows; ++i) {
        terminations_[i]->setEnabled(switches_[i]->isChecked());
    }
}

void Rm5xInputWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    rm5::config_t config = device->get_rm5x_config();
    std::uint16_t inputs = config.inputs;
    const auto put = [&inputs](int bit, bool on) {
        const auto mask = static_cast<std::uint16_t>(1u << bit);
        inputs = static_cast<std::uint16_t>(on ? (inputs | mask) : (inputs & ~mask));
    };
    for (std::size_t i = 0; i < rows; ++i) {
        put(port_bit[i], switches_[i]->isChecked());
    }
    // Written whether or not the box is enabled.
    for (std::size_t i = 0; i < terminated_rows; ++i) {
        put(termination_shift + termination_bit[i], terminations_[i]->currentIndex() != 0);
    }
    config.inputs = inputs;
    device->set_rm5x_config(config);
    markWritten();
    emit onHide();
}
