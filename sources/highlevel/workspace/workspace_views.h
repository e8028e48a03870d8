#pragma once

// The data-view part of a workspace. Here only what the workspace's
// construction wires: the model start and the change notices it receives.

#include <QObject>

#include <atomic>

class Workspace;

class Workspace_Views : public QObject
{
    Q_OBJECT

public:
    Workspace_Views(Workspace* workspace, QObject* parent);

    void init_models();
    bool models_ready() const { return models_ready_; }

public slots:
    void onSignalChanged(bool changed);
    void onAnnotationChanged();

private:
    Workspace* workspace_;
    std::atomic<bool> models_ready_{false};
};
