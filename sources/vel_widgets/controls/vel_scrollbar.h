#pragma once

#include <QScrollBar>

class QParallelAnimationGroup;
class QPropertyAnimation;

namespace Vel_widgets {

// Overlay scroll bar: a thin strip with a half-transparent handle along the
// far edge of its area; under the mouse it widens and the handle turns
// opaque in a short animation. The rest of the bar shows what lies beneath.
class Vel_scrollbar : public QScrollBar
{
    Q_OBJECT
    Q_PROPERTY(float thickness READ getThickness WRITE setThickness)
    Q_PROPERTY(int alpha READ getAlpha WRITE setAlpha)

public:
    explicit Vel_scrollbar(QWidget* parent);

    float getThickness() const { return thickness; }
    void setThickness(float value);
    int getAlpha() const { return alpha; }
    void setAlpha(int value);

    static constexpr float rest_thickness = 5.0f;
    static constexpr float hover_thickness = 10.0f;
    static constexpr int rest_alpha = 127;
    static constexpr int hover_alpha = 255;
    static constexpr int transition_ms = 100;

protected:
    bool event(QEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // From wherever the previous transition stands.
    void animateTo(float endThickness, int endAlpha);

    float thickness = rest_thickness;
    int alpha = rest_alpha;
    QParallelAnimationGroup* animationGroup;
    QPropertyAnimation* alphaAnimation;
    QPropertyAnimation* thicknessAnimation;
};

} // namespace Vel_widgets
