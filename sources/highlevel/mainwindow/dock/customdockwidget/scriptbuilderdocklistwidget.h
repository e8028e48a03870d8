#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

// The Signal builder section's list: one row per signal builder of the bound
// workspace, edited in the builder wizard, stopped, relaunched, or removed
// after a question. The manager adds and removes builders without a signal
// of their own, so the list also refreshes when a wizard it opened closes.
class ScriptBuilderDockListWidget : public ScriptDockListWidget
{
    Q_OBJECT

public:
    explicit ScriptBuilderDockListWidget(QWidget* parent);

public slots:
    void onScriptBuilderAdd();
    void onScriptBuilderRemove(qulonglong id);
    void onScriptBuilderEdit(qulonglong id);
    // Waits for the builder's worker.
    void onStop(qulonglong id);
    // Builds again for the device's current sample count and period.
    void onRelaunch(qulonglong id);

protected:
    std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const override;
    ScriptDockItem* createRow(script::base& script) override;
    QString logPrefix() const override;
    QMetaObject::Connection watch(Script_manager& manager) override;
};
