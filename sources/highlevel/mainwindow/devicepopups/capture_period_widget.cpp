/*
 * Keeps a column of sample counts, a vertical slider and the stored count in step. actualise()
 * goes from the device to the display: it has the family class read a copy, finds the stored count
 * in the table and rebuilds the texts. Slider moves, clicks and wheel turns go the other way,
 * through choose() and onApply() to the family's writeSamples(). Entry 0 is the largest count and
 * sits at the top, where a vertical slider has its maximum, so list index and slider value run in
 * opposite directions.
 */
#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"

#include "global/textformat/engineering_notation.h"
#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int capture_period_width = 220;

QString countText(double value)
{
    return QString::fromStdString(engineering_notation(value, 3).text);
}

// Adds each power of ten with its half and its fifth: 10^7 gives 10^7, 5x10^6 and 2x10^6, and then
// 10^6 stands alone so that nothing falls below it. The top must be a power of ten for the list to
// end exactly there. From 10^10 this makes 13 entries, from 10^12 it makes 19.
QVector<qint64> countsDownTo1e6(qint64 top)
{
    QVector<qint64> counts;
    for (qint64 decade = top; decade >= 1000000; decade /= 10) {
        counts << decade;
        if (decade > 1000000) {
            counts << decade / 2 << decade / 5;
        }
    }
    return counts;
}

} // namespace

CapturePeriodWidget::CapturePeriodWidget(hw::device_t family, QVector<qint64> values, QWidget* parent)
    : DevicePopup(family, parent), values_(std::move(values)),
      slider_(new Vel_widgets::Vel_slider(Qt::Vertical, this)), grid_(new QGridLayout)
{
    setFixedWidth(capture_period_width);
    slider_->setPageStep(1);
    slider_->setSingleStep(1);
    slider_->setContentsMargins(0, 0, 0, 0);
    setLayout(grid_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    // Rate 0 shows the counts alone. The real rate comes from timeRate(), which is pure virtual
    // and cannot be called while this base class is being constructed; actualise() supplies it
    // later. This call also sets the slider's range, so it must precede setValue().
    rebuildLabels(0.0);
    if (!labels_.isEmpty()) {
        selected_ = 0;
    }
    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(sliderValueOf(selected_));
    }
    grid_->addWidget(slider_, 0, 0, values_.size(), 1, Qt::AlignVCenter);
    grid_->addItem(new QSpacerItem(capture_period_width, 5, QSizePolicy::Minimum, QSizePolicy::Minimum),
                   values_.size(), 0, 1, 2);
    connect(slider_, &QSlider::valueChanged, this, &CapturePeriodWidget::onSliderChange);
}

QVector<qint64> CapturePeriodWidget::pe6Counts()
{
    return countsDownTo1e6(10000000000LL);
}

QVector<qint64> CapturePeriodWidget::wideCounts()
{
    return countsDownTo1e6(1000000000000LL);
}

QStringList CapturePeriodWidget::labelTexts() const
{
    QStringList texts;
    for (const auto& label : labels_) {
        texts << label->text();
    }
    return texts;
}

QLabel* CapturePeriodWidget::label(int index) const
{
    return index >= 0 && index < labels_.size() ? labels_.at(index).get() : nullptr;
}

// Replaces the labels because their texts depend on the rate. The shared pointers own them, and
// clearing the list destroys them; they also have this widget as parent, but the list goes before
// the base class deletes its children.
void CapturePeriodWidget::rebuildLabels(double rate)
{
    for (const auto& label : labels_) {
        grid_->removeWidget(label.get());
    }
    labels_.clear();
    int heightTotal = 0;
    for (int i = 0; i < values_.size(); ++i) {
        const double count = static_cast<double>(values_.at(i));
        QString text = countText(count);
        if (rate > 0.0) {
            // Count divided by rate is the capture time in seconds: 10^9 samples at 10^8 Hz take
            // 10 s.
            text += QStringLiteral("\t(") + countText(count / rate) + QStringLiteral("s)");
        }
        auto label = std::make_shared<QLabel>(text, this);
        label->setContentsMargins(10, 0, 0, 0);
        label->setFont(DeviceFormPopup::popupFont(14));
        grid_->addWidget(label.get(), i, 1);
        const int hint = label->sizeHint().height();
        // The first row adds half its height, making the slider half a row shorter than the
        // column. Thirteen rows of 20 pixels give 250, not 260.
        heightTotal += i == 0 ? hint / 2 : hint;
        labels_ << label;
    }
    slider_->setRange(0, std::max(0, static_cast<int>(labels_.size()) - 1));
    slider_->setFixedHeight(heightTotal);
}

void CapturePeriodWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    readCopy(*device);
    const qint64 stored = storedSamples();
    // A count off the table highlights nothing: no entry claims a value
    // that is not stored, and any choice then writes.
    selected_ = static_cast<int>(values_.indexOf(stored));
    rebuildLabels(timeRate());
    if (selected_ >= 0) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(sliderValueOf(selected_));
    }
    adjustSize();
    update();
}

void CapturePeriodWidget::onSliderChange(int value)
{
    // With 13 entries, slider value 12 is index 0, the largest count, and value 0 is index 12, the
    // smallest.
    choose(values_.size() - 1 - value);
}

// The meeting point of slider, click and wheel. The selection is stored before onApply() runs,
// because that method writes the count at selected_.
void CapturePeriodWidget::choose(int index)
{
    if (index == selected_ || index < 0 || index >= values_.size()) {
        return;
    }
    selected_ = index;
    // After a slider move the value already matches. After a click the handle has to follow, with
    // signals blocked so that it does not call choose() again.
    if (slider_->value() != sliderValueOf(index)) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(sliderValueOf(index));
    }
    update();
    onApply();
}

void CapturePeriodWidget::onApply()
{
    if (selected_ < 0 || selected_ >= values_.size()) {
        return;
    }
    Workspace_device* device = familyDevice();
    // Only a copy read from the current workspace is written back.
    if (device == nullptr || !hasCopy()) {
        return;
    }
    // The signal comes last, so a receiver that reads the configuration finds the new count there.
    writeSamples(*device, values_.at(selected_));
    markWritten();
    emit sampleApply();
}

void CapturePeriodWidget::themeChanged()
{
    DevicePopup::themeChanged();
    slider_->updateColors();
    update();
}

void CapturePeriodWidget::paintEvent(QPaintEvent* event)
{
    using Vel_widgets::Vel_color;
    const QString accent =
        QStringLiteral("color: %1;").arg(Vel_color::getColor(Vel_color::Role::Accent).name());
    const QString text = QStringLiteral("color: %1;").arg(Vel_color::getColor(Vel_color::Role::Text).name());
    for (int i = 0; i < labels_.size(); ++i) {
        QLabel* label = labels_.at(i).get();
        const QString wanted = label->underMouse() || i == selected_ ? accent : text;
        // Setting a style sheet causes another repaint, so doing it unconditionally here would
        // keep the widget painting without end. Colours are chosen while painting because they
        // depend on the mouse position as well as on the selection.
        if (label->styleSheet() != wanted) {
            label->setStyleSheet(wanted);
        }
    }
    DevicePopup::paintEvent(event);
}

void CapturePeriodWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        for (int i = 0; i < labels_.size(); ++i) {
            // Label geometry and event position are both in this widget's coordinates, so they
            // compare directly.
            if (labels_.at(i)->geometry().contains(event->pos())) {
                // A click on the scale is a click on the slider: it takes the focus.
                slider_->setFocus(Qt::MouseFocusReason);
                choose(i);
                break;
            }
        }
    }
    DevicePopup::mousePressEvent(event);
}

void CapturePeriodWidget::wheelEvent(QWheelEvent* event)
{
    // One step per event, towards larger counts for a positive delta; the
    // slider's range stops it at either end. Over the labels as over the
    // slider: in a popup, only once the slider has the focus.
    if (!slider_->takesWheel()) {
        event->ignore();
        return;
    }
    const int step = event->angleDelta().y() > 0 ? 1 : -1;
    // Signals are not blocked here: the change runs through onSliderChange() and is written at
    // once. At either end the value stays the same, no signal is sent and nothing is written.
    slider_->setValue(slider_->value() + step);
    event->accept();
}
