/*
 * Pairs one dialog_opened() with one dialog_ended(), from the finished signal or the destructor.
 */
#include "highlevel/scripts/wizard/common/workspacedialoghold.h"

#include "highlevel/workspace/workspace.h"

#include <QDialog>

WorkspaceDialogHold::WorkspaceDialogHold(QDialog* dialog, Workspace* ws) : QObject(dialog), workspace_(ws)
{
    if (workspace_)
        workspace_->dialog_opened();
    connect(dialog, &QDialog::finished, this, &WorkspaceDialogHold::release);
}

WorkspaceDialogHold::~WorkspaceDialogHold()
{
    release();
}

void WorkspaceDialogHold::release()
{
    if (workspace_)
        workspace_->dialog_ended();
    // Makes the second call do nothing, so the count is not lowered twice.
    workspace_ = nullptr;
}
