/*
 * Opens and closes a content area under a checkable header in timed steps that are chained by
 * signals. The header's toggled signal is relayed as the section's own, which starts
 * onCollapseOrExpand(); when an animation finishes, its handler looks at phase to choose the next
 * step. The animating flag covers the whole chain and makes paintEvent() call on the owner. Code
 * that stops or restarts an animation must keep phase and animating in step with it, because a
 * finished signal carries no hint of the step it belonged to.
 */
#include "vel_widgets/sections/vel_toolbox.h"

#include "vel_widgets/sections/vel_laid_out.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace Vel_widgets {

namespace {
const char* const section_content_style = "QWidget { background-color: %1; border: none; }";
}

Vel_toolbox::Vel_toolbox(QWidget* parent, const QString& title, bool isNew)
    : QWidget(parent), mainLayout(new QVBoxLayout()), content(new QWidget(this)),
      headerButton(new Vel_toolbox_button(this, title, isNew)),
      heightGroup(new QParallelAnimationGroup(this)),
      maxHeightAnimation(new QPropertyAnimation(content, "maximumHeight")),
      minHeightAnimation(new QPropertyAnimation(content, "minimumHeight")),
      opacityEffect(new QGraphicsOpacityEffect(this)),
      opacityAnimation(new QPropertyAnimation(opacityEffect, "opacity", this))
{
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mainLayout);

    content->setStyleSheet(QString::fromLatin1(section_content_style)
                               .arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    content->setMinimumHeight(0);
    // Equal lower and upper bounds fix the height, here at 0. The height steps move both bounds
    // together for the same reason: with only one of them, the layout could still choose another
    // height.
    content->setMaximumHeight(0);
    content->setGraphicsEffect(opacityEffect);
    opacityEffect->setOpacity(0.0);

    maxHeightAnimation->setStartValue(0);
    minHeightAnimation->setStartValue(0);
    opacityAnimation->setStartValue(0.0);
    // The group takes ownership of both animations, so deleting it in the destructor deletes them
    // as well. It reports finished once for the pair, which lets onHeightsFinished() run once per
    // step.
    heightGroup->addAnimation(maxHeightAnimation);
    heightGroup->addAnimation(minHeightAnimation);

    mainLayout->addWidget(headerButton, 0);
    mainLayout->addWidget(content, 0);
    mainLayout->addStretch(1);

    // Layout requests go to the content widget and not to the section, so the section has to
    // listen in on them here.
    content->installEventFilter(this);

    connect(headerButton, &QPushButton::toggled, this, &Vel_toolbox::toggled);
    // Connected before an owner can connect, so the section's own handler runs first and an
    // owner's slot for toggled() finds the new chain already started.
    connect(this, &Vel_toolbox::toggled, this, &Vel_toolbox::onCollapseOrExpand);
    connect(headerButton, &Vel_toolbox_button::pressedWhileDisabled, this,
            &Vel_toolbox::pressedWhileDisabled);
    connect(heightGroup, &QAbstractAnimation::finished, this, &Vel_toolbox::onHeightsFinished);
    connect(opacityAnimation, &QAbstractAnimation::finished, this, &Vel_toolbox::onOpacityFinished);
}

Vel_toolbox::~Vel_toolbox()
{
    // The animations target the content: they go before it does.
    phase = Phase::Idle;
    // With phase already Idle, a finished signal arriving during the stops would fall into the
    // default branch and start no further step.
    heightGroup->stop();
    opacityAnimation->stop();
    delete heightGroup;
    delete opacityAnimation;
}

void Vel_toolbox::setContentLayout(QLayout* layout)
{
    stopAnimations();
    animating = false;
    phase = Phase::Idle;
    // A widget that has a layout does not accept another, so the old one must go first. Deleting a
    // layout does not delete the widgets it arranged.
    delete content->layout();
    content->setLayout(layout);
    if (layout)
        layout->setContentsMargins(30, 0, 0, 0);
    content->setMinimumHeight(0);
    content->setMaximumHeight(0);
    opacityEffect->setOpacity(0.0);
    content->hide();
    // The owner still hears the header's toggled(false); the section is
    // simply collapsed at once instead of through the animations.
    resetting = true;
    // This emits only if the header was checked. The relayed signal still reaches
    // onCollapseOrExpand(), which returns at once while resetting is set and so leaves the bounds
    // and the opacity as set above.
    headerButton->setChecked(false);
    resetting = false;
}

void Vel_toolbox::setTitle(const QString& title)
{
    headerButton->setText(title);
    headerButton->update();
    update();
}

void Vel_toolbox::setLogName(const QString& name)
{
    headerButton->setLogName(name);
}

void Vel_toolbox::setHighlight(bool highlight)
{
    headerButton->setHighlight(highlight);
}

bool Vel_toolbox::getHighlight() const
{
    return headerButton->getHighlight();
}

void Vel_toolbox::setChecked(bool checked)
{
    headerButton->setChecked(checked);
}

bool Vel_toolbox::isChecked() const
{
    return headerButton->isChecked();
}

// Replaces the non-virtual QWidget::setEnabled() and acts on the header alone, so the content is
// not disabled with it. A call through a QWidget pointer bypasses this and disables the whole
// section without collapsing it.
void Vel_toolbox::setEnabled(bool enabled)
{
    if (!enabled)
        headerButton->setChecked(false);
    headerButton->setEnabled(enabled);
}

bool Vel_toolbox::isEnabled() const
{
    return headerButton->isEnabled();
}

void Vel_toolbox::updateColors()
{
    if (!contentStyledFromAbove)
        content->setStyleSheet(QString::fromLatin1(section_content_style)
                                   .arg(Vel_color::getColor(Vel_color::Role::Background).name()));
    headerButton->updateColors();
}

void Vel_toolbox::setContentStyledFromAbove()
{
    contentStyledFromAbove = true;
    content->setStyleSheet(QString());
}

void Vel_toolbox::updateMark()
{
    headerButton->clearNewMark();
    headerButton->update();
}

void Vel_toolbox::debugOpacity(double opacity)
{
    qDebug() << "opacity :" << opacity;
}

void Vel_toolbox::stopAnimations()
{
    heightGroup->stop();
    maxHeightAnimation->stop();
    minHeightAnimation->stop();
    opacityAnimation->stop();
}

// Without a layout the height is 0, so expanding an empty section still runs through its steps and
// ends normally.
int Vel_toolbox::contentHeight() const
{
    return content->layout() ? content->layout()->sizeHint().height() : 0;
}

// Each bound starts from where it stands now, so a step that was cut short is taken up without a
// jump: a collapse interrupted at 60 px reopens from 60, not from 0.
void Vel_toolbox::animateHeights(int to)
{
    for (QPropertyAnimation* animation : {maxHeightAnimation, minHeightAnimation}) {
        animation->setDuration(step_ms);
        animation->setStartValue(animation == maxHeightAnimation ? content->maximumHeight()
                                                                 : content->minimumHeight());
        animation->setEndValue(to);
    }
    heightGroup->start();
}

void Vel_toolbox::animateOpacity(double to)
{
    opacityAnimation->setDuration(step_ms);
    opacityAnimation->setStartValue(opacityEffect->opacity());
    opacityAnimation->setEndValue(to);
    opacityAnimation->start();
}

void Vel_toolbox::onCollapseOrExpand(bool b)
{
    if (resetting)
        return;
    stopAnimations();
    // A stale signal: the header has moved on.
    if (headerButton->isChecked() != b)
        return;
    if (b) {
        // Shown before it is measured, because a layout leaves hidden widgets out of its size
        // hint, and showing the content of a visible section brings its children up too.
        content->show();
        phase = Phase::GrowHeights;
        animateHeights(contentHeight());
    } else {
        // The content stays shown through the fade and the shrinking. It is hidden in
        // onHeightsFinished() once its height has reached 0.
        phase = Phase::FadeOut;
        animateOpacity(0.0);
    }
    animating = true;
    update();
}

// Only the three phases that move heights are handled. Opening goes from GrowHeights to FadeIn to
// Idle, closing from FadeOut to ShrinkHeights to Idle.
void Vel_toolbox::onHeightsFinished()
{
    switch (phase) {
    case Phase::GrowHeights:
        onExpandEnd();
        break;
    case Phase::ShrinkHeights:
        phase = Phase::Idle;
        content->hide();
        onAnimFinish();
        break;
    case Phase::RefitHeights:
        // Refitted in the middle of an expansion: the fade-in still follows;
        // otherwise the section is at rest again.
        if (opacityEffect->opacity() < expanded_opacity) {
            onExpandEnd();
        } else {
            phase = Phase::Idle;
            onAnimFinish();
        }
        break;
    default:
        break;
    }
}

void Vel_toolbox::onOpacityFinished()
{
    switch (phase) {
    case Phase::FadeIn:
        phase = Phase::Idle;
        content->update();
        onExpandFinished();
        onAnimFinish();
        break;
    case Phase::FadeOut:
        onFadeOutEnd();
        break;
    default:
        break;
    }
}

void Vel_toolbox::onExpandEnd()
{
    animating = true;
    phase = Phase::FadeIn;
    animateOpacity(expanded_opacity);
}

void Vel_toolbox::onFadeOutEnd()
{
    animating = true;
    phase = Phase::ShrinkHeights;
    animateHeights(0);
}

void Vel_toolbox::onExpandFinished()
{
    emit expandFinished(this);
}

void Vel_toolbox::onAnimFinish()
{
    animating = false;
}

// Hides the non-virtual QWidget::adjustSize(). Called in mid-expansion at 80 px, it heads from 80
// to the newly measured height, and as the opacity is still below its final value,
// onHeightsFinished() goes on with the fade-in.
void Vel_toolbox::adjustSize()
{
    if (!headerButton->isChecked())
        return;
    stopAnimations();
    content->show();
    showLaidOutWidgets(content->layout());
    // The owner follows the heights as for an expansion.
    animating = true;
    phase = Phase::RefitHeights;
    animateHeights(contentHeight());
}

bool Vel_toolbox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::Enter:
    case QEvent::Leave:
        update();
        break;
    case QEvent::Wheel:
        activateWindow();
        update();
        // isEnabled() is the header's state here. Returning false leaves the wheel event
        // unhandled, so Qt offers it to the parent, which may be a scroll area.
        if (!isEnabled())
            return false;
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool Vel_toolbox::eventFilter(QObject* watched, QEvent* e)
{
    // The content's layout asks for another height: an open section at rest
    // takes it (an animation running takes its own target, and the owner
    // refits once the section has opened).
    if (watched == content && e->type() == QEvent::LayoutRequest && phase == Phase::Idle && !animating &&
        headerButton->isChecked()) {
        // If the content at rest now wants 260 px instead of 200, both bounds go to 260 without an
        // animation. The request itself is then passed on, so the content still handles it.
        const int height = contentHeight();
        if (content->minimumHeight() != height || content->maximumHeight() != height) {
            content->setMinimumHeight(height);
            content->setMaximumHeight(height);
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Vel_toolbox::paintEvent(QPaintEvent* e)
{
    // At rest nothing is sent, so an owner whose re-layout repaints the section does not keep
    // triggering itself once the chain has ended.
    if (animating)
        emit updateParent();
    QWidget::paintEvent(e);
}

} // namespace Vel_widgets
