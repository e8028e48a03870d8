/*
 * Shows the packet, hex or raw page beside the main view and gives it its share of the splitter.
 * The workspace's layout names the page; page changes, workspace switches and new hex sizes end in
 * applyPage, which sets search field, settings button, widths and handle together. Search text
 * goes to the shown page alone. Packet and hex widths are computed and their handle is locked,
 * while the raw page can be dragged and its width is kept in the workspace, so it must be saved
 * before ws changes.
 */
#include "highlevel/mainwindow/splitterview/splitterview.h"

#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The macro only marks the text for translation; tr() looks it up when a page is shown. The
// context given here must stay the class name, or that lookup finds nothing.
const char* const smart_filter_tip =
    QT_TRANSLATE_NOOP("SplitterView", "Try smart filter examples :\n[0.1;0.2]\n[start;0.3]\n[M1;end]");

} // namespace

// Members are built in the order the header declares them: frame comes before the header bar and
// stack that it parents, and the header bar before the two bubbles, which take its settings
// button.
SplitterView::SplitterView(QSplitter* splitter_, QWidget* parent, Vel_widgets::Style_rules rules)
    : QWidget(parent), splitter(splitter_), style_rules(rules), frame(new QWidget(this)), header_bar(new HeaderViewWidget(frame)),
      stack(new QStackedWidget(frame)), packet_page(new PacketViewWidget(stack)),
      hex_page(new HexViewWidget(stack)), raw_page(new RawViewWidget(stack)),
      packet_bubble(new PacketViewSettingBubble(header_bar->settingButton())),
      hex_bubble(new HexViewSettingBubble(header_bar->settingButton()))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(frame);
    // The selector in styleRules() matches this object name; with another name the border would
    // not be drawn.
    frame->setObjectName(QStringLiteral("SplitterViews"));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 2, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(header_bar);
    inner->addWidget(stack);
    stack->addWidget(packet_page);
    stack->addWidget(hex_page);
    stack->addWidget(raw_page);
    applyFrameStyle();

    Vel_widgets::Vel_searchbox* search = header_bar->searchBox();
    connect(search, &Vel_widgets::Vel_searchbox::next, this, &SplitterView::onNext);
    connect(search, &Vel_widgets::Vel_searchbox::prev, this, &SplitterView::onPrev);
    connect(search, &Vel_widgets::Vel_searchbox::textChanged, this, &SplitterView::onTextChanged);
    // Return in the hex page's search goes on to the next match.
    connect(search, &Vel_widgets::Vel_searchbox::returnPressed, this, &SplitterView::onNext);
    // The box hides its arrows while its text is empty; the hex page's
    // search brings them back with its first match.
    connect(hex_page, &HexViewWidget::enableButton, this, &SplitterView::onHexMatch);
    // Connected to pressed, so the panel closes as the button goes down and not on release.
    connect(header_bar->closeButton(), &QPushButton::pressed, this, &SplitterView::onCloseButton);
    if (splitter)
        connect(splitter, &QSplitter::splitterMoved, this, &SplitterView::onSplitterMoved);
    connect(hex_page, &HexViewWidget::updateSize, this, &SplitterView::onWindowSizeChanged);
    connect(packet_bubble, &PacketViewSettingBubble::expandAll, this, &SplitterView::onPacketViewExpandAll);
    connect(packet_bubble, &PacketViewSettingBubble::collapseAll, this,
            &SplitterView::onPacketViewCollapseAll);
    connect(hex_bubble, &HexViewSettingBubble::onNewHexViewSettings, this, &SplitterView::onHexviewSettings);
}

QString SplitterView::styleRules()
{
    return QStringLiteral("QWidget#SplitterViews{border-left:1px solid %1;}")
        .arg(Vel_widgets::Vel_color::getColor(3).name());
}

void SplitterView::applyFrameStyle()
{
    // A sheet set here would restyle the whole panel once more.
    if (style_rules == Vel_widgets::Style_rules::on_self)
        frame->setStyleSheet(styleRules());
    // The header bar lies on the theme's background, whatever the window's.
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Vel_widgets::Vel_color::getColor(0));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
}

// Without a workspace the answer is none, so callers may compare the page without testing ws
// first.
ws_splitter_page_t SplitterView::currentPage() const
{
    return ws ? ws->get_ui()->get_layout_set().splitter_page : ws_splitter_page_t::none;
}

// One button serves both bubbles. The former connection is cut first, or a press would open the
// other page's bubble as well; with none the button opens nothing.
void SplitterView::connectSettingButton(bubble_t bubble)
{
    disconnect(setting_connection);
    setting_connection = QMetaObject::Connection();
    QPushButton* button = header_bar->settingButton();
    if (bubble == bubble_t::packet)
        setting_connection = connect(button, &QPushButton::pressed, packet_bubble, &QWidget::show);
    else if (bubble == bubble_t::hex)
        setting_connection = connect(button, &QPushButton::pressed, hex_bubble, &QWidget::show);
}

// Handle 1 lies between the first two widgets, so there must be at least two. Installing the
// filter on every call adds no duplicate, as Qt keeps an object once in a filter list. Locking
// also sets the handle width to 0, and unlocking sets it to 10, which changes the room applyPage
// can share out.
void SplitterView::lockHandle(bool locked)
{
    if (!splitter || splitter->count() < 2)
        return;
    QSplitterHandle* handle = splitter->handle(1);
    handle->installEventFilter(this);
    handle->setEnabled(!locked);
    handle->setCursor(locked ? Qt::ArrowCursor : Qt::SplitHCursor);
    splitter->setHandleWidth(locked ? 0 : 10);
}

void SplitterView::setSizes(int main, int panel)
{
    // Width limits of hidden pages changed too; the cached minimum of the
    // panel's layouts would otherwise hold the splitter to the old ones.
    for (QWidget* w :
         {static_cast<QWidget*>(packet_page), static_cast<QWidget*>(hex_page),
          static_cast<QWidget*>(raw_page), static_cast<QWidget*>(stack), frame, static_cast<QWidget*>(this)})
        w->updateGeometry();
    stack->layout()->invalidate();
    frame->layout()->invalidate();
    layout()->invalidate();
    if (splitter)
        splitter->setSizes({main, panel});
}

// The argument is ignored because applyPage reads the page from the workspace. Callers can
// therefore leave it out just to have the panel laid out again.
void SplitterView::onSplitterPageChanged(ws_splitter_page_t page)
{
    Q_UNUSED(page)
    applyPage(false);
}

// Each branch first makes its page the visible one, then sets up the header, and only then divides
// the width. The splitter's own width is the total to divide; without a splitter the panel's width
// stands in.
void SplitterView::applyPage(bool entering)
{
    const int W = splitter ? splitter->width() : width();
    if (!ws) {
        setSizes(W, 0);
        connectSettingButton(bubble_t::none);
        return;
    }
    Vel_widgets::Vel_searchbox* search = header_bar->searchBox();
    HeaderViewWidget_settingbutton* setting = header_bar->settingButton();
    switch (currentPage()) {
    case ws_splitter_page_t::none:
        connectSettingButton(bubble_t::none);
        setSizes(W, 0);
        lockHandle(true);
        break;
    case ws_splitter_page_t::packet: {
        packet_page->setVisible(true);
        hex_page->setVisible(false);
        raw_page->setVisible(false);
        stack->setCurrentWidget(packet_page);
        setting->setVisible(true);
        connectSettingButton(bubble_t::packet);
        search->setPlaceholderText(tr("Filter..."));
        search->setToolTip(tr(smart_filter_tip));
        search->setNaviArrowButtonVisible(false);
        // If this raises textChanged, the text goes back to the same page, since onTextChanged
        // asks currentPage() too.
        search->setText(ws->get_views()->get_packet_settings().text);
        // All pages are squeezed to 0 first so that a hidden one cannot hold the stack wide;
        // applyFixedWidth then gives the packet page its width back. With W at 1200 the split is
        // 792 and 408.
        packet_page->setFixedWidth(0);
        hex_page->setWidth(0);
        raw_page->setFixedWidth(0);
        packet_page->applyFixedWidth();
        setSizes(W - PacketViewWidget::page_width, PacketViewWidget::page_width);
        lockHandle(true);
        break;
    }
    case ws_splitter_page_t::hex: {
        hex_page->setVisible(true);
        packet_page->setVisible(false);
        raw_page->setVisible(false);
        stack->setCurrentWidget(hex_page);
        setting->setVisible(true);
        connectSettingButton(bubble_t::hex);
        search->setPlaceholderText(tr("ex: \"Z\" or 5A"));
        search->setToolTip(QString());
        search->setNaviArrowButtonVisible(true);
        const HexViewSet set = ws->get_views()->get_hex_settings();
        // An ASCII search is shown in quotes and wins over a hex one: a stored Z appears as "Z",
        // while a stored 5A with no ASCII text appears as it is.
        search->setText(set.ascii_search_text.isEmpty()
                            ? set.hex_search_text
                            : QStringLiteral("\"%1\"").arg(set.ascii_search_text));
        // At least 300 wide but never wider than the splitter: a page width of 250 gives 300, 400
        // gives 402, and with W at 350 that 402 becomes 350.
        const int w = std::min(std::max(hex_page->getWidth() + 2, hex_minimum_width), W);
        hex_page->workspaceChanged(nullptr, ws);
        packet_page->setFixedWidth(0);
        raw_page->setFixedWidth(0);
        hex_page->setWidth(w);
        setSizes(W - w, w);
        lockHandle(true);
        break;
    }
    case ws_splitter_page_t::raw: {
        raw_page->setVisible(true);
        packet_page->setVisible(false);
        hex_page->setVisible(false);
        stack->setCurrentWidget(raw_page);
        setting->setVisible(false);
        connectSettingButton(bubble_t::none);
        search->setPlaceholderText(tr("Filter..."));
        search->setToolTip(tr(smart_filter_tip));
        search->setNaviArrowButtonVisible(false);
        search->setText(ws->get_views()->get_raw_settings().text);
        hex_page->setWidth(0);
        packet_page->setFixedWidth(0);
        // Lifts the fixed width of 0 that the other pages' branches put on this page; otherwise it
        // could not be dragged wider.
        raw_page->setMinimumWidth(0);
        raw_page->setMaximumWidth(QWIDGETSIZE_MAX);
        // Back on its workspace, the page takes the width it had when that
        // workspace was left (the splitter is shared, and the other tab may
        // have closed the panel). Otherwise a closed panel opens narrow and
        // an open one keeps its width.
        const int remembered = entering ? ws->get_ui()->get_raw_page_width() : 0;
        // A remembered 340 is used on entering. Otherwise the panel's present size counts, and
        // value(1) yields 0 when the splitter has no second widget, which leads to the opening
        // width below.
        int kept = remembered > 0 ? remembered : splitter ? splitter->sizes().value(1) : 0;
        if (kept == 0)
            kept = W <= raw_opening_width - 1 ? W : raw_opening_width;
        // Must come before the room is worked out, because it widens the handle to 10. With W at
        // 1000 and a closed panel, room is 990 and the split is 780 and 210; with W at 150, kept
        // starts at 150 and is cut to 140.
        lockHandle(false);
        // The sizes share what the handle leaves, or the splitter would
        // scale them down to fit.
        const int room = std::max(0, W - (splitter ? splitter->handleWidth() : 0));
        kept = std::min(kept, room);
        setSizes(room - kept, kept);
        // Reads the sizes back from the splitter, so the workspace gets the width really given and
        // not the one asked for.
        keepRawPageWidth();
        break;
    }
    // Closes the panel as none does, but also empties the search field. onTextChanged drops that
    // empty text for this page, so no other page's search is cleared.
    case ws_splitter_page_t::fourth:
        setting->setVisible(false);
        connectSettingButton(bubble_t::none);
        search->setPlaceholderText(tr("Search..."));
        search->setNaviArrowButtonVisible(false);
        search->setText(QString());
        search->setToolTip(QString());
        setSizes(W, 0);
        lockHandle(true);
        break;
    default:
        lockHandle(true);
        break;
    }
}

// The old connections go first, so the workspace being left can no longer drive the panel. The
// pages and bubbles get the new workspace before applyPage(true), which lays out pages already
// bound to it.
void SplitterView::workspaceChanged(Workspace* from, Workspace* to)
{
    if (ws) {
        for (const QMetaObject::Connection& c : ws_connections)
            disconnect(c);
        ws_connections.clear();
    }
    // The splitter is shared by every tab: the raw page's width is kept with
    // the workspace left, for its return.
    keepRawPageWidth();
    QList<light_packet_t> highlighted;
    ws = to;
    if (ws) {
        ws_connections << connect(ws->get_ui(), &Workspace_UI::splitterPageChanged, this,
                                  &SplitterView::onSplitterPageChanged)
                       << connect(&ws->get_device()->get_script_manager(),
                                  &Script_manager::script_list_changed, this, &SplitterView::onReport);
        // Copied before the pages are rebound and handed back at the end, so the list is as it was
        // whatever the rebinding does to it.
        highlighted = ws->get_ui()->get_layout_set().entries;
    }
    packet_page->workspaceChanged(from, to);
    hex_page->workspaceChanged(from, to);
    raw_page->workspaceChanged(from, to);
    packet_bubble->workspaceChanged(from, to);
    hex_bubble->workspaceChanged(from, to);
    applyPage(true);
    if (ws)
        ws->get_ui()->set_layout_list(highlighted);
}

void SplitterView::onWindowSizeChanged()
{
    if (ws)
        onSplitterPageChanged();
}

void SplitterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The raw page keeps the width the user dragged, and so does its
    // workspace (a drag's own widths are kept once the handle has moved).
    if (currentPage() != ws_splitter_page_t::raw)
        onSplitterPageChanged();
    else if (!handle_held)
        keepRawPageWidth();
}

// Only notes whether the handle is held and passes the event on, so dragging works as usual. While
// it is held, resizeEvent leaves the width to onSplitterMoved, which stores it as a user's change.
bool SplitterView::eventFilter(QObject* watched, QEvent* event)
{
    if (splitter && splitter->count() >= 2 && watched == splitter->handle(1)) {
        if (event->type() == QEvent::MouseButtonPress)
            handle_held = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            handle_held = false;
    }
    return QWidget::eventFilter(watched, event);
}

// The page test matters: on the other pages the second size is their own width or 0, and storing
// that would lose the width the raw page should return to.
void SplitterView::keepRawPageWidth()
{
    // The workspace holds the width it shows, for a later return to its tab
    // and for its file: a save reads it from there.
    if (ws && splitter && currentPage() == ws_splitter_page_t::raw)
        ws->get_ui()->set_raw_page_width(splitter->sizes().value(1));
}

void SplitterView::onHexviewSettings()
{
    if (ws)
        hex_page->onSetting();
}

void SplitterView::onPacketViewExpandAll()
{
    packet_page->expandAll();
}

void SplitterView::onPacketViewCollapseAll()
{
    packet_page->collapseAll();
}

void SplitterView::setHeaderText(QString text)
{
    header_bar->searchBox()->setText(text);
}

// All three pages are told, hidden ones included. It also runs when the device's script list
// changes.
void SplitterView::onReport()
{
    packet_page->onPacketViewReport();
    hex_page->onHexViewReport();
    raw_page->onRawViewReport();
}

void SplitterView::onSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    // Only the user's drag of the handle moves it (the raw page is the only
    // one whose handle is free): the width the file keeps is the dragged one.
    if (ws)
        ws->change_display([this] { keepRawPageWidth(); });
}

// The text is routed by the workspace's page, so the searches of the pages not shown stay
// untouched.
void SplitterView::onTextChanged(QString text)
{
    if (!ws)
        return;
    qDebug() << "onTextChanged" << text;
    switch (currentPage()) {
    case ws_splitter_page_t::packet:
        packet_page->onTextChanged(text);
        break;
    case ws_splitter_page_t::hex:
        hex_page->onTextChanged(text);
        break;
    case ws_splitter_page_t::raw:
        raw_page->onTextChanged(text);
        break;
    default:
        break;
    }
}

void SplitterView::onPrev()
{
    if (ws && currentPage() == ws_splitter_page_t::hex)
        hex_page->onPrev();
}

// Return in the search field arrives here too; on the packet and raw pages, which filter as the
// text changes, it does nothing.
void SplitterView::onNext()
{
    if (ws && currentPage() == ws_splitter_page_t::hex)
        hex_page->onNext();
}

// A search without a match leaves the arrows as they are; only a match acts here.
void SplitterView::onHexMatch(bool found)
{
    if (ws && currentPage() == ws_splitter_page_t::hex && found)
        header_bar->searchBox()->setNaviArrowButtonVisible(true);
}

// Only the layout is changed here. The panel gives up its width in applyPage, which runs when the
// workspace reports the page change.
void SplitterView::onCloseButton()
{
    if (!ws)
        return;
    Workspace_UI* ui = ws->get_ui();
    ws->change_display([ui] {
        WorkspaceLayoutSet layout = ui->get_layout_set();
        layout.splitter_page = ws_splitter_page_t::none;
        ui->set_layout_set(layout);
    });
    emit viewClosed();
}

void SplitterView::colorSetChanged()
{
    hex_page->colorSetChanged();
    // Their cells read the channel colours as they paint.
    packet_page->dataTable()->viewport()->update();
    raw_page->dataTable()->viewport()->update();
}

// The frame, header bar and packet bubble are recoloured at once, the rest through
// restyle_on_show. Those lambdas may run long after this call, so they capture only this and no
// local variable.
void SplitterView::themeChanged()
{
    applyFrameStyle();
    header_bar->updateColors();
    restyle_on_show.restyle(packet_page, [this] { packet_page->updateColors(); });
    restyle_on_show.restyle(raw_page, [this] { raw_page->updateColors(); });
    restyle_on_show.restyle(hex_page, [this] { hex_page->updateColors(); });
    packet_bubble->updateColors();
    restyle_on_show.restyle(hex_bubble, [this] { hex_bubble->updateColors(); });
}
