/*
 * Lays out the main window's status bar and passes the texts it is given to its labels and items.
 * The one state it keeps for itself is the server highlight, which themeChanged combines with the
 * palette to build the style sheet. onServeurConnection changes that flag and runs themeChanged
 * again.
 */
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"

#include "vel_widgets/theme/vel_color.h"

#include <QLayout>

using Vel_widgets::Vel_color;

MainWindowStatusBar::MainWindowStatusBar(QWidget* parent)
    : QStatusBar(parent), device(this), samplingRateLabel(this), captureTimeLabel(this), triggerLabel(this),
      cursor(this)
{
    themeChanged();
    QFont labelFont(QStringLiteral("Segoe UI"));
    labelFont.setPixelSize(14);
    for (QLabel* label : {&samplingRateLabel, &captureTimeLabel, &triggerLabel}) {
        label->setFont(labelFont);
        label->setFixedHeight(40);
        // The texts name channels, scripts and settings: shown as written,
        // never as markup that could load an image.
        label->setTextFormat(Qt::PlainText);
    }
    setContentsMargins(0, 0, 0, 0);
    if (QLayout* barLayout = layout()) {
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(0);
    }
    addWidget(&device, 0);
    // Stretch 1 shares out the width that the device item, fixed in size, leaves over.
    addWidget(&samplingRateLabel, 1);
    addWidget(&captureTimeLabel, 1);
    addWidget(&triggerLabel, 1);
    addWidget(&cursor, 1);
    adjustSize();
}

void MainWindowStatusBar::themeChanged()
{
    setStyleSheet(
        QStringLiteral("background-color: %1; border: 0px solid black; color: %2;")
            .arg(Vel_color::getColor(serverHighlight ? 13 : 2).name(), Vel_color::getColor(5).name()));
    // The device item keeps a resolved colour of its own that the style sheet does not reach, so
    // it has to look it up again.
    device.refresh();
}

void MainWindowStatusBar::setDeviceStatus(QString text)
{
    device.setStatus(text);
}

void MainWindowStatusBar::setDeviceName(QString text)
{
    device.setName(text);
}

void MainWindowStatusBar::setSamplingRate(QString text)
{
    samplingRateLabel.setText(text);
}

void MainWindowStatusBar::setCaptureTime(QString text)
{
    captureTimeLabel.setText(text);
}

void MainWindowStatusBar::setTriggerInfo(QString text)
{
    triggerLabel.setText(text);
}

void MainWindowStatusBar::setTime(QString text)
{
    cursor.setTime(text);
}

void MainWindowStatusBar::setHint(WorkspacePainter::cursor_txt text)
{
    cursor.setHint(text);
}

void MainWindowStatusBar::onServeurConnection(bool en)
{
    device.setServerConnected(en);
    // Setting a style sheet restyles the children too, so it is done only on a real change.
    if (serverHighlight != en) {
        serverHighlight = en;
        themeChanged();
    }
}

void MainWindowStatusBar::resizeEvent(QResizeEvent* e)
{
    QStatusBar::resizeEvent(e);
    // The cursor item fits its hint to its own width, so that width must not depend on the text. A
    // bar 1000 pixels wide with the 200 pixel device item gives it 266.
    cursor.setFixedWidth((width() - device.width()) / 3);
}
