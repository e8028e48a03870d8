/*
 * Shows the models a worker thread builds, in a tree below a filter field. Typed text goes to the
 * worker's setFilter(); the worker answers with modelChanged, and onModelChanged() claims the
 * model, adds the icon records and passes it to the view. The current row travels outwards through
 * variant() and the two signals, and scriptPath() turns a position back into a file. The worker
 * has to stop before the view and its model are taken down.
 */
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"

#include "highlevel/scripts/manager/protocolcapabilities.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/custom/veltreeview.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

ProtocolsSupportedListView::ProtocolsSupportedListView(QWidget* parent, script::capability capability_)
    : QWidget(parent), worker(new ProtocolsSupportedThread(this, capability_)),
      filter(new Vel_widgets::Vel_lineedit(this)), view(new VelTreeView(this))
{
    // Clicks and Tab do not give the tree the focus; keyPressEvent() moves the current row in its
    // place.
    view->setFocusPolicy(Qt::NoFocus);
    view->setItemDelegateForColumn(2, new ProtocolCapabilitiesItemDelegate(view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    // Without tracking, move events come only while a button is held, and the repaint connected
    // below would not follow a hovering mouse.
    view->setMouseTracking(true);
    connect(view, &VelTreeView::mouseMove, view, qOverload<>(&QWidget::repaint));

    filter->setFixedWidth(200);
    filter->setClearButtonEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    top->addWidget(filter);
    layout->addLayout(top);
    layout->addWidget(view, 1);
    setTabOrder(filter, view);

    // The worker object belongs to the GUI thread, so setFilter() runs there directly.
    // modelChanged is emitted inside run(), on the other thread, so it arrives here queued and may
    // be delivered after the worker has gone.
    connect(filter, &QLineEdit::textChanged, worker, &ProtocolsSupportedThread::setFilter);
    connect(worker, &ProtocolsSupportedThread::modelChanged, this, &ProtocolsSupportedListView::onModelChanged);
    connect(view, &VelTreeView::doubleClicked, this, &ProtocolsSupportedListView::doubleClicked);
    connect(view, &VelTreeView::selectedValid, this, &ProtocolsSupportedListView::readyForNext);

    retranslate();
    // Started last, with the connections in place, so that the first model finds its receiver.
    worker->launch();
}

ProtocolsSupportedListView::~ProtocolsSupportedListView()
{
    // The thread first: it must not hand over while the list goes.
    delete worker;
    // The owner is going too: nothing is reported any more.
    view->blockSignals(true);
    blockSignals(true);
    // Detaches the view while the model still exists: `shown` is destroyed right after this body,
    // but the view, a child widget, only later in the QWidget destructor.
    view->onModelChanged(nullptr);
}

QVariant ProtocolsSupportedListView::variant() const
{
    return view->variant();
}

// Searches by stored position because a row number is not a position once scripts are filtered
// out. If only positions 2 and 5 are listed, they sit in rows 0 and 1: asking for 5 finds row 1,
// and asking for 1 gives an empty string.
QString ProtocolsSupportedListView::scriptPath(int position) const
{
    QStandardItemModel* rows = view->shownModel();
    if (!rows)
        return QString();
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QStandardItem* name = rows->item(r, 0);
        if (name && name->data(ProtocolsSupportedThread::position_role).toInt() == position)
            return name->data(ProtocolsSupportedThread::path_role).toString();
    }
    return QString();
}

void ProtocolsSupportedListView::onModelChanged(QStandardItemModel* model)
{
    // take() only compares the pointer, so a queued signal whose model was deleted is dropped here
    // without touching it. Null skips the check and clears the view.
    if (model && !worker->take(model))
        return; // already dropped with the thread
    // From here the model has an owner, whichever way the function ends.
    std::unique_ptr<QStandardItemModel> handed(model);
    if (handed) {
        // The icons are pixmaps: made here, on the GUI thread.
        for (int r = 0; r < handed->rowCount(); ++r) {
            QStandardItem* caps = handed->item(r, 2);
            if (!caps)
                continue;
            // Unpacks the worker's bits in the record's argument order. A mask of 5 is 1 + 4, so
            // the first and third flags are set: decoder and signal builder.
            const int mask = caps->data(ProtocolsSupportedThread::capabilities_role).toInt();
            caps->setData(QVariant::fromValue(ProtocolCapabilitiesItemDelegatePrivate(
                              mask & 1, mask & 2, mask & 4, mask & 8, mask & 16)),
                          Qt::DisplayRole);
        }
    }
    view->onModelChanged(handed.get());
    shown = std::move(handed); // the previous model goes only now that the view left it
    setupHeader();
}

void ProtocolsSupportedListView::setupHeader()
{
    // retranslate() also calls this from the constructor, when there may be no model yet.
    if (!view->model())
        return;
    // Each new model comes without header labels, so they are set again after every handover as
    // well as on a language change.
    auto* rows = qobject_cast<QStandardItemModel*>(view->model());
    if (rows)
        rows->setHorizontalHeaderLabels({tr("Name"), tr("Version"), tr("Capabilities")});
    QHeaderView* header = view->header();
    // The calls below address sections 0 to 2, which have to exist.
    if (header->count() != 3)
        return;
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(14);
    header->setFont(font);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The name takes what the two fixed columns leave: 300 px of a 500 px wide viewport.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    view->setColumnWidth(1, 100);
    view->setColumnWidth(2, 100);
    header->setDefaultAlignment(Qt::AlignCenter);
}

void ProtocolsSupportedListView::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "ProtocolsSupportedListView key" << event->key();
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Typing a letter or digit starts a search: the key is posted again to the filter, so the
        // first character is not lost with the change of focus. event->text() carries its upper or
        // lower case.
        filter->setFocus();
        QApplication::postEvent(filter, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, event->text()));
        return;
    }
    if (!view->model())
        return;
    const QModelIndex current = view->currentIndex();
    const int rows = view->model()->rowCount();
    // The current row stops at both ends. With five rows, Down on row 4 does nothing as 4 + 1 is
    // not below 5; with no current row it starts at row 0.
    if (key == Qt::Key_Up && current.isValid() && current.row() > 0) {
        view->setCurrentIndex(view->model()->index(current.row() - 1, 0));
    } else if (key == Qt::Key_Down && (!current.isValid() || current.row() + 1 < rows)) {
        if (rows > 0)
            view->setCurrentIndex(view->model()->index(current.isValid() ? current.row() + 1 : 0, 0));
    } else if (key == Qt::Key_Escape) {
        // The base handler is not called, so Escape ends here and does not go on to a parent
        // dialog that would close on it.
        view->clearSelection();
    }
}

void ProtocolsSupportedListView::mouseMoveEvent(QMouseEvent* event)
{
    view->repaint();
    QWidget::mouseMoveEvent(event);
}

void ProtocolsSupportedListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ProtocolsSupportedListView::retranslate()
{
    view->setEmptyText(tr("No protocols found."));
    filter->setPlaceholderText(tr("Filter"));
    setupHeader();
}
