/*
 * Binds the packet tree to a workspace and keeps what the user did there in that workspace's
 * packet settings. bindModel gives the table its delegate and model, restoreState opens the stored
 * rows again, and clearModel takes all of this back. In the other direction, the table's expand
 * signals reach three slots that edit the list of expanded rows. Each change copies the whole
 * settings struct, alters one field and writes it back, so text, scroll position and expanded rows
 * do not overwrite one another.
 */
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"

#include "highlevel/mainwindow/splitterview/packetviewitemdelegate.h"
#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_views.h"

PacketViewWidget::PacketViewWidget(QWidget* parent)
    : DataViewWidget(parent), packet_table(new PacketViewTable(this))
{
    setAccessibleName(QStringLiteral("PacketViewWidget"));
    setTable(packet_table);
    connect(packet_table, &PacketViewTable::addItemExpanded, this, &PacketViewWidget::addItemExpanded);
    connect(packet_table, &PacketViewTable::removeItemExpanded, this, &PacketViewWidget::removeItemExpanded);
    connect(packet_table, &PacketViewTable::resetItemExpanded, this, &PacketViewWidget::resetItemExpanded);
}

// Without a workspace the page keeps whatever width it has. The table is 388 wide in a page of
// 408, which leaves 20 pixels beside it.
void PacketViewWidget::applyFixedWidth()
{
    if (!workspace())
        return;
    packet_table->setColumnHidden(1, false);
    packet_table->onSectionResized(0, 0, 0);
    packet_table->setFixedWidth(table_width);
    setFixedWidth(page_width);
}

void PacketViewWidget::expandAll()
{
    packet_table->expandAll();
}

void PacketViewWidget::collapseAll()
{
    packet_table->collapseAll();
}

QString PacketViewWidget::storedText(Workspace* w) const
{
    return w->get_views()->get_packet_settings().text;
}

void PacketViewWidget::storeText(Workspace* w, const QString& text)
{
    PacketViewSet set = w->get_views()->get_packet_settings();
    set.text = text;
    w->get_views()->set_packet_settings(set);
}

int PacketViewWidget::storedScroll(Workspace* w) const
{
    return w->get_views()->get_packet_settings().scroll;
}

void PacketViewWidget::storeScroll(Workspace* w, int value)
{
    PacketViewSet set = w->get_views()->get_packet_settings();
    set.scroll = value;
    w->get_views()->set_packet_settings(set);
}

void PacketViewWidget::bindModel(Workspace* w)
{
    replaceDelegate(new PacketViewItemDelegate(this, w));
    packet_table->modelChanged(w->get_views()->get_packet_model());
}

QMetaObject::Connection PacketViewWidget::connectModelChanged(Workspace* w)
{
    return connect(w->get_views(), &Workspace_Views::packetModelChanged, packet_table->viewport(),
                   QOverload<>::of(&QWidget::update));
}

void PacketViewWidget::restoreState(Workspace* w)
{
    // Expanding the stored rows reports them again; the list stays as it is.
    packet_table->setExpandedList(w->get_views()->get_packet_settings().expanded_rows);
}

void PacketViewWidget::clearModel()
{
    // A delegate without a workspace replaces the bound one, so no cell is painted through the
    // workspace being left.
    replaceDelegate(new PacketViewItemDelegate(this, nullptr));
    packet_table->modelChanged(nullptr);
    packet_table->setExpandedList({});
}

void PacketViewWidget::addItemExpanded(int row)
{
    if (!workspace())
        return;
    PacketViewSet set = workspace()->get_views()->get_packet_settings();
    // The list holds a row once at most, so a row reported again, as on a restore, changes and
    // stores nothing.
    if (!set.expanded_rows.contains(row)) {
        set.expanded_rows.append(row);
        storeExpanded(set);
    }
}

void PacketViewWidget::removeItemExpanded(int row)
{
    if (!workspace())
        return;
    PacketViewSet set = workspace()->get_views()->get_packet_settings();
    if (set.expanded_rows.removeAll(row) > 0)
        storeExpanded(set);
}

// Needs a bound workspace; both callers check for one first. The lambda holds the settings by
// reference, so it is valid only while this call lasts.
void PacketViewWidget::storeExpanded(const PacketViewSet& set)
{
    // Only the user opens or closes one packet (a restore reports the rows
    // the list holds already): the file keeps the list.
    Workspace_Views* views = workspace()->get_views();
    workspace()->change_display([views, &set] { views->set_packet_settings(set); });
}

// Empties the list in one step and writes it straight to the views, without change_display.
void PacketViewWidget::resetItemExpanded()
{
    if (!workspace())
        return;
    PacketViewSet set = workspace()->get_views()->get_packet_settings();
    set.expanded_rows.clear();
    workspace()->get_views()->set_packet_settings(set);
}
