#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class Workspace;

// Counts a dialog as open on the workspace it works on (Workspace::
// dialog_opened) from the hold's making until the dialog finishes or goes,
// whichever comes first: a close of the workspace asked meanwhile waits for
// it, so that the dialog never works on a workspace that has gone. A child
// of the dialog.
class WorkspaceDialogHold : public QObject
{
    Q_OBJECT

public:
    WorkspaceDialogHold(QDialog* dialog, Workspace* ws);
    ~WorkspaceDialogHold() override;

private:
    void release();

    QPointer<Workspace> workspace_;
};
