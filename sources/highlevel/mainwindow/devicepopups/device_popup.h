#pragma once

// What every device settings popup shares: the current workspace (kept as a
// guarded, non-owning pointer), the family check, the themed style sheet,
// the hide request and the step after a write.

#include "highlevel/workspace/workspace.h"
#include "hw/device_identification.h"

#include <QPointer>
#include <QWidget>

class Workspace_device;

class DevicePopup : public QWidget
{
    Q_OBJECT

public:
    DevicePopup(hw::device_t family, QWidget* parent);

    hw::device_t family() const { return family_; }
    Workspace* workspace() const { return workspace_; }

    // Restyles the popup and its themed children in the current theme.
    virtual void themeChanged();

    // "background-color: <role 0>;border: none;color: <role 1>;"
    static QString themedStyleSheet();

signals:
    // The popup wants its bubble hidden.
    void onHide();

public slots:
    // Reloads the controls from the current workspace.
    virtual void actualise() = 0;
    // Writes the edited values to the current workspace.
    virtual void onApply() = 0;
    // Another workspace (or none) becomes current: a copy read from the
    // previous one is dropped and the popup asks to be hidden, so nothing
    // edited for one workspace can reach another.
    virtual void workspaceChanged(Workspace* from, Workspace* to);
    void onHideNeed();

protected:
    // The device part of the current workspace when its family is the
    // popup's (any family for a popup of family none); null otherwise.
    Workspace_device* familyDevice() const;
    // After every write: the workspace has unsaved changes.
    void markWritten();
    // Forgets the configuration copy read from the previous workspace.
    virtual void dropCopy() {}

private:
    hw::device_t family_;
    QPointer<Workspace> workspace_;
    // A workspace was given (it may have gone since).
    bool hadWorkspace_ = false;
};
