#pragma once

#include "vel_widgets/bubbles/vel_bubblebox.h"

#include <QStringList>

#include <memory>
#include <vector>

class QGridLayout;
class QLabel;
class QSpacerItem;

namespace Vel_widgets {

class Vel_slider;

// The mechanics the two slider bubbles share: a vertical slider beside a
// column of labels. With n labels, slider position p stands for label
// n - 1 - p, so position 0 is the bottom (smallest) label. Every change of
// the selection is reported at once through the subclass's valueApply.
class Vel_bubbleslider_base : public Vel_bubblebox
{
    Q_OBJECT

public:
    explicit Vel_bubbleslider_base(QWidget* anchor);
    ~Vel_bubbleslider_base() override;

    void setValues(const QStringList& texts);
    // The text of the selected label; empty while none is selected.
    QString getCurrentText() const;
    int getCurrentIndex() const;
    void updateColors();

    // The labels of the current scale (the bubble may hold more, hidden).
    int count() const { return shown; }
    QLabel* label(int listIndex) const;
    Vel_slider* sliderWidget() const { return slider; }

public slots:
    void onSliderChange(int val);
    void onButtonOK();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    // Emits valueApply for the selected label.
    virtual void applyCurrent() = 0;
    // The text of the label at a slider position, or empty.
    QString textAtPosition(int position) const;
    void moveSliderTo(int position);

    int currentIndex = -1;

private:
    QWidget* content;
    QGridLayout* grid;
    Vel_slider* slider;
    std::vector<std::unique_ptr<QLabel>> labels;
    int shown = 0;
    QSpacerItem* spacer = nullptr;
};

} // namespace Vel_widgets
