#pragma once

// The capture-period list popup shared by the four families: a column of
// fixed sample counts, each with the capture time it gives at the stored
// sampling rate, beside a vertical slider. Every choice (slider, click on a
// count, wheel turn) is written at once and announced by sampleApply; a
// choice of the entry already selected writes nothing.

#include "highlevel/mainwindow/devicepopups/device_popup.h"

#include <QList>
#include <QVector>

#include <memory>

class QGridLayout;
class QLabel;

namespace Vel_widgets {
class Vel_slider;
}

class CapturePeriodWidget : public DevicePopup
{
    Q_OBJECT

public:
    // values: the counts offered, largest first.
    CapturePeriodWidget(hw::device_t family, QVector<qint64> values, QWidget* parent);

    const QVector<qint64>& values() const { return values_; }
    // Index of the highlighted count; -1 when none is.
    int selectedIndex() const { return selected_; }
    QStringList labelTexts() const;
    QLabel* label(int index) const;
    Vel_widgets::Vel_slider* slider() const { return slider_; }

    void themeChanged() override;

    // The tables of counts: PE6 (10^10 down to 10^6) and the others (10^12
    // down to 10^6), in 1-2-5 steps.
    static QVector<qint64> pe6Counts();
    static QVector<qint64> wideCounts();

signals:
    // A new count was written to the workspace's configuration.
    void sampleApply();

public slots:
    void actualise() override;
    void onApply() override;
    void onSliderChange(int value);

protected:
    // The family's part: take a fresh copy from the device (the family is
    // already checked), and what the popup reads from and writes into it.
    virtual void readCopy(Workspace_device& device) = 0;
    virtual bool hasCopy() const = 0;
    virtual qint64 storedSamples() const = 0;
    // Sampling rate in Hz for the time texts; 0 shows counts alone.
    virtual double timeRate() const = 0;
    virtual void writeSamples(Workspace_device& device, qint64 samples) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuildLabels(double rate);
    // Selects and writes the entry; nothing for the selected one.
    void choose(int index);
    int sliderValueOf(int index) const { return values_.size() - 1 - index; }

    QVector<qint64> values_;
    int selected_ = -1;
    QList<std::shared_ptr<QLabel>> labels_;
    Vel_widgets::Vel_slider* slider_;
    QGridLayout* grid_;
};
