/*
 * Lets the user pick a sampling rate as a division of a base clock, with the family's subclass
 * supplying the divisors and the access to the record. actualise() reads the record, rebuilds the
 * choices and selects the stored rate. After that the slider's position is the index into
 * divisors_ that both the info text and onApply() use, while the combo box mirrors it. Nothing
 * reaches the device before onApply().
 */
#include "highlevel/mainwindow/devicepopups/sampling_rate_widget.h"

#include "global/textformat/engineering_notation.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString unitText(double value, const char* unit)
{
    return QString::fromStdString(engineering_notation(value, 3).text) + QLatin1String(unit);
}

} // namespace

SamplingRateWidget::SamplingRateWidget(hw::device_t family, std::uint32_t baseClock, const QString& modelWord,
                                       QWidget* parent)
    : DeviceFormPopup(family, parent), baseClock_(baseClock), modelWord_(modelWord),
      rateLabel_(new QLabel(this)), slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this)),
      combo_(new Vel_widgets::Vel_combobox(this)), info_(new Vel_widgets::Vel_infobox(this, QString()))
{
    setFixedWidth(350);
    rateLabel_->setFont(popupFont(14));

    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(rateLabel_);
    rateRow->addWidget(slider_, 1);
    rateRow->addWidget(combo_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel());
    layout->addLayout(rateRow);
    layout->addWidget(info_);
    layout->addLayout(buttonRow());
    layout->addStretch(1);

    // A provisional range: actualise() replaces it with one position per divisor.
    slider_->setRange(0, 255);
    connect(slider_, &QSlider::valueChanged, this, &SamplingRateWidget::onSliderValueChanged);
    connect(combo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SamplingRateWidget::onComboIndexChanged);
    // Inside a constructor this runs this class's own version, which needs modelWord_ and the
    // labels already set up.
    retranslate();
}

void SamplingRateWidget::retranslate()
{
    titleLabel()->setText(tr("Configure sampling rate"));
    rateLabel_->setText(tr("Sampling rate"));
    setButtonTexts(QStringLiteral("Mainwindow/Dock/Device_%1/SamplingRate").arg(modelWord_));
}

void SamplingRateWidget::themeChanged()
{
    DeviceFormPopup::themeChanged();
    slider_->updateColors();
    combo_->updateColors();
    info_->updateColors();
}

void SamplingRateWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    readCopy(*device);
    // Fetched after readCopy() and before the selection, because the selected index refers to this
    // list.
    divisors_ = divisorList(*device);
    // With a 250 MHz base and a stored 25 MHz the quotient is 10, which is index 2 in a list 1, 2,
    // 10, 20. A quotient missing from the list gives -1, raised to 0.
    const std::uint32_t rate = storedRate();
    // A rate of 0 matches nothing and selects the highest rate; the quotient
    // is truncated, so a rate a little below an offered one selects it.
    const int selected =
        rate == 0 ? 0 : std::max(0, static_cast<int>(divisors_.indexOf(static_cast<int>(baseClock_ / rate))));
    {
        // Clearing and refilling the combo box changes its current index; unblocked, the handlers
        // would move the slider while the list is half built.
        const QSignalBlocker comboBlocker(combo_);
        const QSignalBlocker sliderBlocker(slider_);
        combo_->clear();
        for (int divisor : divisors_) {
            combo_->addItem(unitText(static_cast<double>(baseClock_) / divisor, "Hz"));
        }
        // The last position is the last divisor; an empty list gives the range 0 to 0.
        slider_->setRange(0, std::max(0, static_cast<int>(divisors_.size()) - 1));
        combo_->setCurrentIndex(selected);
        combo_->setFixedWidth(100);
        slider_->setValue(selected);
    }
    // The blocked signals updated nothing, so the text is refreshed here.
    updateInfoText();
}

// Slider and combo box set each other. The comparison ends the exchange once both hold the same
// index.
void SamplingRateWidget::onSliderValueChanged(int value)
{
    if (combo_->currentIndex() != value) {
        combo_->setCurrentIndex(value);
    }
    updateInfoText();
}

void SamplingRateWidget::onComboIndexChanged(int index)
{
    if (slider_->value() != index) {
        slider_->setValue(index);
    }
    updateInfoText();
}

void SamplingRateWidget::updateInfoText()
{
    const int index = slider_->value();
    // Before the first actualise() the list is empty, so there is no rate to show.
    if (index < 0 || index >= divisors_.size()) {
        return;
    }
    // A 250 MHz clock divided by 10 gives 25 MHz and a resolution of 1 / 25 MHz = 40 ns.
    const double frequency = static_cast<double>(baseClock_) / divisors_.at(index);
    // The box fits its height to its width: give it the row's width first,
    // so that the popup is not sized for a narrow, tall box.
    const QMargins margins = layout()->contentsMargins();
    info_->resize(std::max(info_->width(), width() - margins.left() - margins.right()), info_->height());
    info_->setText(tr("Clock : ") + unitText(frequency, "Hz") + QStringLiteral("\n") +
                   tr("Sampling resolution : ") + unitText(1.0 / frequency, "s"));
    // Comes after setText(), as the new text can change the height the popup needs.
    adjustSize();
}

void SamplingRateWidget::onApply()
{
    Workspace_device* device = familyDevice();
    const int index = slider_->value();
    // Only a copy read from the current workspace is written back.
    if (device == nullptr || !hasCopy() || index < 0 || index >= divisors_.size()) {
        return;
    }
    // Divides as actualise() does for the combo box texts, then drops any fraction of a hertz: 250
    // MHz / 40 is stored as 6250000.
    writeRate(*device, static_cast<std::uint32_t>(static_cast<double>(baseClock_) / divisors_.at(index)));
    markWritten();
    emit onHide();
}
