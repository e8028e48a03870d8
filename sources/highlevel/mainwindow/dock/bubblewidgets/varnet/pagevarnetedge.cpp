/*
 * Turns a channel and a polarity into a single trigger step. initialize() lists the workspace's
 * channels and selects the choice stored in the given trigger slot; channel() and step() later
 * read the boxes as they stand. workspace_ is kept because channel() needs it to translate the
 * selected entry into a trigger channel.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"

#include "features/varnet/vnt_mode.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PageVarnetEdge::PageVarnetEdge(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), channelLabel_(new QLabel(this)),
      channels_(new ComboBoxChannels(this, nullptr, 0, Workspace_UI::all)), polarityLabel_(new QLabel(this)),
      polarity_(new Vel_widgets::Vel_combobox(this))
{
    for (QLabel* label : {channelLabel_, polarityLabel_})
        varnet::style_field_label(label);
    // Empty entries whose texts retranslate() sets by index. Their order matters: initialize() and
    // step() take 0 as rising and 1 as falling.
    polarity_->addItem(QString());
    polarity_->addItem(QString());

    auto* layout = varnet::page_column(this, title_);
    layout->addLayout(varnet::field_row(channelLabel_, channels_));
    layout->addLayout(varnet::field_row(polarityLabel_, polarity_));
    layout->addStretch();
    retranslate();
}

void PageVarnetEdge::retranslate()
{
    title_->setText(tr("Trigger on edge"));
    channelLabel_->setText(tr("Trigger channel"));
    polarityLabel_->setText(tr("Edge polarity"));
    polarity_->setItemText(0, tr("Rising"));
    polarity_->setItemText(1, tr("Falling"));
}

void PageVarnetEdge::initialize(Workspace* ws, int num_trig)
{
    workspace_ = ws;
    varnet::fill_channel_box(*channels_, ws);
    if (!ws) {
        return;
    }
    const TriggerSet set = ws->get_device()->get_trigger_set(num_trig);
    // The box must be filled first, as the stored channel is selected among its entries.
    varnet::select_trigger_channel(*channels_, ws, set.channel);
    // Any mode other than edge_falling, also one stored by a different kind of trigger, shows as
    // rising.
    polarity_->setCurrentIndex(set.mode == static_cast<quint8>(vnt::mode_t::edge_falling) ? 1 : 0);
}

std::uint8_t PageVarnetEdge::channel() const
{
    return varnet::selected_trigger_channel(*channels_, workspace_);
}

vnt::step_t PageVarnetEdge::step() const
{
    vnt::step_t step;
    step.t_max = 1.0;
    step.t_min = 0;
    // These two flags switch the time bounds off, so the step matches on the edge alone.
    step.no_min = true;
    step.no_max = true;
    const std::uint8_t c = channel();
    // Without a selection c is 255. A channel at or above step_channels sets no condition, and the
    // step keeps the conditions it was created with.
    if (c < varnet::step_channels) {
        step.conditions[c] = polarity_->currentIndex() == 1 ? vnt::cond::falling : vnt::cond::rising;
    }
    return step;
}

void PageVarnetEdge::themeChanged()
{
    channels_->updateColors();
    polarity_->updateColors();
}

void PageVarnetEdge::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
