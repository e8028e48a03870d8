#pragma once

#include "features/scripting/core/script_id.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

// The Protocols section's list: one row per protocol decoder of the bound
// workspace. A row edits its decoder, shows or hides its results, stops or
// relaunches it, or removes it after a question.
class DecoderDockListWidget : public ScriptDockListWidget
{
    Q_OBJECT

public:
    explicit DecoderDockListWidget(QWidget* parent);

public slots:
    // Removes the decoder, with what it produced, from the workspace and
    // from the list.
    void onDecoderRemove(script::id id);

private slots:
    void onRemoveAsked(qulonglong id);
    void onEdit(qulonglong id);
    void onToggleVisible(qulonglong id);
    void onStop(qulonglong id);
    void onRelaunch(qulonglong id);

protected:
    std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const override;
    ScriptDockItem* createRow(script::base& script) override;
    // The eye follows whether the workspace shows the decoder's results.
    void refreshRow(ScriptDockItem& row, script::base& script) override;
    QMetaObject::Connection watch(Script_manager& manager) override;
};
