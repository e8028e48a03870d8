/*
 * Collects the settings of the external trigger input: polarity, impedance and, for one device
 * type, a threshold. initialize() loads them from the trigger slot and the device's configuration,
 * and the getters read the controls back without writing to the device. The threshold has three
 * views, the level box, the slider and the diagram, and the slider holds the value.
 * onSliderValueChanged() and onModeChanged() keep the three in step by calling each other through
 * the controls' signals.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetextrmx.h"

#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_slider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The first three stand in the order of level_mv, and the fourth has no threshold of its own. They
// are added once in the constructor, so a language change leaves them as they are.
const char* const ext_level_texts[] = {"1.8V (Threshold = 0.9V)", "3.3V (Threshold = 1.65V)",
                                       "5V (Threshold = 2.5V)", "Custom threshold"};

QHBoxLayout* ext_row(QLabel* label, QWidget* field, bool stretched)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretched rows split their width 1 to 2, which lines up the fields of successive rows; in
    // the others the field takes the spare width.
    row->addWidget(label, stretched ? 1 : 0);
    row->addWidget(field, stretched ? 2 : 1);
    return row;
}

} // namespace

PageVarnetExtRMx::PageVarnetExtRMx(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), description_(new QLabel(this)),
      polarityLabel_(new QLabel(this)), polarity_(new Vel_widgets::Vel_combobox(this)),
      impedanceLabel_(new QLabel(this)), impedance_(new Vel_widgets::Vel_combobox(this)),
      levelLabel_(new QLabel(this)), level_(new Vel_widgets::Vel_combobox(this)),
      thresholdLabel_(new QLabel(this)), slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, this)),
      schema_(new VT7GthresholdSchema(this))
{
    for (QLabel* label : {description_, polarityLabel_, impedanceLabel_, levelLabel_, thresholdLabel_}) {
        label->setFont(varnet::page_font(varnet::label_pixels));
    }
    description_->setWordWrap(true);
    // Empty entries for retranslate() to name by index; 0 is rising here, and 0 is the default
    // impedance below.
    polarity_->addItem(QString());
    polarity_->addItem(QString());
    impedance_->addItem(QString());
    impedance_->addItem(QString());
    for (const char* text : ext_level_texts) {
        level_->addItem(QString::fromLatin1(text));
    }
    slider_->setRange(0, 3000);

    auto* layout = varnet::page_column(this, title_);
    layout->addWidget(description_);
    layout->addLayout(ext_row(polarityLabel_, polarity_, true));
    layout->addLayout(ext_row(impedanceLabel_, impedance_, true));
    layout->addLayout(ext_row(levelLabel_, level_, false));
    layout->addLayout(ext_row(thresholdLabel_, slider_, false));
    layout->addWidget(schema_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Connected only after the entries were added: the first entry of an empty box becomes
    // current, and that signal would move the slider to 900.
    connect(slider_, &QSlider::valueChanged, this, &PageVarnetExtRMx::onSliderValueChanged);
    connect(level_, qOverload<int>(&QComboBox::currentIndexChanged), this, &PageVarnetExtRMx::onModeChanged);
    retranslate();
}

void PageVarnetExtRMx::retranslate()
{
    title_->setText(tr("External trigger"));
    description_->setText(
        tr("Connect a trigger source to \"TRIG IN\" SMA connector, and select suitable parameters below:"));
    polarityLabel_->setText(tr("External trigger polarity"));
    polarity_->setItemText(0, tr("Rising"));
    polarity_->setItemText(1, tr("Falling"));
    impedanceLabel_->setText(tr("TRIG IN input impedance"));
    impedance_->setItemText(0, tr("100 kOhms (default)"));
    impedance_->setItemText(1, tr("50 Ohms"));
    levelLabel_->setText(tr("Logic level :"));
    thresholdLabel_->setText(tr("Threshold voltage :"));
}

void PageVarnetExtRMx::initialize(Workspace* ws, int num_trig)
{
    workspace_ = ws;
    if (!ws) {
        return;
    }
    Workspace_device* device = ws->get_device();
    const hw::device_t type = device->get_type();
    // For other device types the controls keep what they showed before; only workspace_ has
    // changed.
    if (type != hw::device_t::rm3x && type != hw::device_t::rm5x && type != hw::device_t::vt7g) {
        return;
    }
    const bool falling =
        device->get_trigger_set(num_trig).mode == static_cast<quint8>(vnt::mode_t::external_falling);
    polarity_->setCurrentIndex(falling ? 1 : 0);

    bool fifty_ohm = false;
    const bool vt7g = type == hw::device_t::vt7g;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{levelLabel_, level_, thresholdLabel_, slider_, schema_}) {
        // Hiding these does not reset them, so getThresholdmV() returns the slider's value for
        // every device type.
        widget->setVisible(vt7g);
    }
    if (type == hw::device_t::rm3x) {
        fifty_ohm = device->get_rm3x_config().control_bit5;
    } else if (type == hw::device_t::rm5x) {
        fifty_ohm = device->get_rm5x_config().trig_in_50_ohm != 0;
    } else {
        const vt7g::config config = device->get_vt7g_config();
        // The range comes before the value because a slider clamps to its range: set in the other
        // order, the value would be limited by the previous bounds.
        slider_->setRange(threshold_min_mv, threshold_max_mv);
        schema_->setRange(threshold_min_mv, threshold_max_mv);
        slider_->setValue(config.global_trigger.param);
        // The slider does not signal a value it already had.
        onSliderValueChanged(slider_->value());
        fifty_ohm = config.global_trigger.aux;
    }
    impedance_->setCurrentIndex(fifty_ohm ? 1 : 0);
}

vnt::mode_t PageVarnetExtRMx::getMode() const
{
    return polarity_->currentIndex() == 1 ? vnt::mode_t::external_falling : vnt::mode_t::external_rising;
}

bool PageVarnetExtRMx::getImpedance() const
{
    return impedance_->currentIndex() != 0;
}

int PageVarnetExtRMx::getThresholdmV() const
{
    return slider_->value();
}

void PageVarnetExtRMx::onSliderValueChanged(int val)
{
    schema_->setThreshold(val);
    // Custom unless the value equals a preset exactly: 1650 selects entry 1, while 1651 selects
    // entry 3.
    int index = 3;
    for (int i = 0; i < 3; ++i) {
        if (val == level_mv[i]) {
            index = i;
        }
    }
    // A changed entry calls onModeChanged(). For a preset that sets the slider to the value it
    // already has, which signals nothing, and entry 3 is ignored there, so the exchange ends.
    level_->setCurrentIndex(index);
}

void PageVarnetExtRMx::onModeChanged(int index)
{
    // Choosing the custom entry leaves the slider where it is, and -1, an empty selection, is
    // ignored as well.
    if (index >= 0 && index < 3) {
        // All presets lie within the slider's range, the highest being exactly threshold_max_mv,
        // so none is clamped. The slider's signal then finds the same entry again.
        slider_->setValue(level_mv[index]);
        schema_->setThreshold(level_mv[index]);
    }
}

void PageVarnetExtRMx::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
