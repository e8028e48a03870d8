/*
 * Lets the user pick a trigger mode from a list, edit it on the matching page and apply it to one
 * trigger slot of the bound workspace's device. actualise() opens the editor: it rebuilds the
 * list, fills the pages from the workspace and selects the item of the stored mode. Selecting an
 * item switches the stack, and the stack's change runs onReport(), which decides whether OK is
 * enabled. onApply() gathers the pages' choices, settles the final mode and writes steps,
 * configuration and settings before the mode itself. List index and stack index are the same
 * number throughout, and workspaceChanged() has to bind a workspace before there is anything to
 * list.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"

#include "features/varnet/vnt_core.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetbus.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetextrmx.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetkelvrix.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetlogicchange.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnotrig.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Prefix of the log names, with its closing slash: the Cancel button becomes
// "Mainwindow/Dock/Trigger/Edit_Trigger/Cancel".
const QString editor_log_name = QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/");

// The bubble's own colours; the kit's controls style themselves.
QString editor_style_sheet()
{
    // The colours are written into the string as names when this runs, so a theme change needs a
    // new call; themeChanged() makes it.
    return QStringLiteral("background-color: %1;border: none;color: %2;")
        .arg(Vel_widgets::Vel_color::getColor(0).name(), Vel_widgets::Vel_color::getColor(1).name());
}

// The text is only marked for translation here and goes through tr() when the list is built. The
// log name stays untranslated, so logs read the same in every language.
struct mode_item
{
    const char* text;
    const char* log_name;
};

// The fixed list items, by stack index.
const mode_item mode_items[varnet::fixed_pages] = {
    {QT_TRANSLATE_NOOP("VarnetWidget", "No Trigger"), "No_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Edge Trigger"), "Edge_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Logic change"), "Logic_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Pulse Trigger"), "Pulse_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Sequence Trigger"), "Sequence_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Bus Trigger"), "Bus_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Protocol trigger"), "Protocol_Trigger"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "Ext (Kelvrix)"), "Kelvrix"},
    {QT_TRANSLATE_NOOP("VarnetWidget", "External Trigger"), "Ext"},
};

// The first channel of the step's conditions 0 to 63 holding one of two codes.
int first_channel_with(const vnt::step_t& step, std::uint8_t a, std::uint8_t b)
{
    // The lowest channel wins: with code b on channel 2 and code a on channel 5, the result is 2.
    for (std::size_t c = 0; c < varnet::step_channels; ++c) {
        if (step.conditions[c] == a || step.conditions[c] == b) {
            return static_cast<int>(c);
        }
    }
    // Channel 0 is a valid result, so "none found" has to be negative; onApply() tests for c >= 0.
    return -1;
}

} // namespace

// The pages take stack_ as their parent, so stack_ must stay declared before them in the class:
// members are initialised in declaration order, not in the order written here.
VarnetWidget::VarnetWidget(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), modes_(new Vel_widgets::Vel_tab(this)),
      column_(new QVBoxLayout), stack_(new QStackedWidget(this)), noTrigger_(new PageVarnetNoTrig(stack_)),
      edge_(new PageVarnetEdge(stack_)), logic_(new PageVarnetLogicChange(stack_)),
      pulse_(new PageVarnetPulse(stack_)), multi_(new PageVarnetMultiStep(stack_)),
      bus_(new PageVarnetBus(stack_)), noProtocols_(new PageVarnetNoProtocols(stack_)),
      accessory_(new PageVarnetKelvrix(stack_)), external_(new PageVarnetExtRMx(stack_)),
      buttons_(new QHBoxLayout),
      cancel_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString())),
      ok_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString()))
{
    setMinimumSize(800, 450);
    resize(800, 450);
    setAcceptDrops(true);
    setAttribute(Qt::WA_MouseTracking);
    setStyleSheet(editor_style_sheet());

    // This order gives the pages their stack indexes, 0 for noTrigger_ up to 8 for external_. It
    // must match mode_items, because a list index is passed to the stack unchanged.
    for (QWidget* page : std::initializer_list<QWidget*>{noTrigger_, edge_, logic_, pulse_, multi_, bus_,
                                                         noProtocols_, accessory_, external_}) {
        stack_->addWidget(page);
    }
    layout_->addWidget(modes_);
    layout_->addSpacing(12);
    layout_->addLayout(column_, 1);
    column_->addWidget(stack_, 1);
    column_->addLayout(buttons_);
    buttons_->addStretch();
    buttons_->addWidget(ok_);
    buttons_->addWidget(cancel_);
    cancel_->setDefault(true);
    cancel_->setText(tr("Cancel"));
    ok_->setText(tr("Ok"));
    cancel_->setLogName(editor_log_name + QStringLiteral("Cancel"));
    ok_->setLogName(editor_log_name + QStringLiteral("OK"));

    // The item's index is used directly as the page's index. The stack's currentChanged, connected
    // below, then re-checks OK for the new page.
    connect(modes_, &Vel_widgets::Vel_tab::itemSelected, stack_, &QStackedWidget::setCurrentIndex);
    // pressed fires when the button goes down, so Apply and Cancel act without waiting for the
    // release.
    connect(ok_, &QAbstractButton::pressed, this, &VarnetWidget::onApply);
    connect(cancel_, &QAbstractButton::pressed, this, &VarnetWidget::onHideNeed);
    connect(multi_, &PageVarnetMultiStep::report, this, qOverload<>(&VarnetWidget::onReport));
    connect(pulse_, &PageVarnetPulse::report, this, qOverload<>(&VarnetWidget::onReport));
    connect(logic_, &PageVarnetLogicChange::report, this, qOverload<>(&VarnetWidget::onReport));
    connect(stack_, &QStackedWidget::currentChanged, this, qOverload<int>(&VarnetWidget::onReport));
    connect(noProtocols_, &PageVarnetNoProtocols::maintainThisBubbleShown, this,
            &VarnetWidget::maintainThisBubbleShown);
    connect(noProtocols_, &PageVarnetNoProtocols::decoderAdded, this, &VarnetWidget::onDecoderAdded);
    retranslate();
}

// protocols_ is destroyed after this body but before QWidget deletes the remaining children. The
// protocol pages are therefore released by their shared pointers and have left the stack by the
// time the stack itself is deleted.
VarnetWidget::~VarnetWidget()
{
    // The pages go with the stack; none may call back into a half-gone editor.
    disconnect(multi_, nullptr, this, nullptr);
    disconnect(pulse_, nullptr, this, nullptr);
    disconnect(logic_, nullptr, this, nullptr);
    disconnect(stack_, nullptr, this, nullptr);
}

// Covers the two buttons only; the list items get their translated text when addFixedItems()
// builds them.
void VarnetWidget::retranslate()
{
    cancel_->setText(tr("Cancel"));
    ok_->setText(tr("OK"));
}

void VarnetWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void VarnetWidget::actualise(int num_trig)
{
    // Any value other than 1 falls back to slot 0.
    slot_ = num_trig == 1 ? 1 : 0;
    initialize();
}

void VarnetWidget::workspaceChanged(Workspace*, Workspace* to)
{
    // The protocol pages stand for the scripts of the workspace left, which
    // may be closing: they let go of it, and their pending judgements stop.
    // Opening the editor builds them anew for the workspace bound then.
    const bool rebound = to != workspace_;
    if (rebound) {
        for (const std::shared_ptr<PageVarnetProtocols>& page : protocols_)
            page->initialize(nullptr, slot_);
    }
    workspace_ = to;
    // Open while another workspace is bound (one opened or closed meanwhile):
    // its pages hold the values of the workspace left, which OK would write
    // into this one. It closes as Cancel does, as a click outside would.
    if (rebound && isVisible())
        emit onHide();
}

void VarnetWidget::onHideNeed()
{
    emit onHide();
}

// Must run before the list is built again: the protocol pages leave the stack as they are deleted,
// which brings it back to the nine fixed pages, so the next protocol page lands on index 9 again.
void VarnetWidget::clearModeList()
{
    // Falls back to the first protocol page until addProtocolPages() finds the slot's selected
    // trigger.
    protocolIndex_ = 0;
    modes_->clear();
    items_.clear();
    protocols_.clear();
}

void VarnetWidget::addFixedItems()
{
    // All the fixed items are added, including those the device does not offer, and the latter are
    // hidden afterwards. Leaving them out would shift the later items and break the match with the
    // stack indexes.
    for (int i = 0; i < varnet::fixed_pages; ++i) {
        auto item = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(modes_, i, tr(mode_items[i].text));
        items_.push_back(item);
        modes_->addItem(item);
    }
    // Indexed without a check below, so the result must hold at least fixed_pages entries.
    // workspace_ must not be null here; both callers test it first.
    const std::vector<bool> shown = varnet::visible_items(*workspace_, slot_);
    for (int i = 0; i < varnet::fixed_pages; ++i) {
        items_[static_cast<std::size_t>(i)]->setVisible(shown[static_cast<std::size_t>(i)]);
        items_[static_cast<std::size_t>(i)]->setLogName(editor_log_name +
                                                        QString::fromLatin1(mode_items[i].log_name));
    }
}

void VarnetWidget::initialize()
{
    clearModeList();
    // Without a workspace the list stays empty, and onApply() returns at once.
    if (!workspace_) {
        adjustSize();
        return;
    }
    Workspace_device* device = workspace_->get_device();
    const auto current = device->get_trigger(slot_).mode.load();

    addFixedItems();
    edge_->initialize(workspace_, slot_);
    logic_->initialize(workspace_, slot_);
    pulse_->initialize(workspace_, slot_);
    multi_->initialize(workspace_, slot_);
    bus_->initialize(workspace_, slot_);
    noProtocols_->initialize(workspace_);
    accessory_->initialize(workspace_);
    external_->initialize(workspace_, slot_);
    // Has to come before setMode(): it sets protocolIndex_ and adds the items that a stored
    // protocol mode is matched against.
    addProtocolPages();

    setMode(current);
    modes_->optimizeSize();
    adjustSize();
}

void VarnetWidget::setMode(vnt::mode_t mode)
{
    // Several protocol pages share one mode, so the mode alone does not identify the item;
    // protocolIndex_ says which of them is meant.
    const int item = varnet::item_for_mode(mode, protocolIndex_, modes_->count());
    if (item >= 0 && item < modes_->count()) {
        modes_->setCurrentItem(item);
    } else if (mode == vnt::mode_t::protocol) {
        // The selection stays where it was; Apply never reaches for a
        // protocol page that is not there.
        qWarning() << "PROBLEME vnt::mode_t::DECODER DOESN'T EXIST !!!!!!";
    }
    // Called explicitly because the stack emits no currentChanged when the index stays the same,
    // although the page's contents may have been reloaded.
    onReport();
}

void VarnetWidget::onReport(int)
{
    onReport();
}

// Works out from the selected item whether OK may be pressed. The pages call it through their
// report or validityChanged signals, so it must stay cheap and free of side effects beyond the
// button.
void VarnetWidget::onReport()
{
    const int c = modes_->getCurrentItem();
    bool enabled = true;
    if (c < 0 || c >= stack_->count()) {
        // No selection: nothing to apply.
        enabled = false;
    } else if (c >= varnet::first_protocol_page) {
        // Entries that make no trigger are refused on the page, which says why.
        const auto index = static_cast<std::size_t>(c - varnet::first_protocol_page);
        // List index 10 is protocol page 1. The size test comes first, so an index without a page
        // disables OK instead of reading past the vector.
        enabled = index < protocols_.size() && protocols_[index]->isValid();
    } else if (c < varnet::fixed_pages) {
        switch (varnet::page_mode(c)) {
        case vnt::mode_t::sequence:
            // Both tests are needed: an empty sequence is refused separately from one with invalid
            // steps.
            enabled = multi_->steps_are_valid() && !multi_->steps_is_empty();
            break;
        case vnt::mode_t::pulse_high:
            enabled = pulse_->isValid();
            break;
        case vnt::mode_t::logic_change:
            enabled = logic_->howmanyChecked() > 0;
            break;
        case vnt::mode_t::bus:
            enabled = bus_->isValid();
            break;
        default:
            // The remaining fixed pages can be applied as they stand, except the page shown when
            // there are no decoders, which has no trigger to offer.
            enabled = c != varnet::page_no_protocols;
            break;
        }
    }
    ok_->setEnabled(enabled);
}

// exec() blocks until the box is closed, so the two signals bracket exactly the time it is open.
// The false one must follow on every path, or listeners would go on holding the bubble.
void VarnetWidget::warnInvalidPulse()
{
    emit maintainThisBubbleShown(true);
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Warning, tr("Zelvaro"),
                                    tr("Trigger parameters are incorrect."));
    auto* close = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Close"));
    box.addButton(close, QMessageBox::AcceptRole);
    box.exec();
    emit maintainThisBubbleShown(false);
}

// Turns the pages into the slot's stored trigger. Each early return comes before the first store,
// and the editor then stays open because onHide() is emitted only at the end.
void VarnetWidget::onApply()
{
    if (!workspace_) {
        return;
    }
    const int current = modes_->getCurrentItem();
    // Only a listed page can be applied; a protocol trigger needs its page.
    if (current < 0 || current >= stack_->count()) {
        return;
    }
    Workspace_device* device = workspace_->get_device();
    vnt_core& trigger = device->get_trigger(slot_);

    // Starts from the stored settings, so fields not assigned below keep their values.
    TriggerSet s = device->get_trigger_set(slot_);
    vnt::mode_t mode = varnet::page_mode(current);
    // The choices are collected from these pages whichever one is selected, so entries made on the
    // others are stored as well.
    s.channel = edge_->channel();
    s.channel_value = static_cast<qint64>(logic_->mask());
    s.step = pulse_->step();
    s.steps = multi_->steps();
    s.bus = bus_->busId();
    s.bus_value = bus_->value();
    // The list has a single external item for both edges; the page itself knows which one was
    // chosen.
    if (mode == vnt::mode_t::external_rising || mode == vnt::mode_t::external_falling) {
        mode = external_->getMode();
    }

    // Everything is checked before anything is written: a refused Apply
    // leaves the steps, the settings and the configuration as they were.
    std::vector<vnt::step_t> steps;
    switch (mode) {
    case vnt::mode_t::edge_falling:
    case vnt::mode_t::edge_rising: {
        const vnt::step_t step = edge_->step();
        steps.push_back(step);
        // The first channel with an edge decides the mode: rising on channel 2 and falling on
        // channel 5 gives edge_rising. With no edge at all the mode is edge_rising too.
        const int c = first_channel_with(step, vnt::cond::rising, vnt::cond::falling);
        mode = c >= 0 && step.conditions[static_cast<std::size_t>(c)] == vnt::cond::falling
                   ? vnt::mode_t::edge_falling
                   : vnt::mode_t::edge_rising;
        break;
    }
    case vnt::mode_t::logic_change:
        steps.push_back(logic_->step());
        break;
    case vnt::mode_t::pulse_high:
    case vnt::mode_t::pulse_low: {
        // OK is normally disabled for an invalid pulse, but the page is checked again here before
        // its step is used.
        if (!pulse_->isValid()) {
            warnInvalidPulse();
            return;
        }
        steps.push_back(s.step);
        const int c = first_channel_with(s.step, vnt::cond::high_pulse, vnt::cond::low_pulse);
        if (c >= 0) {
            mode = s.step.conditions[static_cast<std::size_t>(c)] == vnt::cond::low_pulse
                       ? vnt::mode_t::pulse_low
                       : vnt::mode_t::pulse_high;
            // For a pulse this carries the channel number, replacing the logic mask assigned
            // above; the VT7G update below receives it.
            s.channel_value = c;
        }
        break;
    }
    case vnt::mode_t::sequence:
        steps = s.steps;
        break;
    case vnt::mode_t::protocol:
        // The script builds the steps on its own thread.
        if (!applyProtocol(current)) {
            return;
        }
        break;
    case vnt::mode_t::bus:
        // A bus id of -1 means that no bus is chosen, so the slot is stored as having no trigger.
        if (s.bus == -1) {
            mode = vnt::mode_t::none;
        }
        break;
    case vnt::mode_t::external_rising:
    case vnt::mode_t::external_falling:
        switch (device->get_type()) {
        case hw::device_t::vt7g: {
            // The configuration is read, changed in two fields and written back whole, which keeps
            // its other settings. The same pattern serves the other families.
            vt7g::config config = device->get_vt7g_config();
            config.global_trigger.aux = external_->getImpedance();
            config.global_trigger.param = static_cast<std::uint16_t>(external_->getThresholdmV());
            device->set_vt7g_config(config);
            break;
        }
        case hw::device_t::rm3x: {
            rm3::config config = device->get_rm3x_config();
            // The frame's flag bit 5 selects the 50-ohm trigger input.
            config.control_bit5 = external_->getImpedance();
            device->set_rm3x_config(config);
            break;
        }
        case hw::device_t::rm5x: {
            rm5::config_t config = device->get_rm5x_config();
            config.trig_in_50_ohm = external_->getImpedance() ? 1 : 0;
            device->set_rm5x_config(config);
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Set only now because the switch may have changed the mode, for instance from bus to none.
    s.mode = static_cast<quint8>(mode);

    // For a protocol trigger the local list is empty and would replace the steps the script is
    // building. For bus, external and no trigger the empty list is intended.
    if (mode != vnt::mode_t::protocol) {
        trigger.steps.assign(steps);
    }
    // Runs for every mode, not just the external ones, so the fast trigger configuration follows
    // each change of mode. The configuration is read again to include the impedance and threshold
    // the switch may just have written.
    if (device->get_type() == hw::device_t::vt7g) {
        vt7g::config config = device->get_vt7g_config();
        varnet::update_vt7g_fast_trigger(config, slot_, mode, s.channel,
                                         static_cast<quint64>(s.channel_value));
        device->set_vt7g_config(config);
    }
    device->set_trigger_set(s, slot_);
    if (mode == vnt::mode_t::protocol) {
        // A start must not find the protocol mode over half-built steps.
        waitForProtocolSteps();
    }
    // Read by the capture start on another thread: stored last.
    trigger.mode.store(mode);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    // Emitted once the settings and the mode are stored, and before the bubble is told to hide.
    emit onApplied();
    workspace_->set_modified(true);
    emit onHide();
}

void VarnetWidget::themeChanged()
{
    // Built again because the old sheet holds the previous theme's colour names.
    setStyleSheet(editor_style_sheet());
    modes_->updateColors();
    ok_->updateColors();
    cancel_->updateColors();
    noTrigger_->themeChanged();
    edge_->themeChanged();
    logic_->themeChanged();
    pulse_->themeChanged();
    multi_->themeChanged();
    bus_->themeChanged();
    noProtocols_->themeChanged();
    accessory_->themeChanged();
    for (const auto& page : protocols_)
        page->themeChanged();
}
