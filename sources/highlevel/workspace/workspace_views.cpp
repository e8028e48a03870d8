#include "highlevel/workspace/workspace_views.h"

Workspace_Views::Workspace_Views(Workspace* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace)
{}

void Workspace_Views::init_models()
{
    models_ready_ = true;
}

void Workspace_Views::onSignalChanged(bool) {}

void Workspace_Views::onAnnotationChanged() {}
