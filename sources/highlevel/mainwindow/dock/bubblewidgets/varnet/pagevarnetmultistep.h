#pragma once

// The trigger editor's page for a multi-step sequence. Its editing views are
// not built yet: it keeps the slot's stored sequence in its model, so an
// Apply of another mode stores that sequence unchanged, and it answers that
// it cannot be applied.

#include "features/varnet/vnt_step.h"

#include <QWidget>

#include <vector>

class QLabel;
class VarnetStepsData;
class Workspace;

class PageVarnetMultiStep : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetMultiStep(QWidget* parent);

    bool steps_are_valid() const { return false; }
    bool steps_is_empty() const;
    std::vector<vnt::step_t> steps() const;
    VarnetStepsData* model() const { return model_; }
    void themeChanged() {}

public slots:
    void initialize(Workspace* ws, int num_trig = 0);

signals:
    void report();

private:
    VarnetStepsData* model_;
};
