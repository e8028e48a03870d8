/*
 * The channel selector drives the dialog: a change of channel calls onCalculBaudRate(), which asks
 * the workspace's device for an estimate and writes both rates as button texts. Those texts are
 * also where the results are kept, since a click sends the text of the pressed button together
 * with the id and closes the dialog. When no estimate is available, both buttons are emptied and
 * disabled, so a click cannot send an empty rate.
 */
#include "highlevel/scripts/wizard/common/baudratedialog.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/common/workspacedialoghold.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

#include <stdexcept>

BaudRateDialog::BaudRateDialog(Workspace* workspace_, const QString& id_, int channel_, QWidget* parent)
    : QDialog(parent), workspace(workspace_), id(id_), channel(channel_), grid(new QGridLayout(this)),
      label(new QLabel(this)), reel(new Vel_widgets::Vel_button(this, QString())),
      standard(new Vel_widgets::Vel_button(this, QString()))
{
    using Vel_widgets::Vel_color;
    setFont(Vel_widgets::kitFont());
    setStyleSheet(QStringLiteral("border:none;background-color:%1;color:%2;")
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name()));
    label->setFont(Vel_widgets::kitFont());
    // The workspace stays while its channel is measured here.
    new WorkspaceDialogHold(this, workspace);

    selector = workspace->get_ui()->new_channels_combobox(-1, this, Workspace_UI::all);
    // qOverload picks the variant of the signal that carries a trs::ich, the type the slot takes.
    connect(selector, qOverload<trs::ich>(&ComboBoxChannels::currentChannelChanged), this,
            &BaudRateDialog::onCalculBaudRate);
    connect(reel, &QPushButton::clicked, this, &BaudRateDialog::onReel);
    connect(standard, &QPushButton::clicked, this, &BaudRateDialog::onStandard);
    // The connection already exists, so a change made here can measure at once. The explicit call
    // at the end of the constructor covers a selection that does not change.
    selector->setCurrentChannel(channel);

    grid->addWidget(selector, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0, 1, 2);
    grid->addWidget(reel, 2, 0);
    grid->addWidget(standard, 2, 1);

    // The form may name no channel (-1) or one the selector does not list:
    // measure what the selector shows, never a channel outside the store.
    if (selector->currentk() >= 0)
        onCalculBaudRate(selector->current_channel());
    else
        showNoRates();
    retranslate();
}

void BaudRateDialog::onReel()
{
    // Sent before close(), while the button's text is sure to exist. close() ends a QDialog as
    // rejected, so an owner learns of the choice from this signal and not from the dialog's
    // result.
    emit baudRateSelect(id, reel->text());
    close();
}

void BaudRateDialog::onStandard()
{
    emit baudRateSelect(id, standard->text());
    close();
}

void BaudRateDialog::onCalculBaudRate(trs::ich measured)
{
    try {
        const trs::baudrate_estimator estimate =
            workspace->get_device()->get_trs_manager().get_baudrate_estimator(measured);
        reel->setText(QString::number(estimate.get_baudrate()));
        standard->setText(QString::number(estimate.get_standard_baudrate()));
        // An earlier channel without an estimate may have left the buttons disabled.
        reel->setEnabled(true);
        standard->setEnabled(true);
    } catch (const std::out_of_range&) {
        // Only std::out_of_range is taken to mean that there is no estimate for the channel; other
        // exceptions pass through.
        showNoRates();
    }
}

void BaudRateDialog::showNoRates()
{
    // Removes the rates of the channel measured before, which would otherwise seem to belong to
    // the new one.
    reel->setText(QString());
    standard->setText(QString());
    reel->setEnabled(false);
    standard->setEnabled(false);
}

void BaudRateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void BaudRateDialog::retranslate()
{
    // The two buttons are left out because their texts are measured numbers, which a change of
    // language must not overwrite.
    label->setText(tr("Select measured value or nearest standard value?"));
}
