#pragma once

// The fixed column at the left of the step list: the channel labels on
// their colours, one row per channel.

#include <QListWidget>

class VarnetStepWidget;
class VarnetStepsData;

class VarnetStepLegend : public QListWidget
{
    Q_OBJECT

public:
    VarnetStepLegend(QWidget* parent, VarnetStepsData* data);

    // Follows the model's channel count.
    void refresh(VarnetStepsData* data);
    VarnetStepWidget* column() const { return column_; }

private:
    VarnetStepWidget* column_;
};
