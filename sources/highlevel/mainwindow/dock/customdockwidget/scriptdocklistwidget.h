#pragma once

#include "features/scripting/status.h"
#include "highlevel/workspace/workspace.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;
class ScriptDockItem;
class Script_manager;


namespace script {
class base;
}

// What the dock's three script lists share: one row per script of the bound
// workspace's script manager, in the manager's order, refreshed when the
// manager announces a change, rebuilt from scratch on every binding and
// theme change. A dropped row is destroyed from the event loop, as it may be
// the one whose click is being handled.
class ScriptDockListWidget : public QWidget
{
    Q_OBJECT

public:
    // Re-colours the list and builds every row again in the theme's colours.
    void themeChanged();

    Workspace* workspace() const { return ws.data(); }
    int rowCount() const { return rows.size(); }
    ScriptDockItem* rowAt(int index) const { return rows.value(index).data(); }

signals:
    void sizeAdjusted();

public slots:
    // Drops every row, then binds ws (none unbinds) and lists its scripts.
    void initialize(Workspace* ws);
    // Brings the rows in step with the bound workspace's scripts.
    void actualizeList();

protected:
    explicit ScriptDockListWidget(QWidget* parent);

    // The scripts this list shows, in the manager's order.
    virtual std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const = 0;
    // A new row for the script, with the list as parent and its clicks
    // connected to the list.
    virtual ScriptDockItem* createRow(script::base& script) = 0;
    // The start of the rows' click-log names, the instance name following;
    // empty for rows that log nothing.
    virtual QString logPrefix() const { return QString(); }
    // Brings a listed row's own state in step with its script on every
    // refresh.
    virtual void refreshRow(ScriptDockItem& row, script::base& script);
    // Connects the manager's change announcement to actualizeList().
    virtual QMetaObject::Connection watch(Script_manager& manager) = 0;

    Script_manager* manager() const;
    // The removal question; true when the user confirmed. Without a title
    // and text, the protocol question.
    bool confirmRemoval();
    bool confirmRemoval(const QString& title, const QString& text);
    // A row whose script left the manager's list is being dropped by a
    // refresh (not by a rebinding).
    virtual void rowDropped(quint64 id);
    // Drops the row of that id, if it is still listed.
    void dropRow(quint64 id);

private:
    void dropRowAt(int index);
    // A new row, the list's last, takes its place in the Tab order.
    void placeInTabOrder(ScriptDockItem& row);
    // Passes a script's new status to its row, if listed.
    void onScriptStatus(quint64 id, script::status status);

    QPointer<Workspace> ws;
    QVBoxLayout* rows_layout;
    QList<QSharedPointer<ScriptDockItem>> rows;
    // One watch of each at a time: binding again replaces them.
    QMetaObject::Connection manager_watch;
    QMetaObject::Connection status_watch;
};
