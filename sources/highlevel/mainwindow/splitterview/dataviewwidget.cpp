/*
 * Keeps one page in step with the current workspace and passes traffic between its table and that
 * workspace. On a change of workspace it saves the old scroll position, drops the old connections,
 * then binds the new model and restores its state. Search text is stored in the workspace,
 * interpreted as a range or a text, and sent to the table as a filter; the table's item signals go
 * the other way, to the highlight and the waveform view. A subclass has to call setTable before
 * anything else, since the other methods use the table unchecked.
 */
#include "highlevel/mainwindow/splitterview/dataviewwidget.h"

#include "highlevel/mainwindow/splitterview/dataviewtable.h"
#include "highlevel/mainwindow/splitterview/decoded_item_focus.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/mainwindow/splitterview/view_search_text.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "vel_widgets/theme/vel_color.h"

#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

DataViewWidget::DataViewWidget(QWidget* parent)
    : QWidget(parent), stack(new QStackedWidget(this)), no_decoder(new NoDecoderWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack);
    connect(no_decoder, &NoDecoderWidget::addProtocoleClicked, this, &DataViewWidget::onAddProtocoleClicked);
}

void DataViewWidget::setTable(DataViewTable* table_)
{
    table = table_;
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    stack->addWidget(table);
    stack->addWidget(no_decoder);
    connect(table, &DataViewTable::showSignals, this, &DataViewWidget::onShowSignals);
    connect(table, &DataViewTable::boxItemFocusChanged, this, &DataViewWidget::onBoxItemFocusChanged);
    updateColors();
}

void DataViewWidget::updateColors()
{
    setStyleSheet(
        QStringLiteral("background-color: %1;border: none;color: %2;")
            .arg(Vel_widgets::Vel_color::getColor(0).name(), Vel_widgets::Vel_color::getColor(1).name()));
    table->updateColors();
    no_decoder->updateColors();
}

void DataViewWidget::workspaceChanged(Workspace* from, Workspace* to)
{
    Q_UNUSED(from)
    if (to == ws)
        return;
    if (ws) {
        // Read before the new model is bound, while the scroll bar still belongs to the old
        // workspace's rows.
        storeScroll(ws, table->verticalScrollBar()->value());
        // Just the connections made for the old workspace are cut; those to the table and the
        // no-decoder page last as long as the widget.
        for (const QMetaObject::Connection& c : ws_connections)
            disconnect(c);
        ws_connections.clear();
    }
    ws = to;
    if (ws) {
        onReport();
        bindModel(ws);
        restoreState(ws);
        // The position comes after model and state, and the table applies it at its next paint.
        // The workspace's signals are connected last, so what its views emit during the restoring
        // does not start a repaint or a refilter here.
        table->restoreScrollPosition(storedScroll(ws));
        Workspace_Views* views = ws->get_views();
        ws_connections << connectModelChanged(ws)
                       << connect(views, &Workspace_Views::updateViews, this, &DataViewWidget::repaintRows)
                       << connect(views, &Workspace_Views::refilterNeeded, this,
                                  &DataViewWidget::onRefilterNeeded);
    } else {
        clearModel();
    }
    onReport();
}

void DataViewWidget::onReport()
{
    // With no workspace the stack stays on the page it last showed.
    if (!ws)
        return;
    QWidget* wanted = ws->get_device()->get_script_manager().decoders_count() > 0
                          ? static_cast<QWidget*>(table)
                          : no_decoder;
    if (stack->currentWidget() != wanted)
        stack->setCurrentWidget(wanted);
}

void DataViewWidget::onTextChanged(QString text)
{
    // An unchanged text is neither stored nor filtered again. onRefilterNeeded goes round this
    // check, because there the text is the same but its meaning may have changed.
    if (!ws || text == storedText(ws))
        return;
    // The file keeps the filter: typed, or asked for by the waveform view.
    ws->change_display([this, &text] { storeText(ws, text); });
    onFilterChanged(text);
}

void DataViewWidget::onRefilterNeeded()
{
    if (ws)
        onFilterChanged(storedText(ws));
}

void DataViewWidget::onFilterChanged(QString regexp_)
{
    if (!ws)
        return;
    // The workspace is part of the input, so the same text can give another result later; that is
    // why the text is stored and not the interpreted filter.
    const ViewSearchText::result r = ViewSearchText::interpret(regexp_, ViewSearchText::context::of(ws));
    if (r.is_range)
        table->onSearch(r.range);
    else
        table->onSearch(r.text);
}

void DataViewWidget::onShowSignals(int ch, qint64 start_sample, qint64 end_sample)
{
    decoded_item_focus::show(ws, ch, start_sample, end_sample);
}

void DataViewWidget::onBoxItemFocusChanged(int ch, qint64 start_sample, qint64 end_sample)
{
    decoded_item_focus::highlight(ws, {ch}, start_sample, end_sample);
}

void DataViewWidget::onAddProtocoleClicked()
{
    if (ws)
        DecoderWizard::runAdd(ws, this);
}

void DataViewWidget::replaceDelegate(QAbstractItemDelegate* delegate)
{
    // A view does not own its delegate. Delegates parented to this page are deleted here; one with
    // another parent, such as the view's default, is left to that parent. deleteLater keeps the
    // old one alive until control returns to the event loop.
    QAbstractItemDelegate* previous = table->itemDelegate();
    table->setItemDelegate(delegate);
    if (previous && previous->parent() == this)
        previous->deleteLater();
}

void DataViewWidget::repaintRows()
{
    table->viewport()->update();
}
