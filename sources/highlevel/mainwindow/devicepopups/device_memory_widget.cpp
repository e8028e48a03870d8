/*
 * Holds one memory split as two sample counts, capture_ and generator_, and keeps the sliders, the
 * time entries and the bar in step with them. actualise() reads the device record and fixes which
 * parts may be edited; after that a drag, a slider change, a typed time or the reset button alters
 * the counts. Drags only snap and balance the sliders, whose valueChanged then stores the counts,
 * while typed times store them directly and move the sliders with signals blocked.
 * onCheckIfValid() enables or disables Ok, and onApply() merges the counts into the record as it
 * stands then.
 */
#include "highlevel/mainwindow/devicepopups/device_memory_widget.h"

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/kt/kt_capabilities.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/custom/velmemoryusage.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString capture_key = QStringLiteral("cap");
const QString generator_key = QStringLiteral("gen");

// Both generator modes map to one split, so onApply() still accepts the record when only the loop
// choice differs. Every mode not named here counts as capture only.
DeviceMemoryWidget::split_t splitOfMode(kt::opmode mode)
{
    switch (mode) {
    case kt::opmode::mixed:
        return DeviceMemoryWidget::split_mixed;
    case kt::opmode::gen:
    case kt::opmode::gen_once:
        return DeviceMemoryWidget::split_generator;
    default:
        return DeviceMemoryWidget::split_capture;
    }
}

int memoryCount32(std::uint64_t count)
{
    // Limits the count before narrowing it: 5000000000 becomes 2147483647, where a bare cast would
    // wrap to 705032704.
    return static_cast<int>(std::min<std::uint64_t>(count, std::numeric_limits<int>::max()));
}

// v rounded up to the next multiple of step (any remainder rounds up).
int snapUp(int v, int step)
{
    // The step is a tenth of the slider's maximum, so it is 0 for a maximum below 10, and the
    // modulo below would divide by zero.
    if (step <= 0) {
        return v;
    }
    // With step 100, 730 leaves 30 and becomes 800, while 700 stays. The callers turn negative
    // values away first.
    const int rest = v % step;
    return rest == 0 ? v : v - rest + step;
}

} // namespace

DeviceMemoryWidget::DeviceMemoryWidget(QWidget* parent)
    : DevicePopup(hw::device_t::kt, parent), title_(new QLabel(this)),
      reset_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::refresh, QString())),
      bar_(new VelMemoryUsage(this)), captureLabel_(new QLabel(this)), captureTime_(new VelTimeEdit(this)),
      captureSlider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this)), generatorLabel_(new QLabel(this)),
      generatorTime_(new VelTimeEdit(this)),
      generatorSlider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this)),
      loop_(new Vel_widgets::Vel_checkbox(this, QString())),
      ok_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      cancel_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString()))
{
    setFixedWidth(480);
    title_->setFont(DeviceFormPopup::popupFont(18));
    captureLabel_->setFont(DeviceFormPopup::popupFont(14));
    generatorLabel_->setFont(DeviceFormPopup::popupFont(14));
    bar_->addSection(capture_key, QString(), QColor(QStringLiteral("#b9e0a5")));
    bar_->addSection(generator_key, QString(), QColor(QStringLiteral("#f8cecc")));

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(title_, 0, Qt::AlignLeft);
    header->addStretch(1);
    header->addWidget(reset_);
    layout->addLayout(header);
    auto* grid = new QGridLayout;
    grid->addWidget(bar_, 0, 0, 1, 4);
    grid->addWidget(captureLabel_, 1, 0);
    grid->addWidget(captureTime_, 1, 1, 1, 2);
    grid->addWidget(captureSlider_, 1, 3);
    grid->addWidget(generatorLabel_, 2, 0);
    grid->addWidget(generatorTime_, 2, 1, 1, 2);
    grid->addWidget(generatorSlider_, 2, 3);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(loop_);
    // Stays hidden until actualise() finds a generator mode.
    loop_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    ok_->setDefault(true);

    connect(reset_, &QAbstractButton::clicked, this, &DeviceMemoryWidget::onReset);
    // textChanged also fires for text set by the program, so the handler runs after showTime() as
    // well as after typing.
    connect(captureTime_, &QLineEdit::textChanged, this, &DeviceMemoryWidget::onCaptureValueWrite2);
    connect(captureSlider_, &QSlider::valueChanged, this, &DeviceMemoryWidget::onCaptureValueChanged);
    // sliderMoved comes only from a user's drag, whereas valueChanged also follows setValue().
    // That lets the drag handler call setValue() without calling itself.
    connect(captureSlider_, &QSlider::sliderMoved, this, &DeviceMemoryWidget::onCaptureValueMoved);
    connect(generatorTime_, &QLineEdit::textChanged, this, &DeviceMemoryWidget::onGeneratorValueWrite2);
    connect(generatorSlider_, &QSlider::valueChanged, this, &DeviceMemoryWidget::onGeneratorValueChanged);
    connect(generatorSlider_, &QSlider::sliderMoved, this, &DeviceMemoryWidget::onGeneratorValueMoved);
    connect(ok_, &QAbstractButton::clicked, this, &DeviceMemoryWidget::onApply);
    connect(cancel_, &QAbstractButton::clicked, this, &DeviceMemoryWidget::onHideNeed);
    retranslate();
}

void DeviceMemoryWidget::retranslate()
{
    reset_->setText(tr("Reset to default"));
    title_->setText(tr("Overall memory usage:"));
    captureLabel_->setText(tr("Capture period"));
    generatorLabel_->setText(tr("Generator period"));
    bar_->setSectionText(capture_key, tr("Capture period"));
    bar_->setSectionText(generator_key, tr("Generator period"));
    cancel_->setText(tr("Cancel"));
    ok_->setText(tr("Ok"));
    loop_->setText(tr("Loop generated signal"));
    reset_->setLogName(QStringLiteral("KTMemoryConfig/Reset_to_default"));
    cancel_->setLogName(QStringLiteral("KTMemoryConfig/Cancel"));
    ok_->setLogName(QStringLiteral("KTMemoryConfig/Apply"));
    loop_->setLogName(QStringLiteral("KTMemoryConfig/Loop_generated_Signal"));
    adjustSize();
}

void DeviceMemoryWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    DevicePopup::changeEvent(event);
}

void DeviceMemoryWidget::hideEvent(QHideEvent* event)
{
    // Hiding the popup by other means than its buttons is reported too. A listener that hides it
    // in answer to onHide therefore gets the signal a second time.
    DevicePopup::hideEvent(event);
    emit onHide();
}

void DeviceMemoryWidget::themeChanged()
{
    DevicePopup::themeChanged();
    captureTime_->updateColors();
    generatorTime_->updateColors();
    captureSlider_->updateColors();
    generatorSlider_->updateColors();
    loop_->updateColors();
    cancel_->updateColors();
    ok_->updateColors();
}

int DeviceMemoryWidget::roundTo4(int v)
{
    // 1001 leaves 1 and becomes 1000; 1002 leaves 2 and becomes 1004.
    const int rest = v % 4;
    return rest >= 2 ? v - rest + 4 : v - rest;
}

void DeviceMemoryWidget::workspaceChanged(Workspace* from, Workspace* to)
{
    // The base must go first: it drops the old split and stores the new workspace, which
    // actualise() then reads through familyDevice().
    DevicePopup::workspaceChanged(from, to);
    if (to != nullptr) {
        actualise();
    }
}

void DeviceMemoryWidget::actualise()
{
    Workspace_device* device = familyDevice();
    // Without a matching device the controls stay as they are. After a workspace change split_ is
    // then still split_none, which keeps onApply() from writing.
    if (device == nullptr) {
        return;
    }
    const kt::config copy = device->get_kt_config();
    split_ = splitOfMode(copy.mode);
    generatorMode_ = split_ == split_generator;
    loop_->setVisible(generatorMode_);
    total_ = static_cast<int>(kt::caps_factory(device->get_model()).memory_samples);
    frequency_ = copy.clk;
    loop_->setChecked(copy.mode == kt::opmode::gen);
    // Sets which sliders are enabled for this split. It also puts default counts in place, so the
    // record's own depths have to be loaded after it.
    onReset(true);
    setMemorySample(total_, memoryCount32(copy.cap_depth), memoryCount32(copy.gen_depth));
    // Without a sampling frequency no time can be shown or read.
    const bool timed = frequency_ > 0;
    captureTime_->setEnabled(timed && split_ != split_generator);
    generatorTime_->setEnabled(timed && split_ != split_capture);
}

void DeviceMemoryWidget::setMemorySample(int total, int capture, int generator)
{
    argTotal_ = total;
    argCapture_ = capture;
    argGenerator_ = generator;
    bar_->setRange(0, total);
    total_ = std::max(0, total);
    capture_ = std::max(0, capture);
    generator_ = std::max(0, generator);
    // A depth left in the record for the part this mode doesn't use is shown as 0; otherwise
    // onCheckIfValid() would refuse the split.
    if (split_ == split_capture) {
        generator_ = 0;
    } else if (split_ == split_generator) {
        capture_ = 0;
    }
    for (auto* slider : {captureSlider_, generatorSlider_}) {
        // A narrower range can clamp the slider's value and emit valueChanged, which would
        // overwrite the counts just assigned above.
        const QSignalBlocker blocker(slider);
        slider->setRange(0, total_);
        // One step is a tenth of the memory, the same grid that the drag handlers snap to: 100 for
        // a total of 1000.
        slider->setPageStep(slider->maximum() / 10);
        slider->setSingleStep(slider->maximum() / 10);
    }
    setSliderQuietly(captureSlider_, capture_);
    setSliderQuietly(generatorSlider_, generator_);
    onMemoryValueChanged();
}

void DeviceMemoryWidget::setSliderQuietly(Vel_widgets::Vel_slider* slider, int value)
{
    // With valueChanged blocked, the count the caller has already stored isn't rounded and spread
    // to the other controls again.
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void DeviceMemoryWidget::showTime(VelTimeEdit* entry, int samples)
{
    // Guards the division. At 50000000 Hz, 1000000 samples show as 0.02 s.
    if (frequency_ > 0) {
        entry->setTime(static_cast<double>(samples) / frequency_, time_format_t::seconds);
    }
}

double DeviceMemoryWidget::entrySamples(const VelTimeEdit* entry) const
{
    return static_cast<double>(frequency_) * entry->value(time_format_t::seconds);
}

void DeviceMemoryWidget::onMemoryValueChanged()
{
    // The time entries can call their text handlers while being written, and those may adjust the
    // counts. The check therefore comes last, so that Ok reflects what the counts ended up as.
    updateMemoryBar();
    // Each entry reads its written time back into samples.
    showTime(captureTime_, capture_);
    showTime(generatorTime_, generator_);
    onCheckIfValid();
}

void DeviceMemoryWidget::updateMemoryBar()
{
    bar_->setSectionValue(capture_key, capture_, false);
    bar_->setSectionValue(generator_key, generator_, false);
}

void DeviceMemoryWidget::onCheckIfValid()
{
    bool valid = true;
    switch (split_) {
    case split_capture:
        valid = capture_ > 0 && generator_ == 0;
        break;
    case split_generator:
        valid = capture_ == 0 && generator_ > 0;
        break;
    case split_mixed:
        // The generator may not get more than the capture. Of a total of 1000, 600 and 400 pass,
        // but 400 and 600 don't. The sum is taken in 64 bits because two large int counts could
        // overflow.
        valid = capture_ > 0 && generator_ > 0 && capture_ >= generator_ &&
                static_cast<qint64>(capture_) + generator_ <= total_;
        break;
    // split_none leaves Ok enabled; onApply() is what refuses it.
    default:
        break;
    }
    ok_->setEnabled(valid);
}

void DeviceMemoryWidget::onMixedMode()
{
    captureSlider_->setEnabled(true);
    generatorSlider_->setEnabled(true);
    // Signals stay live here, so valueChanged stores each rounded count. Equal halves meet both
    // mixed rules: 500 and 500 of 1000.
    captureSlider_->setValue(total_ / 2);
    generatorSlider_->setValue(total_ / 2);
    onMemoryValueChanged();
}

void DeviceMemoryWidget::onCaptureOnly()
{
    captureSlider_->setEnabled(true);
    captureSlider_->setValue(total_);
    generatorSlider_->setValue(0);
    generatorSlider_->setEnabled(false);
    // A slider that already had its value emitted nothing, so the entries, the bar and Ok are
    // refreshed explicitly.
    onMemoryValueChanged();
}

void DeviceMemoryWidget::onGenerateOnly()
{
    captureSlider_->setValue(0);
    captureSlider_->setEnabled(false);
    generatorSlider_->setEnabled(true);
    generatorSlider_->setValue(total_);
    onMemoryValueChanged();
}

// The argument is ignored; it matches the button's clicked(bool). split_none takes the mixed
// branch.
void DeviceMemoryWidget::onReset(bool)
{
    switch (split_) {
    case split_capture:
        onCaptureOnly();
        break;
    case split_generator:
        onGenerateOnly();
        break;
    default:
        onMixedMode();
        break;
    }
}

void DeviceMemoryWidget::onCaptureValueChanged(int v)
{
    capture_ = roundTo4(v);
    onMemoryValueChanged();
}

void DeviceMemoryWidget::onGeneratorValueChanged(int v)
{
    generator_ = roundTo4(v);
    onMemoryValueChanged();
}

// Snaps the dragged capture up to the step grid and makes the generator give way. With a total of
// 1000, step 100 and the generator at 500, a drag to 730 gives 800 and 200. A drag to 950 snaps to
// 1000, which leaves the generator less than a step, so the result is 900 and 100.
void DeviceMemoryWidget::onCaptureValueMoved(int v)
{
    if (v < 0) {
        return;
    }
    const int step = captureSlider_->maximum() / 10;
    int c = snapUp(v, step);
    int g = generatorSlider_->value();
    switch (split_) {
    case split_generator:
        c = 0;
        break;
    case split_mixed:
        // In mixed mode each part keeps at least one step, and the generator is held at or below
        // the capture.
        c = std::max(c, step);
        g = std::max(g, step);
        g = std::min(g, c);
        if (c + g > total_) {
            g = total_ - c;
            if (g < step) {
                c = total_ - step;
                g = step;
            }
        }
        break;
    case split_capture:
        c = std::max(c, step);
        g = 0;
        break;
    default:
        break;
    }
    // The counts aren't written here: setValue() emits valueChanged, and the value handlers store
    // them.
    captureSlider_->setValue(c);
    if (generatorSlider_->value() != g) {
        generatorSlider_->setValue(g);
    }
}

// Mirrors the capture drag, except that the capture must stay at least as large. With a total of
// 1000 and the capture at 800, a drag to 330 gives 400 for the generator and 600 for the capture.
// A drag to 630 snaps to 700, which would leave the capture only 300, so both get 500.
void DeviceMemoryWidget::onGeneratorValueMoved(int v)
{
    if (v < 0) {
        return;
    }
    const int step = generatorSlider_->maximum() / 10;
    int g = snapUp(v, step);
    int c = captureSlider_->value();
    switch (split_) {
    case split_generator:
        g = std::max(g, step);
        c = 0;
        break;
    case split_mixed:
        c = std::max(c, step);
        g = std::max(g, step);
        c = std::max(c, g);
        if (c + g > total_) {
            c = total_ - g;
            if (c < g) {
                c = static_cast<int>(total_ * 0.5);
                g = c;
            }
        }
        break;
    case split_capture:
        g = 0;
        break;
    default:
        break;
    }
    generatorSlider_->setValue(g);
    if (captureSlider_->value() != c) {
        captureSlider_->setValue(c);
    }
}

void DeviceMemoryWidget::onCaptureValueWrite2(QString)
{
    // Without a frequency each time would convert to 0 samples and wipe the count.
    if (frequency_ == 0) {
        return;
    }
    const double n = entrySamples(captureTime_);
    // A time outside the memory leaves the last accepted counts alone and only disables Ok. The
    // range is tested before the cast, as a double too large for an int can't be converted.
    if (n > total_ || n < 0) {
        ok_->setEnabled(false);
        return;
    }
    capture_ = roundTo4(static_cast<int>(n));
    setSliderQuietly(captureSlider_, capture_);
    // The edited part wins. With a total of 1000 and the generator at 400, typing the time of 700
    // samples cuts the generator to 300.
    if (capture_ > total_ - generator_) {
        generator_ = total_ - capture_;
        setSliderQuietly(generatorSlider_, generator_);
    }
    updateMemoryBar();
    // Writing the other entry can run its handler, which writes this one in turn. That goes no
    // further once a write leaves the text unchanged, since textChanged needs a real change.
    showTime(generatorTime_, generator_);
    onCheckIfValid();
}

void DeviceMemoryWidget::onGeneratorValueWrite2(QString)
{
    if (frequency_ == 0) {
        return;
    }
    const double n = entrySamples(generatorTime_);
    if (n > total_ || n < 0) {
        ok_->setEnabled(false);
        return;
    }
    generator_ = roundTo4(static_cast<int>(n));
    setSliderQuietly(generatorSlider_, generator_);
    // Unlike a drag, this doesn't keep the capture the larger part. With a total of 1000 and the
    // capture at 800, typing 600 samples leaves the capture 400, and in mixed mode Ok is disabled.
    if (generator_ > total_ - capture_) {
        capture_ = total_ - generator_;
        setSliderQuietly(captureSlider_, capture_);
    }
    updateMemoryBar();
    showTime(captureTime_, capture_);
    onCheckIfValid();
}

void DeviceMemoryWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || split_ == split_none) {
        return;
    }
    // Only the split and the loop choice are merged into the record as it
    // is now; a run mode changed meanwhile makes the split meaningless, so
    // the popup shows the record again instead of writing.
    kt::config config = device->get_kt_config();
    if (splitOfMode(config.mode) != split_) {
        actualise();
        return;
    }
    // The checkbox chooses only between the two generator modes; capture and mixed modes keep
    // their run mode.
    if (config.mode == kt::opmode::gen || config.mode == kt::opmode::gen_once) {
        config.mode = loop_->isChecked() ? kt::opmode::gen : kt::opmode::gen_once;
    }
    // The values judged by onCheckIfValid(), multiples of 4.
    config.cap_depth = static_cast<std::uint64_t>(capture_);
    config.gen_depth = static_cast<std::uint64_t>(generator_);
    // The record is stored and the workspace marked before the signals go out, so a listener to
    // onValueChanged already finds the new split.
    device->set_kt_config(config);
    markWritten();
    emit onValueChanged();
    emit onHide();
}
