/*
 * Offers a bus selector with a value field, or a note with an add button in their place.
 * initialize() loads both fields from one trigger slot and picks which of the two sets is visible
 * by whether the workspace has buses. busId() and value() read the controls directly, so they
 * return the current edits without a separate store step.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetbus.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/signalarea/comboboxbus.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PageVarnetBus::PageVarnetBus(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), busLabel_(new QLabel(this)),
      bus_(new ComboBoxBus(this, nullptr)), valueLabel_(new QLabel(this)),
      value_(new Vel_widgets::Vel_lineedit(this)), note_(new QLabel(this)),
      add_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::plus_circle, QString()))
{
    for (QLabel* label : {busLabel_, valueLabel_})
        varnet::style_field_label(label);
    note_->setFont(varnet::page_font(varnet::label_pixels));
    note_->setWordWrap(true);

    auto* layout = varnet::page_column(this, title_);
    layout->addLayout(varnet::field_row(busLabel_, bus_));
    layout->addLayout(varnet::field_row(valueLabel_, value_));
    layout->addWidget(note_);
    layout->addWidget(add_, 0, Qt::AlignLeft);
    layout->addStretch();

    connect(add_, &QAbstractButton::pressed, this, &PageVarnetBus::onBusAdd);
    // The labels and the button were created without text, so this must run once all of them
    // exist.
    retranslate();
}

void PageVarnetBus::retranslate()
{
    title_->setText(tr("Trigger on bus value"));
    busLabel_->setText(tr("Bus used for trigger:"));
    valueLabel_->setText(tr("Trigger value:"));
    value_->setPlaceholderText(tr("Value"));
    note_->setText(tr("Please add a new bus before configuring trigger on a bus value."));
    add_->setText(tr("Add a new bus now"));
    // The log name is not translated, so it stays the same in every language.
    add_->setLogName(QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Bus_Trigger/Add_Bus"));
}

void PageVarnetBus::initialize(Workspace* ws, int num_trig)
{
    workspace_ = ws;
    // Done before the null check, so the bus box follows a null workspace too; the value field and
    // the visibility then stay as they were.
    bus_->updateBuses(ws);
    if (!ws) {
        return;
    }
    const TriggerSet set = ws->get_device()->get_trigger_set(num_trig);
    // Needs the list filled by updateBuses() above, or the stored bus would be looked up among the
    // previous entries.
    bus_->setCurrentBus(set.bus);
    value_->setText(set.bus_value);
    const bool none = ws->get_ui()->get_busses().isEmpty();
    // The fields are filled even when hidden here, so value() still returns the stored text while
    // no bus exists.
    for (QWidget* row : std::initializer_list<QWidget*>{busLabel_, bus_, valueLabel_, value_}) {
        row->setVisible(!none);
    }
    note_->setVisible(none);
    add_->setVisible(none);
}

int PageVarnetBus::busId() const
{
    return bus_->currentBus();
}

QString PageVarnetBus::value() const
{
    return value_->text();
}

void PageVarnetBus::themeChanged()
{
    bus_->updateColors();
    value_->updateColors();
    add_->updateColors();
}

void PageVarnetBus::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
