#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

// The Signal builder section's list: one row per signal builder of the bound
// workspace, edited in the builder wizard, stopped, or removed after a
// question. The manager adds and removes builders without a signal of their
// own, so the list also refreshes when a wizard it opened closes.
class ScriptBuilderDockListWidget : public ScriptDockListWidget
{
    Q_OBJECT

public:
    explicit ScriptBuilderDockListWidget(QWidget* parent);

public slots:
    void onBuilderAdd();
    void onBuilderRemove(qulonglong id);
    void onBuilderEdit(qulonglong id);

private slots:
    void onStop(qulonglong id);

protected:
    std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const override;
    ScriptDockItem* createRow(script::base& script) override;
    QMetaObject::Connection watch(Script_manager& manager) override;
};
