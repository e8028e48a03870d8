#pragma once

// The editing area of the multi-step page: it owns the sequence model and
// shows the channel legend beside the list of step columns.

#include "features/varnet/vnt_step.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class VarnetStepLegend;
class VarnetStepsData;
class VarnetStepsListWidget;
class Workspace;

class VarnetStepsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VarnetStepsWidget(QWidget* parent);

    // Loads the slot's sequence (0 A, 1 B) and rebuilds every column.
    void initialize(Workspace* ws, int trigger);
    std::vector<vnt::step_t> steps() const;
    bool steps_are_valid() const;
    bool steps_is_empty() const;

    VarnetStepsData* model() const { return data_; }
    VarnetStepsListWidget* list() const { return list_; }
    VarnetStepLegend* legend() const { return legend_; }

public slots:
    void onRemoveStep(int index_step);
    void onRemoveEvent(int index_step, int index_event);
    void onRemoveAllSteps();

signals:
    void report();

private:
    VarnetStepsData* data_;
    QHBoxLayout* layout_;
    VarnetStepLegend* legend_;
    VarnetStepsListWidget* list_;
};
