/*
 * Fills a dialog once, in its constructor, from the device of the given workspace: first the
 * layouts, picture and connections, then the texts, after which the dialog takes its final size.
 * The copy button puts the text of the information label on the clipboard, so what is copied is
 * what is shown. Without a workspace the picture and the information stay empty and the buttons
 * still work.
 */
#include "highlevel/mainwindow/dock/device_info_dialog.h"

#include "features/devices/devices_monitor.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/theme/vel_color.h"

#include <QClipboard>
#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QPixmap>

DeviceInfoDialog::DeviceInfoDialog(Workspace* ws, QWidget* parent)
    : QDialog(parent), copyButton(nullptr, Vel_widgets::Vel_icon_id::clipboard, tr("Copy to clipboard")),
      closeButton(nullptr, Vel_widgets::Vel_icon_id::close, tr("Close"))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog follows the theme's background and text colours.
    setStyleSheet(
        QStringLiteral("background-color: %1;border: none;color: %2;")
            .arg(Vel_widgets::Vel_color::getColor(0).name(), Vel_widgets::Vel_color::getColor(1).name()));
    workspace = ws;
    monitor = devices_monitor::instance();
    createUI();
    updateTexts();
}

void DeviceInfoDialog::createUI()
{
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(18);
    title.setFont(titleFont);
    QFont textFont(QStringLiteral("Segoe UI"));
    textFont.setPixelSize(14);
    information.setFont(textFont);

    // The labels and buttons are members that were made without a parent. The layouts make the
    // dialog their parent, and as members they are destroyed before the QDialog base, which
    // therefore finds none of them left to delete.
    mainLayout = new QVBoxLayout(this);
    middleRow = new QHBoxLayout;
    buttonRow = new QHBoxLayout;
    mainLayout->addWidget(&title, 0, Qt::AlignCenter);
    mainLayout->addLayout(middleRow, 1);
    mainLayout->addLayout(buttonRow, 0);

    middleRow->addWidget(&picture, 0);
    middleRow->addWidget(&information, 1, Qt::AlignCenter);
    information.setOpenExternalLinks(true);
    // Lines the device reports (serial number, firmware versions), as written.
    information.setTextFormat(Qt::PlainText);

    buttonRow->addStretch();
    buttonRow->addWidget(&copyButton);
    buttonRow->addWidget(&closeButton);

    if (workspace) {
        const std::string serial = workspace->get_device()->get_serial_number();
        qDebug() << "device info of" << QString::fromStdString(serial);
        // A picture that cannot be loaded gives a null pixmap, and the label is left empty. A
        // loaded one is brought to a height of 100 pixels with its proportions kept.
        const QPixmap image(QString::fromStdString(monitor->get_device_picture(serial, true)));
        if (!image.isNull())
            picture.setPixmap(image.scaledToHeight(100, Qt::SmoothTransformation));
    }

    connect(&closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(&copyButton, &QPushButton::clicked, this, &DeviceInfoDialog::onCopyToClipboard);
}

void DeviceInfoDialog::updateTexts()
{
    title.setText(tr("About device"));
    copyButton.setText(tr("Copy to clipboard"));
    closeButton.setText(tr("Close"));
    information.setText(workspace ? workspace->get_device()->get_device_info_text() : QString());
    // Comes last, as the size depends on the texts and the picture.
    adjustSize();
}

void DeviceInfoDialog::onCopyToClipboard()
{
    QGuiApplication::clipboard()->setText(information.text(), QClipboard::Clipboard);
}
