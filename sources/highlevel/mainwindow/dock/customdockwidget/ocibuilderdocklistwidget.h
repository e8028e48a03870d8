#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

// The Pattern generator section's list: the workspace's pattern-generator
// script, edited in the builder wizard or removed after a question.
class OCIBuilderDockListWidget : public ScriptDockListWidget
{
    Q_OBJECT

public:
    explicit OCIBuilderDockListWidget(QWidget* parent);

public slots:
    void onBuilderAdd();
    void onBuilderRemove(qulonglong id);
    void onBuilderEdit(qulonglong id);

protected:
    std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const override;
    ScriptDockItem* createRow(script::base& script) override;
    QMetaObject::Connection watch(Script_manager& manager) override;
};
