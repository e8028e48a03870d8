#pragma once

// A 150 x 150 px picture of an input threshold: a rising edge from
// "Logic 0" to "Logic 1" crossed at mid-height by a dashed line, labelled
// with the threshold voltage. The owner sets the device's threshold range
// and the threshold (both in millivolts); the picture does not depend on
// the range, and the line never moves.

#include <QWidget>

class VT7GthresholdSchema : public QWidget
{
    Q_OBJECT

public:
    explicit VT7GthresholdSchema(QWidget* parent);

    void setRange(int minimum, int maximum);
    void setThreshold(int millivolts);

    int rangeMinimum() const { return minimum_; }
    int rangeMaximum() const { return maximum_; }
    int threshold() const { return threshold_; }
    // The label under the line: the threshold in volts, 4 digits, "V".
    QString thresholdText() const;

    static constexpr int side = 150;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 3000;
    int threshold_ = 1750;
};
