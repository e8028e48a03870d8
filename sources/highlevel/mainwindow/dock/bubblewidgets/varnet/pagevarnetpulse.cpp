/*
 * Edits the pulse step of one trigger slot: initialize() loads the stored step into the widgets,
 * and step() builds a new one from them. Typing in either width or clicking either box ends in
 * recompute(), which judges both bounds together, sets the validity flag and the hints, and emits
 * report(). The enabled state of an edit tells recompute() whether its bound is in use, so the
 * check handlers set that state before calling it. Polarity index 0 is high and 1 is low
 * throughout.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"

#include "features/varnet/vnt_core.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PageVarnetPulse::PageVarnetPulse(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), channelLabel_(new QLabel(this)),
      channels_(new ComboBoxChannels(this, nullptr, 0, Workspace_UI::all)), polarityLabel_(new QLabel(this)),
      polarity_(new Vel_widgets::Vel_combobox(this)), minBox_(new Vel_widgets::Vel_checkbox(this, QString())),
      minEdit_(new VelTimeEdit(this)), minLabel_(new Vel_widgets::Vel_infobox(this, QString())),
      maxBox_(new Vel_widgets::Vel_checkbox(this, QString())), maxEdit_(new VelTimeEdit(this)),
      maxLabel_(new Vel_widgets::Vel_infobox(this, QString()))
{
    for (QLabel* label : {channelLabel_, polarityLabel_})
        varnet::style_field_label(label);
    // Empty placeholders, so that items 0 and 1 exist when retranslate() sets their texts at the
    // end of the constructor.
    polarity_->addItem(QString());
    polarity_->addItem(QString());

    auto* layout = varnet::page_column(this, title_);
    layout->addLayout(varnet::field_row(channelLabel_, channels_));
    layout->addLayout(varnet::field_row(polarityLabel_, polarity_));
    layout->addLayout(varnet::field_row(minBox_, minEdit_));
    layout->addWidget(minLabel_);
    layout->addLayout(varnet::field_row(maxBox_, maxEdit_));
    layout->addWidget(maxLabel_);
    layout->addStretch();

    // textEdited and clicked come from the user's actions, not from setText() or setChecked(), so
    // initialize() has to call the handlers itself after filling the widgets.
    connect(minEdit_, &QLineEdit::textEdited, this, &PageVarnetPulse::onPulseWidthMinEdited);
    connect(maxEdit_, &QLineEdit::textEdited, this, &PageVarnetPulse::onPulseWidthMaxEdited);
    connect(minBox_, &QAbstractButton::clicked, this, &PageVarnetPulse::onMinChecked);
    connect(maxBox_, &QAbstractButton::clicked, this, &PageVarnetPulse::onMaxChecked);
    retranslate();
}

void PageVarnetPulse::retranslate()
{
    title_->setText(tr("Pulse trigger"));
    channelLabel_->setText(tr("Trigger channel"));
    polarityLabel_->setText(tr("Pulse polarity"));
    polarity_->setItemText(0, tr("High (0-1-0)"));
    polarity_->setItemText(1, tr("Low (1-0-1)"));
    minBox_->setText(tr("Minimum pulse width"));
    minBox_->setLogName(
        QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Pulse_Trigger/Minimum_Pulse_width"));
    maxBox_->setText(tr("Maximum pulse width"));
    maxBox_->setLogName(
        QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Pulse_Trigger/Maximum_Pulse_width"));
    // As wide as the labels sized by style_field_label(), so the width fields line up with the
    // channel and polarity fields.
    minBox_->setFixedWidth(varnet::label_width);
    maxBox_->setFixedWidth(varnet::label_width);
    // The hints under the bounds hold translated text, so a fresh check builds them again. The
    // handlers ignore their text argument, so an empty string will do.
    if (minEdit_->isEnabled()) {
        onPulseWidthMinEdited(QString());
    }
    if (maxEdit_->isEnabled()) {
        onPulseWidthMaxEdited(QString());
    }
}

void PageVarnetPulse::initialize(Workspace* ws, int num_trig)
{
    workspace_ = ws;
    slot_ = num_trig;
    varnet::fill_channel_box(*channels_, ws);
    if (!ws) {
        return;
    }
    const vnt::step_t stored = ws->get_device()->get_trigger_set(num_trig).step;
    trs::ich channel = 0;
    int polarity = 0;
    // A step without a pulse condition loads as channel 0, high. If several channels hold one, the
    // highest wins because the loop runs on: low_pulse at 5 gives channel 5 and polarity 1.
    for (trs::ich c = 0; c < varnet::step_channels; ++c) {
        if (stored.conditions[c] == vnt::cond::high_pulse) {
            channel = c;
            polarity = 0;
        } else if (stored.conditions[c] == vnt::cond::low_pulse) {
            channel = c;
            polarity = 1;
        }
    }
    // Needs the selector filled above, since it looks the channel up among the listed entries.
    varnet::select_trigger_channel(*channels_, ws, channel);
    polarity_->setCurrentIndex(polarity);

    minBox_->setChecked(!stored.no_min);
    maxBox_->setChecked(!stored.no_max);
    // These calls settle which edits are enabled, but their checks still read the previous times.
    onMinChecked(!stored.no_min);
    onMaxChecked(!stored.no_max);
    minEdit_->setTime(stored.t_min, time_format_t::seconds);
    maxEdit_->setTime(stored.t_max, time_format_t::seconds);
    // Checks again now that the stored times are in place. With both bounds off nothing is left to
    // judge, and the handlers above have already made the page valid.
    if (minEdit_->isEnabled()) {
        onPulseWidthMinEdited(QString());
    }
    if (maxEdit_->isEnabled()) {
        onPulseWidthMaxEdited(QString());
    }
}

void PageVarnetPulse::onPulseWidthMinEdited(const QString&)
{
    recompute(minEdit_);
}

void PageVarnetPulse::onPulseWidthMaxEdited(const QString&)
{
    recompute(maxEdit_);
}

void PageVarnetPulse::recompute(VelTimeEdit* own)
{
    double t_min = 0;
    double t_max = 0;
    // A bound out of use keeps the width 0 and takes no part in the tests below; the same two
    // flags tell fit_times() which widths count.
    const bool has_min = minEdit_->isEnabled();
    const bool has_max = maxEdit_->isEnabled();
    if (has_min) {
        t_min = minEdit_->value(time_format_t::seconds);
    }
    if (has_max) {
        t_max = maxEdit_->value(time_format_t::seconds);
    }
    // Compares the widths as entered, before any fitting. Equal widths clash too: a minimum of 5
    // ms with a maximum of 5 ms is refused, while a bound used alone cannot clash.
    const bool reversed = has_min && has_max && t_min >= t_max;
    // Null when no workspace is set or it has been destroyed; the limit tests and the hints are
    // then skipped, and just the order of the bounds counts.
    vnt_clock* clock = workspace_ ? &workspace_->get_device()->get_trigger(slot_).clock : nullptr;
    // A width the trigger engine cannot count is refused here: at the start
    // it could only be cut to the longest one the engine counts.
    const bool min_too_long = clock && has_min && !clock->can_time(t_min);
    const bool max_too_long = clock && has_max && !clock->can_time(t_max);
    // A clash marks the field passed as own, so the error shows where the user is typing. A width
    // that is too long is marked in its own field, whichever one was edited.
    minEdit_->setError(min_too_long || (reversed && own == minEdit_));
    maxEdit_->setError(max_too_long || (reversed && own == maxEdit_));
    valid_ = !reversed && !min_too_long && !max_too_long;

    if (clock) {
        const QString longest =
            tr("This device can time at most %1.").arg(TextFormat::timeToString(clock->longest_time_s()));
        // Replaces the entered widths by the achieved ones, so it has to come after the tests
        // above.
        clock->fit_times(t_min, t_max, has_min, has_max);
        minLabel_->setVisible(has_min);
        maxLabel_->setVisible(has_max);
        minLabel_->setText(min_too_long ? longest
                                        : tr("Real achieved time: ") + TextFormat::timeToString(t_min));
        maxLabel_->setText(max_too_long ? longest
                                        : tr("Real achieved time: ") + TextFormat::timeToString(t_max));
    }
    emit report();
}

void PageVarnetPulse::onMinChecked(bool checked)
{
    minEdit_->setEnabled(checked);
    if (checked) {
        onPulseWidthMinEdited(QString());
    } else {
        // With the minimum out of use the maximum is judged alone, and a clash mark on either
        // field goes away.
        onPulseWidthMaxEdited(QString());
    }
    emit report();
}

void PageVarnetPulse::onMaxChecked(bool checked)
{
    maxEdit_->setEnabled(checked);
    if (checked) {
        onPulseWidthMaxEdited(QString());
    } else {
        onPulseWidthMinEdited(QString());
    }
    emit report();
}

std::uint8_t PageVarnetPulse::channel() const
{
    return varnet::selected_trigger_channel(*channels_, workspace_);
}

vnt::step_t PageVarnetPulse::step()
{
    vnt::step_t step;
    // Reads the boxes where recompute() reads the enabled state; initialize() and the check
    // handlers bring the two into line.
    step.no_min = !minBox_->isChecked();
    step.no_max = !maxBox_->isChecked();
    double t_min = minEdit_->value(time_format_t::seconds);
    double t_max = maxEdit_->value(time_format_t::seconds);
    if (workspace_) {
        // The same fitting as in recompute(), so the step carries the widths shown in the hints,
        // not the typed ones. Without a workspace the typed widths go in unchanged.
        workspace_->get_device()->get_trigger(slot_).clock.fit_times(t_min, t_max, !step.no_min,
                                                                     !step.no_max);
    }
    step.t_min = t_min;
    step.t_max = t_max;
    const std::uint8_t c = channel();
    // Keeps the index within the step's channels. No selection arrives as 255, and then no pulse
    // condition is written.
    if (c < varnet::step_channels) {
        step.conditions[c] = polarity_->currentIndex() == 1 ? vnt::cond::low_pulse : vnt::cond::high_pulse;
    }
    return step;
}

void PageVarnetPulse::themeChanged()
{
    channels_->updateColors();
    polarity_->updateColors();
    minBox_->updateColors();
    maxBox_->updateColors();
    minEdit_->updateColors();
    maxEdit_->updateColors();
}

void PageVarnetPulse::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed; the base class still gets it
    // afterwards.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
