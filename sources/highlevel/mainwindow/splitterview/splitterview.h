#pragma once

// The decoded-data side panel at the right of the main window: a header bar
// (settings button, search field, close button) over the packet, hex and
// raw pages. Which page shows is the splitter page of the current
// workspace's layout; the panel follows it, sizes itself in the main
// window's splitter, routes the search field to the page shown and closes
// itself.

#include "global/workspace_settings/workspace_layout_set.h"
#include "vel_widgets/theme/vel_restyle_on_show.h"
#include "vel_widgets/theme/vel_style_rules.h"

#include <QList>
#include <QMetaObject>
#include <QWidget>

class HeaderViewWidget;
class HexViewSettingBubble;
class HexViewWidget;
class PacketViewSettingBubble;
class PacketViewWidget;
class QSplitter;
class QStackedWidget;
class RawViewWidget;
class Workspace;

class SplitterView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int raw_opening_width = 210;
    static constexpr int hex_minimum_width = 300;

    // With `carried_above`, a widget above carries styleRules() in its own
    // sheet and the panel sets no sheet on its frame.
    SplitterView(QSplitter* splitter, QWidget* parent,
                 Vel_widgets::Style_rules rules = Vel_widgets::Style_rules::on_self);

    // The frame's border in the current theme.
    static QString styleRules();

    HeaderViewWidget* header() const { return header_bar; }
    PacketViewWidget* packetPage() const { return packet_page; }
    HexViewWidget* hexPage() const { return hex_page; }
    RawViewWidget* rawPage() const { return raw_page; }
    QStackedWidget* pages() const { return stack; }
    PacketViewSettingBubble* packetBubble() const { return packet_bubble; }
    HexViewSettingBubble* hexBubble() const { return hex_bubble; }
    Workspace* workspace() const { return ws; }

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);
    void onWindowSizeChanged();
    void onHexviewSettings();
    void onPacketViewExpandAll();
    void onPacketViewCollapseAll();
    void setHeaderText(QString text);
    void onReport();
    void onSplitterPageChanged(ws_splitter_page_t page = ws_splitter_page_t::none);
    void onSplitterMoved(int pos, int index);
    void onTextChanged(QString text);
    void onPrev();
    void onNext();
    void onCloseButton();
    void themeChanged();
    // The user switched between the standard and the printer-friendly
    // channel colours: the pages take the channel colours again.
    void colorSetChanged();

signals:
    void viewClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Follows the user's hold of the splitter's handle.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // The hex page's search found a match (true) or none.
    void onHexMatch(bool found);

private:
    enum class bubble_t { none, packet, hex };
    // Shows the workspace's page at its width; entering: the workspace has
    // just become the panel's.
    void applyPage(bool entering);
    // The raw page's width as it shows, into the workspace (raw page only).
    void keepRawPageWidth();
    void connectSettingButton(bubble_t bubble);
    void lockHandle(bool locked);
    void setSizes(int main, int panel);
    void applyFrameStyle();
    ws_splitter_page_t currentPage() const;

    QSplitter* splitter;
    Vel_widgets::Style_rules style_rules;
    Workspace* ws = nullptr;
    QWidget* frame;
    HeaderViewWidget* header_bar;
    QStackedWidget* stack;
    PacketViewWidget* packet_page;
    HexViewWidget* hex_page;
    RawViewWidget* raw_page;
    PacketViewSettingBubble* packet_bubble;
    HexViewSettingBubble* hex_bubble;
    QMetaObject::Connection setting_connection;
    QList<QMetaObject::Connection> ws_connections;
    // The user holds the handle: the raw page's widths it gives are kept
    // once it has moved, as the user's change.
    bool handle_held = false;
    // The pages behind the shown one and the settings popups take a new
    // theme when they are next shown.
    Vel_widgets::Vel_restyle_on_show restyle_on_show;
};
