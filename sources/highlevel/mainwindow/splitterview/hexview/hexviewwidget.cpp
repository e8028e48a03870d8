/*
 * Binds the hex dump to one workspace at a time and shows either the dump or the no-decoder page.
 * A workspace switch saves the old scroll position, then loads colours, model, layout and scroll
 * position from the new one. Searches are stored in the workspace's HexViewSet first, and
 * onSearchChanged then reads them back and runs them in the dump. The stored set holds a hex text
 * or an ASCII text, since entering one clears the other. Width requests from the dump arrive
 * through adjustWidth.
 */
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/splitterview/decoded_item_focus.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/mainwindow/splitterview/visible_window.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"

#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

HexViewWidget::HexViewWidget(QWidget* parent)
    : QWidget(parent), stack(new QStackedWidget(this)), area_page(new QWidget(stack)),
      hex_area(new HexViewArea(area_page)), no_decoder(new NoDecoderWidget(stack))
{
    setAccessibleName(QStringLiteral("HexViewWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack, 1);
    auto* page_layout = new QVBoxLayout(area_page);
    page_layout->addWidget(hex_area, 1);
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    hex_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    stack->addWidget(area_page);
    stack->addWidget(no_decoder);
    // The no-decoder page stays in front until onHexViewReport finds a decoder in the bound
    // workspace.
    stack->setCurrentWidget(no_decoder);
    onHexViewInit();
    connect(AppSettings::global(), &AppSettings::HexViewAreaSetChanged, this, &HexViewWidget::onHexViewInit);
    connect(hex_area, &HexViewArea::showSignals, this, &HexViewWidget::onShowSignals);
    connect(hex_area, &HexViewArea::showItem, this, &HexViewWidget::onBoxItemFocusChanged);
    connect(hex_area, &HexViewArea::enableButton, this, &HexViewWidget::enableButton);
    connect(hex_area, &HexViewArea::changeWidth, this, &HexViewWidget::adjustWidth);
    connect(no_decoder, &NoDecoderWidget::addProtocoleClicked, this, &HexViewWidget::onAddProtocoleClicked);
}

void HexViewWidget::updateColors()
{
    no_decoder->updateColors();
    hex_area->viewport()->update();
}

// Channel colours belong to the workspace, so without one the dump keeps those it has and is
// merely repainted.
void HexViewWidget::colorSetChanged()
{
    if (workspace)
        hex_area->set_channels_color(workspace->get_colors()->get_channel_colors(Workspace_UI::all));
    hex_area->viewport()->update();
}

// Applies the application-wide layout; workspaceChanged and onSetting apply the workspace's own
// bytes per line. An address width of 0 or less hides the address column, with 4 passed as a
// stand-by width; 8 shows the column at width 8.
void HexViewWidget::onHexViewInit()
{
    const HexViewAreaSet set = AppSettings::global()->getHexViewArea();
    hex_area->setBytesPerLine(set.bytes_per_line);
    hex_area->setAddressWidth(set.address_width > 0 ? set.address_width : 4);
    hex_area->setAddressArea(set.address_width > 0);
    hex_area->setAsciiArea(set.ascii_area);
}

// The outgoing workspace must still be alive here, because its views are read and written before
// the switch.
void HexViewWidget::workspaceChanged(Workspace* from, Workspace* to)
{
    Q_UNUSED(from)
    if (to == workspace)
        return;
    if (workspace) {
        // The scroll bars still describe the old model at this point; after setModel their values
        // would no longer belong to this workspace.
        HexViewSet set = workspace->get_views()->get_hex_settings();
        set.v_scroll = hex_area->verticalScrollBar()->value();
        set.h_scroll = hex_area->horizontalScrollBar()->value();
        workspace->get_views()->set_hex_settings(set);
        // Without this, signals from the workspace left behind would go on refreshing the dump.
        for (const QMetaObject::Connection& c : ws_connections)
            disconnect(c);
        ws_connections.clear();
    }
    if (!to) {
        workspace = nullptr;
        hex_area->setModel(nullptr);
        onHexViewReport();
        return;
    }
    workspace = to;
    hex_area->set_channels_color(workspace->get_colors()->get_channel_colors(Workspace_UI::all));
    hex_area->setModel(workspace->get_views()->get_hex_model());
    const HexViewSet set = workspace->get_views()->get_hex_settings();
    hex_area->setBytesPerLine(set.bytes_per_line);
    hex_area->setSkipBytes(set.bytes_skipped);
    // A scroll bar clamps its value to its current range, so the model and the line layout are set
    // before the stored positions.
    hex_area->horizontalScrollBar()->setValue(set.h_scroll);
    hex_area->verticalScrollBar()->setValue(set.v_scroll);
    hex_area->setShowVisibleMark(set.show_flag);
    Workspace_Views* views = workspace->get_views();
    ws_connections << connect(views, &Workspace_Views::updateViews, this, &HexViewWidget::updateViews)
                   << connect(views, &Workspace_Views::hexModelChanged, this, &HexViewWidget::updateViews);
    onHexViewReport();
}

// The number of decoders picks the page. It has to be called again when that number changes, as
// nothing in this class watches it.
void HexViewWidget::onHexViewReport()
{
    if (!workspace)
        return;
    if (workspace->get_device()->get_script_manager().decoders_count() > 0) {
        if (stack->currentWidget() != area_page)
            stack->setCurrentWidget(area_page);
        updateViews();
    } else {
        stack->setCurrentWidget(no_decoder);
    }
}

void HexViewWidget::updateViews()
{
    if (!workspace)
        return;
    hex_area->setVisibleWindow(VisibleWindow::of(workspace));
    hex_area->viewport()->update();
}

// Reads back the set that the settings bubble stored, then lets listeners of updateSize refit the
// page to the new line length.
void HexViewWidget::onSetting()
{
    if (!workspace)
        return;
    const HexViewSet set = workspace->get_views()->get_hex_settings();
    hex_area->setBytesPerLine(set.bytes_per_line);
    hex_area->setSkipBytes(set.bytes_skipped);
    hex_area->setShowVisibleMark(set.show_flag);
    emit updateSize();
}

void HexViewWidget::onTextChanged(QString text)
{
    if (text.isEmpty()) {
        // An emptied field ends whichever search was stored, so none comes
        // back on the next showing.
        if (!workspace)
            return;
        HexViewSet set = workspace->get_views()->get_hex_settings();
        // With nothing stored there is nothing to end, so the workspace is not told of a change.
        if (set.hex_search_text.isEmpty() && set.ascii_search_text.isEmpty())
            return;
        set.hex_search_text.clear();
        set.ascii_search_text.clear();
        storeSearch(set);
        onSearchChanged();
        return;
    }
    // A leading quote selects an ASCII search and the closing quote is optional: both "AB" and "AB
    // without its last quote search for AB. Text without a leading quote is taken as hex.
    if (text.startsWith(QLatin1Char('"'))) {
        if (text.size() > 1 && text.endsWith(QLatin1Char('"')))
            text.chop(1);
        onAsciiTextChanged(text.mid(1));
        return;
    }
    onHexTextChanged(text);
}

void HexViewWidget::onHexTextChanged(QString hex)
{
    if (!workspace) {
        onSearchChanged();
        return;
    }
    HexViewSet set = workspace->get_views()->get_hex_settings();
    // An unchanged text neither stores the set nor restarts the search.
    if (hex == set.hex_search_text)
        return;
    set.hex_search_text = hex;
    if (!hex.isEmpty())
        set.ascii_search_text.clear();
    storeSearch(set);
    onSearchChanged();
}

void HexViewWidget::onAsciiTextChanged(QString ascii)
{
    if (!workspace) {
        onSearchChanged();
        return;
    }
    HexViewSet set = workspace->get_views()->get_hex_settings();
    if (ascii == set.ascii_search_text)
        return;
    set.ascii_search_text = ascii;
    // onSearchChanged prefers the hex text, so one left in place would hide the new ASCII search.
    if (!ascii.isEmpty())
        set.hex_search_text.clear();
    storeSearch(set);
    onSearchChanged();
}

void HexViewWidget::storeSearch(const HexViewSet& set)
{
    // The file keeps the search: a new one needs saving.
    Workspace_Views* views = workspace->get_views();
    workspace->change_display([views, &set] { views->set_hex_settings(set); });
}

// "Az" becomes "417a", and a line feed becomes "0a" thanks to the padding. Empty input and an
// unsupported character both give an empty result, so a caller has to look at the input to tell
// them apart.
QString HexViewWidget::asciiToHex(const QString& ascii)
{
    QString hex;
    for (const QChar c : ascii) {
        if (c.unicode() > 0xFF)
            return QString();
        hex += QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
    }
    return hex;
}

void HexViewWidget::onSearchChanged()
{
    if (!workspace)
        return;
    const HexViewSet set = workspace->get_views()->get_hex_settings();
    if (!set.hex_search_text.isEmpty()) {
        hex_area->search(set.hex_search_text);
        return;
    }
    const QString hex = asciiToHex(set.ascii_search_text);
    // Typing the euro sign, U+20AC, ends up here: the conversion is empty although the text is
    // not.
    if (hex.isEmpty() && !set.ascii_search_text.isEmpty()) {
        // A character no byte can hold: nothing is found.
        hex_area->searchClear();
        hex_area->onFindAt(-1);
        return;
    }
    hex_area->search(hex);
}

void HexViewWidget::onPrev()
{
    hex_area->searchPrev();
}

void HexViewWidget::onNext()
{
    hex_area->searchNext();
}

// The maximum never goes below the minimum: for 300 with a minimum of 350 the maximum becomes 350,
// while width still records 300.
void HexViewWidget::adjustWidth(int w)
{
    width = w;
    setMaximumWidth(std::max(w, minimumWidth()));
}

int HexViewWidget::getWidth()
{
    // A changeWidth emitted during adjust() reaches adjustWidth directly, so width is up to date
    // when it is returned.
    hex_area->adjust();
    return width;
}

void HexViewWidget::setWidth(int w)
{
    width = w;
    // This sets the minimum as well as the maximum, so while it stands, adjustWidth can raise the
    // maximum but not bring it under w.
    setFixedWidth(w);
    hex_area->adjust();
}

void HexViewWidget::onShowSignals(int ch, qlonglong start_sample, qlonglong end_sample)
{
    decoded_item_focus::show(workspace, ch, start_sample, end_sample);
}

void HexViewWidget::onBoxItemFocusChanged(QList<int> ch_l, qlonglong start_sample, qlonglong end_sample)
{
    decoded_item_focus::highlight(workspace, ch_l, start_sample, end_sample);
}

void HexViewWidget::onAddProtocoleClicked()
{
    if (workspace)
        DecoderWizard::runAdd(workspace, this);
}
