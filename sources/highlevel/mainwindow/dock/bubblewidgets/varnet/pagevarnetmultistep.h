#pragma once

// The trigger editor's page for a multi-step sequence: the steps area in a
// scroll area and "Delete all steps". It owns the templates menu (listed
// by name only: no template is read or written).

#include "features/varnet/vnt_step.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class VarnetMultiStepTemplatesMenu;
class VarnetStepsData;
class VarnetStepsWidget;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_scrollbar;
} // namespace Vel_widgets

class PageVarnetMultiStep : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetMultiStep(QWidget* parent);

    std::vector<vnt::step_t> steps() const;
    VarnetStepsData* model() const;
    VarnetStepsWidget* stepsArea() const { return steps_; }
    Vel_widgets::Vel_button* deleteButton() const { return delete_; }
    VarnetMultiStepTemplatesMenu* templatesMenu() const { return templates_; }
    QScrollArea* scrollArea() const { return scroll_; }
    void themeChanged();

public slots:
    // Loads the sequence of a slot (0 A, 1 B).
    void initialize(Workspace* ws, int num_trig);
    void initialize(Workspace* ws);
    bool steps_are_valid() const;
    bool steps_is_empty() const;

signals:
    void report();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void setCurrentAsTemplate();
    void openFTSFile(const QString& filepath);

private:
    void initUI();
    void retranslateUi();
    void styleScrollArea();

    QVBoxLayout* layout_;
    QLabel* title_;
    QHBoxLayout* row_;
    QScrollArea* scroll_;
    Vel_widgets::Vel_scrollbar* scrollBar_;
    VarnetStepsWidget* steps_;
    Vel_widgets::Vel_button* delete_;
    VarnetMultiStepTemplatesMenu* templates_;
};
