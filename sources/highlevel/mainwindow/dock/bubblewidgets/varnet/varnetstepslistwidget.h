#pragma once

// The horizontal list of the multi-step editor: one column per step, then
// the add column. It turns the columns' requests into edits of the model
// and keeps one column more than there are steps; columns are bound to
// indexes, so edits only add or remove columns at the end.

#include "features/varnet/vnt_step.h"

#include <QListWidget>

class QMimeData;
class VarnetStepWidget;
class VarnetStepsData;

class VarnetStepsListWidget : public QListWidget
{
    Q_OBJECT

public:
    VarnetStepsListWidget(QWidget* parent, VarnetStepsData* data);

    // 25 per channel + 70.
    static int heightFor(int channels) { return 25 * channels + 70; }
    VarnetStepWidget* column(int row) const;
    // The drag data of a step: its payload under "Zelvaro/varnetstep".
    static QMimeData* stepMimeData(int trig_index);

signals:
    // Columns of index >= row refresh their time editors.
    void refreshRowsAfter(int row);

public slots:
    void setData(VarnetStepsData* data);
    void appendStep();
    void appendStep(vnt::step_t new_step);
    void insertStep(vnt::step_t new_step, int trig_index);
    void moveStep(int trig_index_src, int trig_index_trg);
    void deleteStep(int trig_index);

private slots:
    void onStartMoveAction(int trig_index);
    void resizeFor(VarnetStepWidget* widget, QSize size);

private:
    void addColumn(int index);
    void removeLastRow();
    void showEnd();

    VarnetStepsData* data_;
};
