/*
 * Edits one input threshold per probe with a slider, a list of presets and a diagram. The slider
 * holds the value: storeProbe() saves it and showProbe() loads it, while the presets and the
 * diagram follow through onSliderValueChanged(). Choosing a preset goes the other way, through
 * onModeChanged(), which moves the slider. The limits come from the device model in copyRead().
 */
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"

#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/tabs/vel_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The first three texts must stay in the order of preset_mv, since the same index is used for
// both. The last, index 3, stands for any other threshold.
const char* const preset_texts[] = {QT_TRANSLATE_NOOP("Vt7GLogicLevelWidget", "1.8V (Threshold = 0.9V)"),
                                    QT_TRANSLATE_NOOP("Vt7GLogicLevelWidget", "3.3V (Threshold = 1.65V)"),
                                    QT_TRANSLATE_NOOP("Vt7GLogicLevelWidget", "5V (Threshold = 2.5V)"),
                                    QT_TRANSLATE_NOOP("Vt7GLogicLevelWidget", "Custom threshold")};

} // namespace

Vt7GLogicLevelWidget::Vt7GLogicLevelWidget(QWidget* parent)
    : Vt7gProbePopup(parent), levelLabel_(new QLabel(this)), voltageLabel_(new QLabel(this)),
      presets_(new Vel_widgets::Vel_combobox(this)),
      slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this)), schema_(new VT7GthresholdSchema(this))
{
    levelLabel_->setFont(popupFont(14));
    voltageLabel_->setFont(popupFont(14));
    for (const char* text : preset_texts) {
        presets_->addItem(tr(text));
    }
    // Provisional limits in millivolts, used until copyRead() sets those of the model.
    slider_->setRange(0, 3000);
    slider_->setSingleStep(1);

    auto* controls = new QWidget(this);
    auto* column = new QVBoxLayout(controls);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(levelLabel_);
    levelRow->addWidget(presets_, 1);
    auto* voltageRow = new QHBoxLayout;
    voltageRow->addWidget(voltageLabel_);
    voltageRow->addWidget(slider_, 1);
    column->addLayout(levelRow);
    column->addLayout(voltageRow);
    column->addWidget(schema_, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->addWidget(probeStrip());
    row->addWidget(controls, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel());
    layout->addLayout(row, 1);
    layout->addLayout(buttonRow());

    // Connected after the presets are added: the first item added becomes current, and its signal
    // would otherwise apply preset 0 to the slider.
    connect(slider_, &QSlider::valueChanged, this, &Vt7GLogicLevelWidget::onSliderValueChanged);
    connect(presets_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Vt7GLogicLevelWidget::onModeChanged);
    retranslate();
}

void Vt7GLogicLevelWidget::retranslate()
{
    titleLabel()->setText(tr("Configure input threshold level"));
    levelLabel_->setText(tr("Logic level :"));
    voltageLabel_->setText(tr("Threshold voltage :"));
    // Renames the items in place, so the current choice is kept and no index change is signalled.
    for (int i = 0; i < presets_->count(); ++i) {
        presets_->setItemText(i, tr(preset_texts[i]));
    }
    fitComboToItems(presets_);
    renameProbes();
    setButtonTexts(QStringLiteral("Mainwindow/Dock/Device_VT7G/Th_level"));
}

void Vt7GLogicLevelWidget::themeChanged()
{
    Vt7gProbePopup::themeChanged();
    presets_->updateColors();
    slider_->updateColors();
    schema_->update();
}

void Vt7GLogicLevelWidget::copyRead(Workspace_device& device)
{
    // The range must be in place before showProbe() sets a value, because the slider clamps to its
    // limits. The diagram gets the same limits so that both use one scale.
    const vt7g::capabilities capabilities(device.get_model());
    slider_->setRange(capabilities.threshold_min_mv, capabilities.threshold_max_mv);
    schema_->setRange(capabilities.threshold_min_mv, capabilities.threshold_max_mv);
}

void Vt7GLogicLevelWidget::storeProbe(int p)
{
    // Takes the slider's value whatever the list shows, so presets and custom thresholds are
    // stored alike.
    probe(p).threshold_mv = static_cast<std::uint16_t>(slider_->value());
}

void Vt7GLogicLevelWidget::showProbe(int p)
{
    {
        // Blocked so that the handler runs just once, by the direct call below.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(probe(p).threshold_mv);
    }
    // The presets and the diagram follow even when the value did not change.
    onSliderValueChanged(slider_->value());
}

void Vt7GLogicLevelWidget::onSliderValueChanged(int millivolts)
{
    schema_->setThreshold(millivolts);
    // Falls back to the custom entry unless the value equals a preset exactly; one millivolt off
    // already counts as custom.
    int index = 3;
    for (int i = 0; i < 3; ++i) {
        if (preset_mv[i] == millivolts) {
            index = i;
        }
    }
    if (presets_->currentIndex() != index) {
        // Keeps this change from reaching onModeChanged(), which is meant for a choice made in the
        // list.
        const QSignalBlocker blocker(presets_);
        presets_->setCurrentIndex(index);
    }
}

void Vt7GLogicLevelWidget::onModeChanged(int presetIndex)
{
    // Choosing the custom entry, index 3, or having no selection, index -1, leaves the threshold
    // where it is.
    if (presetIndex < 0 || presetIndex > 2) {
        return;
    }
    slider_->setValue(preset_mv[presetIndex]);
    // Reads the value back because setValue() clamps to the model's limits. The direct call also
    // covers a slider already at that value, which emits no signal.
    schema_->setThreshold(slider_->value());
}
