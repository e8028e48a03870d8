// The trigger editor's protocol triggers: a list item and a page per trigger
// script of the slot, and the Apply of such a page.

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/trigger/trigger.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QStackedWidget>

#include <algorithm>

// Expects the list and the stack to hold only the fixed entries, and a bound workspace. If the
// slot does not offer the protocol mode it adds nothing, and protocolIndex_ keeps its value.
void VarnetWidget::addProtocolPages()
{
    const std::vector<vnt::mode_t> allowed = varnet::allowed_modes(*workspace_, slot_);
    if (std::find(allowed.begin(), allowed.end(), vnt::mode_t::protocol) == allowed.end())
        return;
    Script_manager& manager = workspace_->get_device()->get_script_manager();
    const std::shared_ptr<script::trigger> selected = manager.get_selected_trigger(slot_);
    for (int i = 0; i < static_cast<int>(manager.get_triggers(slot_).size()); ++i) {
        const std::shared_ptr<script::trigger> t = manager.get_trigger(i, slot_);
        // The lookup may return null, in which case the item gets an empty name instead of being
        // skipped; skipping it would shift the pages after it.
        const std::shared_ptr<script::decoder> decoder = manager.get_decoder_by_id(t->get_decoder_id());
        const QString name = decoder ? decoder->get_script_instance_name() : QString();
        // Script 2 becomes list item 11, the same index addWidget() gives its page below.
        const int index = varnet::first_protocol_page + i;

        auto item = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(modes_, index, name);
        item->setLogName(QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Protocol_Trigger/") + name);
        items_.push_back(item);
        modes_->addItem(item);

        // The page keeps the trigger's id rather than the trigger, so protocolPageOf() has to look
        // the script up again.
        auto page = std::make_shared<PageVarnetProtocols>(this, index, t->get_id());
        connect(page.get(), &PageVarnetProtocols::maintainThisBubbleShown, this,
                &VarnetWidget::maintainThisBubbleShown);
        connect(page.get(), &PageVarnetProtocols::validityChanged, this,
                qOverload<>(&VarnetWidget::onReport));
        // Stored and connected before initialize(), so a validityChanged emitted while the page
        // loads finds it in protocols_.
        protocols_.push_back(page);
        page->initialize(workspace_, slot_);
        stack_->addWidget(page.get());
        // Compared by id. With no selected trigger, protocolIndex_ stays 0 and points at the first
        // page.
        if (selected && selected->get_id() == t->get_id())
            protocolIndex_ = i;
    }
    modes_->optimizeSize();
}

int VarnetWidget::protocolPageOf(quint64 decoder_id) const
{
    const Script_manager& manager = workspace_->get_device()->get_script_manager();
    for (std::size_t i = 0; i < protocols_.size(); ++i) {
        const std::shared_ptr<script::trigger> t =
            manager.get_trigger_by_id(protocols_[i]->scriptId(), slot_);
        // A page whose script is gone from the slot gives null and is passed over.
        if (t && t->get_decoder_id() == decoder_id)
            return static_cast<int>(i);
    }
    return -1;
}

void VarnetWidget::onDecoderAdded(quint64 decoder_id)
{
    if (!workspace_)
        return;
    // Does not go through initialize(), which would reload the fixed pages and lose their
    // unapplied entries.
    clearModeList();
    addFixedItems();
    addProtocolPages();
    const int page = protocolPageOf(decoder_id);
    if (page >= 0) {
        modes_->setCurrentItem(varnet::first_protocol_page + page);
        // Needed even after selecting the item, since an unchanged stack index sends no signal and
        // OK would keep its earlier state.
        onReport();
    } else {
        // A decoder without a trigger script: the editor shows what it shows
        // when opened.
        setMode(workspace_->get_device()->get_trigger(slot_).mode.load());
    }
    modes_->optimizeSize();
    adjustSize();
}

bool VarnetWidget::applyProtocol(int list_index)
{
    // List index 10 gives page 1; a fixed item such as index 6 gives -3 and is refused by the test
    // below.
    const int index = list_index - varnet::first_protocol_page;
    if (index < 0 || index >= static_cast<int>(protocols_.size()))
        return false;
    // Remembered before the page applies, because waitForProtocolSteps() uses it later in the same
    // onApply() to wait on this page.
    protocolIndex_ = index;
    // The page shows its own box when the script refuses the entries; the
    // editor then stops here and stays open.
    return protocols_[static_cast<std::size_t>(index)]->onApply();
}

// Called only after applyProtocol() has succeeded, and before the mode is stored. The range test
// makes it do nothing when there is no such page.
void VarnetWidget::waitForProtocolSteps()
{
    if (protocolIndex_ >= 0 && protocolIndex_ < static_cast<int>(protocols_.size()))
        protocols_[static_cast<std::size_t>(protocolIndex_)]->waitForTriggerBuilt();
}
