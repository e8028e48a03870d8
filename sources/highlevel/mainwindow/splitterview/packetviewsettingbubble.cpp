/*
 * Offers two entries that ask listeners to expand or collapse the packets, then closes. The bubble
 * does not touch the packet table itself; it only emits expandAll or collapseAll. The bound
 * workspace is used solely to store the title-only flag.
 */
#include "highlevel/mainwindow/splitterview/packetviewsettingbubble.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/bubbles/vel_bubblebox_item.h"

#include <QEvent>
#include <QVBoxLayout>

PacketViewSettingBubble::PacketViewSettingBubble(QWidget* anchor)
    : Vel_widgets::Vel_bubblebox(anchor, Vel_widgets::Vel_bubblebox::BelowAnchor)
{
    auto* content = new QWidget(this);
    content->setMinimumWidth(200);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    expand_item = new Vel_widgets::Vel_bubblebox_item(content, QString());
    expand_item->setLogName(QStringLiteral("PVSetting/Expand"));
    collapse_item = new Vel_widgets::Vel_bubblebox_item(content, QString());
    collapse_item->setLogName(QStringLiteral("PVSetting/collasp"));
    layout->addWidget(expand_item);
    layout->addWidget(collapse_item);
    // setTexts uses both items, which have no default value, so they must be created before this
    // call.
    setTexts();
    addWidget(content);
    connect(expand_item, &QPushButton::pressed, this, [this] {
        // The request goes out before the bubble hides, so directly connected listeners have
        // finished by then.
        emit expandAll();
        hide();
    });
    connect(collapse_item, &QPushButton::pressed, this, [this] {
        emit collapseAll();
        hide();
    });
}

void PacketViewSettingBubble::workspaceChanged(Workspace* from, Workspace* to)
{
    Q_UNUSED(from)
    workspace = to;
}

void PacketViewSettingBubble::onShowTitleOnly(bool b)
{
    if (workspace) {
        // The whole layout set is read, changed in one field and written back, which keeps its
        // other fields. Without a workspace the bubble just hides.
        WorkspaceLayoutSet layout = workspace->get_ui()->get_layout_set();
        layout.packet_title_only = b;
        workspace->get_ui()->set_layout_set(layout);
    }
    hide();
}

void PacketViewSettingBubble::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    Vel_widgets::Vel_bubblebox::changeEvent(event);
}

void PacketViewSettingBubble::setTexts()
{
    expand_item->setText(tr("Expand all packets"));
    collapse_item->setText(tr("Collapse all packets"));
}
