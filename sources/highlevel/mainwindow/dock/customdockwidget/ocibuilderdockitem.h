#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"

// The row of the pattern-generator script: hammer and name (edits it) and a
// remove icon; no stop or relaunch. A status equal to the last one is
// ignored, so a repeated "running" does not restart the animation.
class OCIBuilderDockItem : public ScriptDockItem
{
    Q_OBJECT

public:
    OCIBuilderDockItem(QWidget* parent, quint64 script_id, const QString& name);

signals:
    void editBld(qulonglong script_id);
    void deleteBld(qulonglong script_id);

public slots:
    void statusChanged(script::status status) override;

private slots:
    void onEditClicked();
    void onRemoveClicked();

protected:
    int notchStep() override { return notchDirection(); }
    void zoneClicked(zone target) override;
    bool hasStopZone() const override { return false; }
};
