#include "highlevel/mainwindow/dock/device_info_dialog.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceInfoDialog::DeviceInfoDialog(Workspace* ws, QWidget* parent)
    : QDialog(parent)
{
    using Vel_widgets::Vel_color;
    setWindowTitle(tr("About device"));
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (ws) {
        Workspace_device* device = ws->get_device();
        text->setText(device->get_model_name() + QLatin1Char('\n') + device->get_device_info_text());
    }
    layout->addWidget(text);
    auto* close = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, tr("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}
