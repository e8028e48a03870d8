#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

// The Protocols section's list: one row per protocol decoder of the bound
// workspace. A row edits its decoder, shows or hides its results, stops or
// relaunches it, or removes it after a question. Every decoder with a row
// has an entry in the workspace's list of shown decoders.
class DecoderDockListWidget : public ScriptDockListWidget
{
    Q_OBJECT

public:
    explicit DecoderDockListWidget(QWidget* parent);

public slots:
    // Opens the decoder wizard on the bound workspace, without waiting.
    void onDecoderAdd();
    // Asks, then stops the decoder, removes it with its display entry and
    // marks the workspace modified; Cancel changes nothing.
    void onDecoderRemove(qulonglong id);
    void onDecoderEdit(qulonglong id);
    void onTglVisible(qulonglong id);
    // Both wait for the decoder's worker.
    void onStop(qulonglong id);
    // Clears the analog channels the decoder made in its last run first.
    void onRelaunch(qulonglong id);

protected:
    std::vector<std::shared_ptr<script::base>> listedScripts(Script_manager& manager) const override;
    ScriptDockItem* createRow(script::base& script) override;
    QString logPrefix() const override;
    // The eye follows whether the workspace shows the decoder's results.
    void refreshRow(ScriptDockItem& row, script::base& script) override;
    void rowDropped(quint64 id) override;
    QMetaObject::Connection watch(Script_manager& manager) override;
};
