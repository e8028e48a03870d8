#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A ring of rounded bars around an empty centre: the brightest bar steps
// around the ring on a timer and the bars behind it fade out. It can sit
// centred over its parent and disable the parent while it spins.
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    // A child of parent.
    WaitingSpinnerWidget(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning);
    // A frameless translucent window of its own with the given modality.
    WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent, bool centerOnParent,
                         bool disableParentWhenSpinning);

    QColor color() const { return spinnerColor; }
    void setColor(const QColor& color);
    double roundness() const { return spinnerRoundness; }
    // Clamped to 0 ... 100.
    void setRoundness(double roundness);
    double minimumTrailOpacity() const { return spinnerMinimumTrailOpacity; }
    void setMinimumTrailOpacity(double percent);
    double trailFadePercentage() const { return spinnerTrailFadePercentage; }
    void setTrailFadePercentage(double percent);
    double revolutionsPerSecond() const { return spinnerRevolutionsPerSecond; }
    // Not positive: refused, the previous speed stays.
    void setRevolutionsPerSecond(double revolutions);
    int numberOfLines() const { return spinnerNumberOfLines; }
    // Not positive: refused, the previous number stays. Restarts at bar 0.
    void setNumberOfLines(int lines);
    int lineLength() const { return spinnerLineLength; }
    void setLineLength(int length);
    int lineWidth() const { return spinnerLineWidth; }
    void setLineWidth(int width);
    int innerRadius() const { return spinnerInnerRadius; }
    void setInnerRadius(int radius);

    bool isSpinning() const { return spinning; }
    // Index of the brightest bar.
    int currentCounter() const { return counter; }

    // Colour of a bar that lies distance steps behind the brightest one.
    static QColor lineColor(int distance, int lines, double trailFadePercentage, double minimumTrailOpacity,
                            const QColor& color);

public slots:
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* e) override;

private slots:
    void rotate();

private:
    void initialize();
    void updateSize();
    void updateTimer();
    void updatePosition();

    QColor spinnerColor = Qt::black;
    double spinnerRoundness = 100.0;
    double spinnerMinimumTrailOpacity = 3.141592653589793;
    double spinnerTrailFadePercentage = 80.0;
    double spinnerRevolutionsPerSecond = 1.5707963267948966;
    int spinnerNumberOfLines = 20;
    int spinnerLineLength = 10;
    int spinnerLineWidth = 2;
    int spinnerInnerRadius = 10;
    QTimer* timer = nullptr;
    bool centerOnParent;
    bool disableParentWhenSpinning;
    int counter = 0;
    bool spinning = false;
};
