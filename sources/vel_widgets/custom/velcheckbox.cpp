/*
 * Repeats the check box's click and state signals with boxId added, read at the moment of sending,
 * so changeId() affects later notifications only.
 */
#include "vel_widgets/custom/velcheckbox.h"

#include <QDebug>

VelCheckBox::VelCheckBox(QWidget* parent, const QString& text) : VelCheckBox(-1, parent, text) {}

VelCheckBox::VelCheckBox(qint8 id, QWidget* parent, const QString& text)
    : Vel_widgets::Vel_checkbox(parent, text, false), boxId(id)
{
    setAccessibleName(QStringLiteral("VelCheckBox"));
    Vel_widgets::Vel_checkbox::setText(text);
    connect(this, &QCheckBox::clicked, this, &VelCheckBox::reemitClicked);
    // The own stateChanged with two arguments hides the base signal's name, hence the explicit
    // QCheckBox overload.
    connect(this, qOverload<int>(&QCheckBox::stateChanged), this, &VelCheckBox::reemitStateChanged);
}

void VelCheckBox::changeId(qint8 id)
{
    qDebug() << Q_FUNC_INFO;
    boxId = id;
}

void VelCheckBox::reemitClicked(bool checked)
{
    emit clickedChanged(checked, boxId);
}

void VelCheckBox::reemitStateChanged(int state)
{
    emit stateChanged(state, boxId);
}
