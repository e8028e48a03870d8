#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QLayout;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QVBoxLayout;

namespace Vel_widgets {

class Vel_toolbox_button;

// A collapsible section: a header above a content area that opens in two
// chained 50 ms animations, first the height, then the opacity (expanding),
// or first the opacity, then the height (collapsing). While a chain runs,
// every repaint asks the owner to re-lay itself out (updateParent()). An
// open section at rest follows its content's layout at once (a row shown or
// hidden, a text wrapped anew at another width).
class Vel_toolbox : public QWidget
{
    Q_OBJECT

public:
    Vel_toolbox(QWidget* parent, const QString& title, bool isNew = false);
    ~Vel_toolbox() override;

    // Installs the content; the section is collapsed afterwards, at once.
    void setContentLayout(QLayout* layout);
    void setTitle(const QString& title);
    void setLogName(const QString& name);
    void setHighlight(bool highlight);
    bool getHighlight() const;
    // Checking expands, unchecking collapses.
    void setChecked(bool checked);
    bool isChecked() const;
    // The header's state: disabling collapses the section first.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    // Re-colours the header and, unless it is styled from above, the content.
    void updateColors();
    // The content takes its colours from a style sheet above the section (a
    // page whose own sheet covers every section alike): the section drops the
    // content's own sheet, so that a theme change restyles the content once,
    // from there, and not a second time from here.
    void setContentStyledFromAbove();

    bool isAnimating() const { return animating; }
    Vel_toolbox_button* header() const { return headerButton; }

    static constexpr int step_ms = 50;
    // Full opacity would make the effect drop out and the content jump.
    static constexpr double expanded_opacity = 0.999999;

signals:
    void toggled(bool checked);
    void expandFinished(Vel_toolbox* box);
    void updateParent();
    void pressedWhileDisabled();

public slots:
    // Re-fits an expanded section to its content; a collapsed one stays.
    void adjustSize();
    // Takes the header's "new" badge off without telling anyone.
    void updateMark();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private slots:
    void onCollapseOrExpand(bool b);
    void onFadeOutEnd();
    void onExpandEnd();
    void onAnimFinish();
    void onExpandFinished();
    void debugOpacity(double opacity);

private:
    // Which step of a chain the running animation belongs to.
    enum class Phase {
        Idle,
        GrowHeights,
        FadeIn,
        FadeOut,
        ShrinkHeights,
        RefitHeights,
    };

    void stopAnimations();
    void animateHeights(int to);
    void animateOpacity(double to);
    int contentHeight() const;
    void onHeightsFinished();
    void onOpacityFinished();

    QVBoxLayout* mainLayout;
    QWidget* content;
    Vel_toolbox_button* headerButton;
    QParallelAnimationGroup* heightGroup;
    QPropertyAnimation* maxHeightAnimation;
    QPropertyAnimation* minHeightAnimation;
    QGraphicsOpacityEffect* opacityEffect;
    QPropertyAnimation* opacityAnimation;
    bool animating = false;
    bool contentStyledFromAbove = false;
    Phase phase = Phase::Idle;
    bool resetting = false;
};

} // namespace Vel_widgets
