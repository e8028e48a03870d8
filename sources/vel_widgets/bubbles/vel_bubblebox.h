#pragma once

#include <QWidget>

class QColor;
class QGraphicsOpacityEffect;
class QGridLayout;
class QPolygon;
class QPropertyAnimation;
class QRegion;

namespace Vel_widgets {

class Vel_bubble_manager;
class Vel_popup_input_watch;

// Base of every bubble: a frameless pop-up beside its anchor widget that
// points at it with an arrow and fades. It is a Qt::Popup window, as menus
// and combo-box lists are: a click outside it, a second press on its anchor
// or Escape closes it, combo lists open inside it, and the keys go back to
// the window it came from once it has closed.
// Where the desktop shows no transparency (no compositing manager, asked at
// every show) the bubble is opaque: its window is cut to the body and the
// arrow, the body's corners are square and it does not fade.
class Vel_bubblebox : public QWidget
{
    Q_OBJECT

public:
    enum Side : int {
        RightOfAnchor = 0, // arrow on the bubble's left edge
        BelowAnchor = 1,   // arrow on the top edge
        LeftOfAnchor = 2,  // arrow on the right edge
    };
    // Full opacity is just under 1.0: an opacity of exactly 1 switches the
    // effect off, and the fade animations would then start with a jump.
    static constexpr double full_opacity = static_cast<double>(0.999999f);
    static constexpr double faded_opacity = 0.3;
    static constexpr int arrow_size_px = 13;
    static constexpr int arrow_margin_px = 18;

    // The anchor is also the parent. The bubble stays hidden until shown.
    Vel_bubblebox(QWidget* anchor, int side);

    void addWidget(QWidget* w);
    void removeWidget(QWidget* w);
    // False while a dialog opened from the bubble runs (setAllowHide).
    bool hideOnDeactivate() const { return dialogDepth == 0; }
    // The size the bubble fits itself to.
    QSize bubbleLayoutSizeHint() const;

    int getSide() const { return side; }
    int getArrowOffset() const { return arrowOffset; }
    double currentOpacity() const;

    // A show handler may find nothing to show and hide the bubble at once:
    // that hide waits until the showing is done. Qt counts a popup as open
    // only once its show handlers have run, and a bubble hidden before that
    // would stay Qt's open popup and take every click and key.
    void setVisible(bool visible) override;

public slots:
    // true before a dialog opened from the bubble, false once it has closed.
    // A popup keeps the pointer and the keys, and Qt closes it for a modal
    // dialog: the bubble steps aside for the dialog and, when it was shown,
    // comes back after it. Calls may nest.
    void setAllowHide(bool b);
    void onOpacityBubbles();

protected:
    bool event(QEvent* e) override;
    // Tab and Shift+Tab go round the bubble's shown controls in the order
    // they show, whatever the order they were made in.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

    // Fixes the bubble's size to what its content asks for.
    void fitToContent();
    // Steps shared with the painting of subclasses: the background outside
    // the body, then the body in a fill colour with its outline and arrow.
    void clearAndFitShape(QPainter& painter);
    void paintBody(QPainter& painter, const QColor& fill);
    void fadeTo(double opacity, int duration_ms);
    void placeBesideAnchor();
    int extentAlongSide() const;
    bool hasBody() const { return side >= RightOfAnchor && side <= LeftOfAnchor; }

    QGridLayout* bubbleLayout() const { return contentGrid; }

    int arrowOffset = 200;

private:
    QRect bodyRect() const;
    QPolygon arrowFill() const;
    QRegion arrowPixels() const;
    void clampArrowOffset();
    void paintArrow(QPainter& painter);
    // Takes the desktop's answer on transparency, and the window shape that
    // goes with it.
    void followDesktop();
    void updateWindowShape();

    QWidget* anchor;
    QGridLayout* contentGrid;
    Vel_bubble_manager* manager;
    QGraphicsOpacityEffect* opacityEffect;
    QPropertyAnimation* opacityAnimation;
    // While the bubble is open: the Escape of a list inside it, and the
    // pointer's way into the bubble or the waveform view.
    Vel_popup_input_watch* inputWatch;
    // Dialogs opened from the bubble still running, and whether the bubble
    // was shown when the first of them opened.
    int dialogDepth = 0;
    bool showAfterDialog = false;
    bool showing = false;
    bool hideOnceShown = false;
    // Whether the desktop showed transparency when the bubble was last shown.
    bool seeThrough = true;
    int side;
};

} // namespace Vel_widgets
