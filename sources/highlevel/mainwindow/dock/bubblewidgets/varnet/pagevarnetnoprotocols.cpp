/*
 * Tells the user that a protocol trigger needs a decoder and runs the wizard that adds one. The
 * new decoder is found by comparing the workspace's decoder ids before and after the wizard, and
 * is then announced with decoderAdded.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"

#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// A snapshot of plain ids, so it holds no decoder alive while the wizard runs.
std::vector<quint64> decoder_ids(Workspace& ws)
{
    std::vector<quint64> ids;
    for (const auto& decoder : ws.get_device()->get_script_manager().get_decoders())
        ids.push_back(decoder->get_id());
    return ids;
}

} // namespace

PageVarnetNoProtocols::PageVarnetNoProtocols(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), text_(new QLabel(this)),
      button_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::plus_circle, QString()))
{
    text_->setFont(varnet::page_font(varnet::label_pixels));
    text_->setWordWrap(true);
    auto* layout = varnet::page_column(this, title_);
    layout->addWidget(text_);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, &PageVarnetNoProtocols::onAddProtocoleClicked);
    retranslate();
}

void PageVarnetNoProtocols::retranslate()
{
    title_->setText(tr("Trigger on protocol"));
    text_->setText(tr("Please add a protocol to this workspace to be able to trigger on that protocol"));
    button_->setText(tr("Add a protocol decoder now"));
    button_->setLogName(QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Protocol_Trigger/Add_Protocol"));
}

void PageVarnetNoProtocols::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PageVarnetNoProtocols::themeChanged()
{
    button_->updateColors();
}

void PageVarnetNoProtocols::onAddProtocoleClicked()
{
    if (!workspace_)
        return;
    // Guards against the workspace being destroyed while the wizard runs; the pointer then reads
    // as null.
    const QPointer<Workspace> ws(workspace_);
    const std::vector<quint64> before = decoder_ids(*ws);
    // The two signals form a pair round the wizard: true before it opens, false once it has
    // returned, also when nothing was added.
    emit maintainThisBubbleShown(true);
    DecoderWizard::runAdd(ws, this);
    emit maintainThisBubbleShown(false);
    // The decoder the wizard added is the one that was not there before.
    if (ws.isNull() || ws != workspace_)
        return;
    // With ids 3 and 7 before and 3, 7 and 9 after, 9 is announced. When no id is new nothing is
    // emitted, and the search stops at the first new one.
    for (const quint64 id : decoder_ids(*ws)) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            emit decoderAdded(id);
            return;
        }
    }
}
