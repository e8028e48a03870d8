#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"

// The row of one signal builder: hammer and name (edits it), and
// stop-or-relaunch and remove icons. The notch moves 1 px per tick.
class BuilderDockItem : public ScriptDockItem
{
    Q_OBJECT

public:
    BuilderDockItem(QWidget* parent, quint64 script_id, const QString& name);

signals:
    void editBld(qulonglong script_id);
    void deleteBld(qulonglong script_id);
    void stopBld(qulonglong script_id);
    void relaunchBld(qulonglong script_id);

public slots:
    void statusChanged(script::status status) override;

private slots:
    void onEditClicked();
    void onRemoveClicked();
    void onStopClicked();

protected:
    int notchStep() override { return notchDirection(); }
    void zoneClicked(zone target) override;
    bool hasStopZone() const override { return true; }
};
