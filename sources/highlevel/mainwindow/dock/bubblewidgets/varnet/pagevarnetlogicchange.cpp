/*
 * Offers trigger channels as check boxes and turns the ticked ones into a bit mask and a trigger
 * step. initialize() rebuilds the boxes from the workspace and restores the ticks stored for the
 * slot. boxes_ and channels_ run in parallel: index i in one belongs to index i in the other, so
 * both must be filled and cleared together. mask() and step() choose channels through the same
 * test, counts(), and so name the same ones. User changes end in the report signal, which carries
 * no data.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetlogicchange.h"

#include "features/varnet/vnt_mode.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString logic_log_name = QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Logic_Trigger/");
}

// inner_ must stay declared before title_ and all_ in the class: members are set up in declaration
// order, and both take it as their parent.
PageVarnetLogicChange::PageVarnetLogicChange(QWidget* parent)
    : QWidget(parent), area_(new QScrollArea(this)), inner_(new QWidget), title_(new QLabel(inner_)),
      boxLayout_(new QVBoxLayout), all_(new Vel_widgets::Vel_checkbox(inner_, QString()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    area_->setStyleSheet(QStringLiteral("QScrollArea {border: 0px solid black; background-color: %1;}")
                             .arg(Vel_widgets::Vel_color::getColor(0).name()));
    area_->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(area_));
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setContentsMargins(0, 0, 0, 0);
    area_->setWidgetResizable(true);
    area_->setAlignment(Qt::AlignCenter);
    // Tab goes to the boxes; the list scrolls to the one that has the focus.
    area_->setFocusPolicy(Qt::NoFocus);

    inner_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    inner_->setContentsMargins(0, 0, 0, 0);
    auto* innerLayout = new QVBoxLayout(inner_);
    innerLayout->setSpacing(0);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    title_->setFont(varnet::page_font(varnet::title_pixels));
    innerLayout->addWidget(title_);
    innerLayout->addSpacing(varnet::title_spacing);
    // The boxes have a layout of their own, so initialize() can replace them without touching the
    // title above or the stretch below.
    innerLayout->addLayout(boxLayout_);
    innerLayout->addStretch();
    boxLayout_->addWidget(all_);
    // inner_ was created without a parent; area_ takes ownership of it here.
    area_->setWidget(inner_);

    // setChecked() does not emit clicked, so when onCheckAllActualise() updates all_ the change
    // does not come back here and overwrite the channel boxes.
    connect(all_, &QAbstractButton::clicked, this, &PageVarnetLogicChange::onAllChannelCheck);
    connect(all_, &QAbstractButton::clicked, this, &PageVarnetLogicChange::report);
    retranslate();
}

void PageVarnetLogicChange::retranslate()
{
    title_->setText(tr("Trigger on any logic change"));
    all_->setText(tr("All channels"));
    all_->setLogName(logic_log_name + QStringLiteral("All_channels"));
}

// With a null workspace only all_ remains, ticked, and mask() is 0 because there are no boxes to
// count.
void PageVarnetLogicChange::initialize(Workspace* ws, int num_trig)
{
    for (Vel_widgets::Vel_checkbox* box : boxes_) {
        disconnect(box, nullptr, this, nullptr);
        boxLayout_->removeWidget(box);
        delete box;
    }
    boxes_.clear();
    channels_.clear();

    if (ws) {
        const TriggerSet set = ws->get_device()->get_trigger_set(num_trig);
        // channel_value is read as a channel mask only when the slot's mode is logic_change; in
        // another mode each box starts unticked.
        const quint64 restore = set.mode == static_cast<quint8>(vnt::mode_t::logic_change)
                                    ? static_cast<quint64>(set.channel_value)
                                    : 0;
        const trs::ich base = varnet::channel_base(*ws);
        for (const trs::ich channel : varnet::listed_channels(*ws)) {
            const QString title = ws->get_ui()->get_channel_shown_title(channel);
            auto* box = new Vel_widgets::Vel_checkbox(inner_, QString());
            // A box is as wide as its text: a long label is cut to a name's
            // room, so that the page stays within the screen.
            const QFontMetrics metrics(box->font());
            box->setText(metrics.elidedText(title, Qt::ElideRight, Vel_widgets::nameRoom(metrics)));
            const trs::ich number = channel - base;
            // The bit number is relative to the base: with base 8, channel 10 is bit 2, ticked
            // when restore is 4 (binary 100). The range test comes first, so a number of
            // step_channels or more is not used as a shift and its box starts unticked.
            box->setChecked(number < varnet::step_channels && ((restore >> number) & 1u));
            box->setLogName(logic_log_name + title);
            boxes_.append(box);
            channels_.append(number);
        }
    }

    // all_ is the AND of the boxes: one unticked box clears it, and an empty list leaves it
    // ticked.
    all_->setChecked(true);
    for (Vel_widgets::Vel_checkbox* box : boxes_) {
        boxLayout_->addWidget(box);
        all_->setChecked(all_->isChecked() && box->isChecked());
        // Connected after the stored ticks are set, so loading a slot emits no report.
        connect(box, &QAbstractButton::toggled, this, &PageVarnetLogicChange::onCheckAllActualise);
        connect(box, &QAbstractButton::clicked, this, &PageVarnetLogicChange::report);
    }
    adjustSize();
}

qint64 PageVarnetLogicChange::howmanyChecked() const
{
    qint64 checked = 0;
    for (const Vel_widgets::Vel_checkbox* box : boxes_) {
        checked += box->isChecked() ? 1 : 0;
    }
    return checked;
}

// all_ counts for every box in range. While onAllChannelCheck() is still ticking boxes one by one,
// the reports sent meanwhile already see the full selection.
bool PageVarnetLogicChange::counts(int box) const
{
    return channels_.at(box) < varnet::step_channels && (boxes_.at(box)->isChecked() || all_->isChecked());
}

quint64 PageVarnetLogicChange::mask() const
{
    quint64 bits = 0;
    for (int i = 0; i < boxes_.size(); ++i) {
        if (counts(i)) {
            // Channels 0 and 3 give binary 1001, which is 9.
            bits |= quint64(1) << channels_.at(i);
        }
    }
    return bits;
}

vnt::step_t PageVarnetLogicChange::step() const
{
    vnt::step_t step;
    step.t_max = 1.0;
    step.t_min = 0;
    step.no_min = true;
    step.no_max = true;
    step.any_change = true;
    for (int i = 0; i < boxes_.size(); ++i) {
        if (counts(i)) {
            // Channels that do not count keep the condition a new vnt::step_t starts with.
            step.conditions[channels_.at(i)] = vnt::cond::any_change;
        }
    }
    return step;
}

void PageVarnetLogicChange::onAllChannelCheck()
{
    const bool checked = all_->isChecked();
    for (Vel_widgets::Vel_checkbox* box : boxes_) {
        // Each box that changes emits toggled and so runs onCheckAllActualise(), which leaves all_
        // as the user set it: when ticking, it sets true again; when unticking, the box just
        // cleared keeps it false.
        box->setChecked(checked);
    }
    emit report();
}

void PageVarnetLogicChange::onCheckAllActualise(bool checked)
{
    // With all_ ticked, unticking one box clears it at once. Otherwise the boxes are all looked
    // at, so ticking the last open one of four ticks all_ as well.
    if (all_->isChecked()) {
        all_->setChecked(checked);
    } else {
        bool every = true;
        for (const Vel_widgets::Vel_checkbox* box : boxes_) {
            every = every && box->isChecked();
        }
        all_->setChecked(every);
    }
    emit report();
}

void PageVarnetLogicChange::themeChanged()
{
    for (Vel_widgets::Vel_checkbox* box : boxes_) {
        box->updateColors();
    }
    all_->updateColors();
}

void PageVarnetLogicChange::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
