#pragma once

#include "vel_widgets/controls/vel_checkbox.h"

// The kit's check box with a small id that it adds to its notifications, so
// one slot can serve a whole row of boxes built from data.
class VelCheckBox : public Vel_widgets::Vel_checkbox
{
    Q_OBJECT

public:
    VelCheckBox(QWidget* parent, const QString& text);
    VelCheckBox(qint8 id, QWidget* parent, const QString& text);

    qint8 id() const { return boxId; }

public slots:
    void changeId(qint8 id);

signals:
    void clickedChanged(bool checked, qint8 id);
    void stateChanged(int state, qint8 id);

private slots:
    void reemitClicked(bool checked);
    void reemitStateChanged(int state);

private:
    qint8 boxId;
};
