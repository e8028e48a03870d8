/*
 * Frames the steps editor with a title, a scroll area and a button that removes all steps. The
 * sequence itself lives in steps_: loading, validity, the list of steps and the model are passed
 * straight through, and the page keeps no copy. Changes travel the other way as the report signal
 * of steps_, which the page sends on as its own.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetmultisteptemplatesmenu.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// scroll_ must stay declared before scrollBar_ and steps_, which take it as parent. The widgets
// all exist before initUI() lays them out and retranslateUi() fills in their texts.
PageVarnetMultiStep::PageVarnetMultiStep(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), title_(new QLabel(this)), row_(new QHBoxLayout),
      scroll_(new QScrollArea(this)), scrollBar_(new Vel_widgets::Vel_scrollbar(scroll_)),
      steps_(new VarnetStepsWidget(scroll_)),
      delete_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::trash_o, QString(), false)),
      templates_(new VarnetMultiStepTemplatesMenu(this))
{
    setAccessibleName(QStringLiteral("PageVarnetMultiStep"));
    setMouseTracking(true);
    initUI();
    retranslateUi();
}

// The colour is written into the style sheet by name, so a new theme reaches the area only when
// the sheet is built again; themeChanged() therefore calls this too.
void PageVarnetMultiStep::styleScrollArea()
{
    scroll_->setStyleSheet(QStringLiteral("QScrollArea {border: 0px solid black; background-color: %1;}")
                               .arg(Vel_widgets::Vel_color::getColor(0).name()));
}

void PageVarnetMultiStep::initUI()
{
    title_->setFont(varnet::page_font(varnet::title_pixels));
    styleScrollArea();
    scroll_->setVerticalScrollBar(scrollBar_);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setContentsMargins(0, 0, 0, 0);
    // Lets the steps area follow the width of the view, which matters because the horizontal
    // scroll bar is switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    // Tab goes to the controls of the steps, not to the area round them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(steps_);

    layout_->addWidget(title_);
    layout_->addSpacing(10);
    layout_->addLayout(row_);
    row_->addWidget(scroll_);
    layout_->addWidget(delete_);

    connect(templates_, &VarnetMultiStepTemplatesMenu::setCurrentAsTemplate, this,
            &PageVarnetMultiStep::setCurrentAsTemplate);
    connect(templates_, &VarnetMultiStepTemplatesMenu::openFTSFile, this, &PageVarnetMultiStep::openFTSFile);
    // The button acts on steps_ directly; the page has no part in the removal.
    connect(delete_, &QAbstractButton::clicked, steps_, &VarnetStepsWidget::onRemoveAllSteps);
    connect(steps_, &VarnetStepsWidget::report, this, &PageVarnetMultiStep::report);
}

void PageVarnetMultiStep::retranslateUi()
{
    title_->setText(tr("Multi step trigger sequence"));
    delete_->setText(tr("Delete all steps"));
    // The log name is not translated, so it stays the same in each language while the label
    // changes.
    delete_->setLogName(
        QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Sequence_Trigger/Delete_all_steps"));
}

void PageVarnetMultiStep::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}

void PageVarnetMultiStep::themeChanged()
{
    styleScrollArea();
    delete_->updateColors();
}

void PageVarnetMultiStep::initialize(Workspace* ws, int num_trig)
{
    // Only 1 selects slot B; another number, such as 2 or -1, falls back to slot A (0).
    steps_->initialize(ws, num_trig == 1 ? 1 : 0);
}

// Without a slot number, slot A is loaded.
void PageVarnetMultiStep::initialize(Workspace* ws)
{
    initialize(ws, 0);
}

bool PageVarnetMultiStep::steps_are_valid() const
{
    return steps_->steps_are_valid();
}

bool PageVarnetMultiStep::steps_is_empty() const
{
    return steps_->steps_is_empty();
}

std::vector<vnt::step_t> PageVarnetMultiStep::steps() const
{
    // Returned by value: changing the vector does not change the sequence on the page.
    return steps_->steps();
}

VarnetStepsData* PageVarnetMultiStep::model() const
{
    return steps_->model();
}

void PageVarnetMultiStep::setCurrentAsTemplate()
{
    qDebug() << "setCurrentAsTemplate";
}

void PageVarnetMultiStep::openFTSFile(const QString& filepath)
{
    qDebug() << "openFTSFile" << filepath;
}
