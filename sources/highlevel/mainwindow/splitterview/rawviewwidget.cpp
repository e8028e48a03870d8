/*
 * Binds the raw item list to a workspace and keeps its search text and scroll position in that
 * workspace's raw settings. bindModel and clearModel swap the delegate and the model together, so
 * cells are not coloured from one workspace while listing another's items.
 */
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"

#include "highlevel/mainwindow/splitterview/rawviewitemdelegate.h"
#include "highlevel/mainwindow/splitterview/rawviewtable.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_views.h"

RawViewWidget::RawViewWidget(QWidget* parent) : DataViewWidget(parent), raw_table(new RawViewTable(this))
{
    setTable(raw_table);
}

QString RawViewWidget::storedText(Workspace* w) const
{
    return w->get_views()->get_raw_settings().text;
}

void RawViewWidget::storeText(Workspace* w, const QString& text)
{
    // The whole struct is read, changed in one field and written back, which leaves the stored
    // scroll position alone.
    RawViewSet set = w->get_views()->get_raw_settings();
    set.text = text;
    w->get_views()->set_raw_settings(set);
}

int RawViewWidget::storedScroll(Workspace* w) const
{
    return w->get_views()->get_raw_settings().scroll;
}

void RawViewWidget::storeScroll(Workspace* w, int value)
{
    RawViewSet set = w->get_views()->get_raw_settings();
    set.scroll = value;
    w->get_views()->set_raw_settings(set);
}

void RawViewWidget::bindModel(Workspace* w)
{
    replaceDelegate(new RawViewItemDelegate(this, w));
    raw_table->modelChanged(w->get_views()->get_raw_model());
}

// A model change only repaints the viewport. The connection is returned so that the caller can cut
// it later.
QMetaObject::Connection RawViewWidget::connectModelChanged(Workspace* w)
{
    return connect(w->get_views(), &Workspace_Views::rawModelChanged, raw_table->viewport(),
                   QOverload<>::of(&QWidget::update));
}

void RawViewWidget::clearModel()
{
    replaceDelegate(new RawViewItemDelegate(this, nullptr));
    raw_table->modelChanged(nullptr);
}
