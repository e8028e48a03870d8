/*
 * Shows an information page about an external trigger that needs an accessory: a text, a diagram
 * for the current device type and a button that opens a web page. The page collects no trigger
 * settings; initialize() only passes the device type on to the diagram.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetkelvrix.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/schemakelvrix.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/device_identification.h"
#include "vel_widgets/controls/vel_button.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

PageVarnetKelvrix::PageVarnetKelvrix(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), text_(new QLabel(this)), schema_(new SchemaKelvrix(this)),
      button_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::shopping_cart, QString()))
{
    text_->setFont(varnet::page_font(varnet::label_pixels));
    auto* layout = varnet::page_column(this, title_);
    layout->addWidget(text_);
    layout->addWidget(schema_);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Reacts to pressed, so the page opens when the button goes down and not on its release.
    connect(button_, &QAbstractButton::pressed, this, &PageVarnetKelvrix::onGetKelvrix);
    retranslate();
}

void PageVarnetKelvrix::retranslate()
{
    title_->setText(tr("External trigger via Kelvrix"));
    // The sentences are translated one by one and joined with line breaks, as word wrap is not
    // turned on for this label here.
    text_->setText(tr("External trigger is only available with Kelvrix device.") + QLatin1Char('\n') +
                   tr("In this mode, a rising edge on TRIG-IN will cause Halvin to trigger.") +
                   QLatin1Char('\n') + tr("TRIG-OUT is always active in all trigger modes."));
    button_->setText(tr("Get Kelvrix !"));
    button_->setLogName(
        QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Ext_(Kelvrix)/Button_get_Kelvrix"));
}

void PageVarnetKelvrix::initialize(Workspace* ws)
{
    workspace_ = ws;
    if (ws) {
        // With a null workspace the diagram keeps the device type it was last given.
        schema_->setDevice(ws->get_device()->get_type());
    }
}

void PageVarnetKelvrix::onGetKelvrix()
{
    // The desktop opens the address with its handler for web links, usually the browser, so
    // nothing is loaded inside this page.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(hw::get_trigger_accessory_url())));
}

void PageVarnetKelvrix::themeChanged()
{
    button_->updateColors();
}

void PageVarnetKelvrix::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
