/*
 * The base class fixes the course of a click and leaves the dialog to choose(), which each kind of
 * button overrides. The call blocks until the dialog closes, and only then is the path sent out
 * with the id.
 */
#include "highlevel/scripts/wizard/common/browsebuttons.h"

#include "vel_widgets/controls/vel_file_dialog.h"
#include "vel_widgets/theme/vel_icon_lib.h"

BrowseButton::BrowseButton(const QString& id, QWidget* parent)
    : Vel_widgets::Vel_button(parent, Vel_widgets::Vel_icon_id::folder_open, QString(), false), id_(id)
{
    setText(tr("Browse"));
    // The class's own clicked(QString, QString) hides the inherited signal, hence the QPushButton
    // qualification.
    connect(this, &QPushButton::clicked, this, &BrowseButton::reemitClicked);
}

void BrowseButton::reemitClicked()
{
    emit maintainThisBubbleShown(true);
    const QString path = choose();
    // Sent after a cancelled dialog too, so that the request to stay shown is always taken back,
    // and before the path is handed over.
    emit maintainThisBubbleShown(false);
    emit clicked(id_, path);
}

SaveButton::SaveButton(const QString& id, const QString& filter_, QWidget* parent)
    : BrowseButton(id, parent), filter(filter_)
{
}

QString SaveButton::choose()
{
    return Vel_widgets::file_dialog::getSaveFileName(this, tr("Save file"), QString(), filter);
}

LoadButton::LoadButton(const QString& id, const QString& filter_, QWidget* parent)
    : BrowseButton(id, parent), filter(filter_)
{
}

QString LoadButton::choose()
{
    return Vel_widgets::file_dialog::getOpenFileName(this, tr("Load file"), QString(), filter);
}

PathButton::PathButton(const QString& id, QWidget* parent) : BrowseButton(id, parent) {}

QString PathButton::choose()
{
    return Vel_widgets::file_dialog::getExistingDirectory(this, tr("Choose a directory"), QString());
}
