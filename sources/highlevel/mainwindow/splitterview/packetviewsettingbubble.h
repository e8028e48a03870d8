#pragma once

// The packet page's settings bubble, opened from the panel's settings
// button: expand or collapse every packet.

#include "vel_widgets/bubbles/vel_bubblebox.h"

class Workspace;

namespace Vel_widgets {
class Vel_bubblebox_item;
}

class PacketViewSettingBubble : public Vel_widgets::Vel_bubblebox
{
    Q_OBJECT

public:
    explicit PacketViewSettingBubble(QWidget* anchor);

    void workspaceChanged(Workspace* from, Workspace* to);
    void updateColors() {}
    Vel_widgets::Vel_bubblebox_item* expandItem() const { return expand_item; }
    Vel_widgets::Vel_bubblebox_item* collapseItem() const { return collapse_item; }

public slots:
    // Stores the title-only flag of the workspace's layout.
    void onShowTitleOnly(bool b);

signals:
    void expandAll();
    void collapseAll();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setTexts();

    Workspace* workspace = nullptr;
    Vel_widgets::Vel_bubblebox_item* expand_item;
    Vel_widgets::Vel_bubblebox_item* collapse_item;
};
