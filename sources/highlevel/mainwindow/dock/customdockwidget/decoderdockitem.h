#pragma once

#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"

// The row of one protocol decoder: an eye that toggles whether its results
// show, its name (edits it), and stop-or-relaunch and remove icons. Its notch
// moves by the time since the previous tick, so a late tick catches up.
class DecoderDockItem : public ScriptDockItem
{
    Q_OBJECT

public:
    DecoderDockItem(QWidget* parent, quint64 script_id, const QString& name);

    bool isResultVisible() const { return visible; }

signals:
    void editDec(qulonglong script_id);
    void tglVisible(qulonglong script_id);
    void deleteDec(qulonglong script_id);
    void stopDec(qulonglong script_id);
    void relaunchDec(qulonglong script_id);

public slots:
    void statusChanged(script::status status) override;
    void visibleChanged(bool visible);

private slots:
    void onEditClicked();
    void onRemoveClicked();
    void onVisibleClicked();
    void onStopClicked();

protected:
    int notchStep() override;
    void zoneClicked(zone target) override;
    // No stop zone while the decoder is stopping.
    bool hasStopZone() const override { return getStatus() != script::status::stopping; }
    bool visibleState() const override { return visible; }

private:
    bool visible = true;
};
