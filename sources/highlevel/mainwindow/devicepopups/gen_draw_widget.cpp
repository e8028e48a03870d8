/*
 * Lets the user choose a drawing-grid mode and step, and puts each accepted change into the
 * workspace's overlay editor while the popup is still open. actualise has to run first: it loads
 * the stored grid and the sampling period and sets loaded_, without which store does nothing.
 * After that the controls feed step_ and grid_ through update_draw, which hands grid_ to store.
 * Slider and edit box mirror each other, and two echo flags keep that mirroring from running back.
 * step_ counts samples, while the slider scale and the limits are in seconds.
 */
#include "highlevel/mainwindow/devicepopups/gen_draw_widget.h"

#include "features/trs/manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Mode list index: 0 None, 1 Auto grid, 2 Custom grid.
constexpr int grid_index_none = 0;
constexpr int grid_index_auto = 1;
constexpr int grid_index_custom = 2;

// Adding a half before the floor rounds to the nearest whole sample: at a 10 ns period, 14 ns
// gives 1 and 16 ns gives 2. The period must be above zero; both callers check sizeUsable() first.
std::uint64_t gridSamples(double seconds, double period)
{
    return static_cast<std::uint64_t>(std::floor(seconds / period + 0.5));
}

// A number, a blank, then an optional unit; the blank is part of the form.
const QRegularExpression& gridFrequencyForm()
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,10}(([.]?[0-9]{1,10})|[0-9]{0,10})([e][1-9])? (MHz|KHz|Hz)?")));
    return form;
}

const QRegularExpression& gridTimeForm()
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,10}(([.]?[0-9]{1,10})|[0-9]{0,10})([e][1-9])? (s|ms|\u00b5s|us|ns)?")));
    return form;
}

} // namespace

GenDrawWidget::GenDrawWidget(QWidget* parent)
    : DevicePopup(hw::device_t::none, parent), title_(new QLabel(this)),
      modes_(new Vel_widgets::Vel_tab(this)), settings_(new QWidget(this)), sizeLabel_(new QLabel(settings_)),
      slider_(new Vel_widgets::Vel_slider(Qt::Horizontal, settings_)),
      edit_(new Vel_widgets::Vel_lineedit(settings_, QString())), duration_(new QLabel(settings_)),
      snap_(new Vel_widgets::Vel_checkbox(settings_, QString())),
      show_(new Vel_widgets::Vel_checkbox(settings_, QString())),
      apply_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      cancel_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString()))
{
    title_->setFont(DeviceFormPopup::popupFont(18));
    sizeLabel_->setFont(DeviceFormPopup::popupFont(14));
    duration_->setFont(DeviceFormPopup::popupFont(14));
    setFixedSize(675, 200);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    row->addWidget(modes_);
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    column->addWidget(settings_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);

    auto* panel = new QVBoxLayout(settings_);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel_);
    sizeRow->addWidget(slider_);
    sizeRow->addWidget(edit_);
    sizeRow->addWidget(duration_);
    slider_->setFixedWidth(200);
    edit_->setFixedWidth(100);
    duration_->setFixedWidth(100);
    panel->addLayout(sizeRow);
    panel->addWidget(snap_);
    panel->addWidget(show_);

    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(modes_, i, QString());
        modeItems_.push_back(item);
        modes_->addItem(item);
    }

    connect(apply_, &Vel_widgets::Vel_button::pressed, this, &GenDrawWidget::onApply);
    connect(cancel_, &Vel_widgets::Vel_button::pressed, this, &GenDrawWidget::restore_change);
    connect(slider_, &QSlider::valueChanged, this, &GenDrawWidget::OnSliderValueChange);
    connect(edit_, &QLineEdit::textChanged, this, &GenDrawWidget::OnEditValueChange);
    connect(modes_, &Vel_widgets::Vel_tab::itemSelected, this, &GenDrawWidget::onModeChange);
    // released follows a click and not setChecked(), so actualise can load this box without
    // storing anything. snap_ has no such connection; the next update_draw picks up its state.
    connect(show_, &QAbstractButton::released, this, &GenDrawWidget::update_draw);
    // Texts come before hiding: settings_ is fixed to its layout's size hint, and a layout leaves
    // hidden widgets out of that hint.
    retranslate();
    // Nothing is usable before the first opening.
    applyVisibility();
}

GenDrawWidget::~GenDrawWidget() = default;

void GenDrawWidget::retranslate()
{
    title_->setText(tr("Grid mode"));
    modeItems_[0]->setText(tr("None"));
    modeItems_[1]->setText(tr("Auto grid (zoom level based)"));
    modeItems_[2]->setText(tr("Custom grid"));
    modes_->optimizeSize();
    sizeLabel_->setText(tr("Grid size :"));
    snap_->setText(tr("Snap to grid"));
    show_->setText(tr("Show grid"));
    apply_->setText(tr("Apply"));
    cancel_->setText(tr("Cancel"));
    settings_->setFixedSize(settings_->layout()->sizeHint());
    const QString base = QStringLiteral("Mainwindow/Dock/Overlay/Settings/");
    modeItems_[0]->setLogName(base + QStringLiteral("Grid_Mode/None"));
    modeItems_[1]->setLogName(base + QStringLiteral("Grid_Mode/Auto_grid"));
    modeItems_[2]->setLogName(base + QStringLiteral("Grid_Mode/Custom_grid"));
    apply_->setLogName(base + QStringLiteral("Apply"));
    cancel_->setLogName(base + QStringLiteral("Cancel"));
    snap_->setLogName(base + QStringLiteral("Snap_to_grid"));
    show_->setLogName(base + QStringLiteral("Show_grid"));
}

void GenDrawWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    DevicePopup::changeEvent(event);
}

void GenDrawWidget::hideEvent(QHideEvent* event)
{
    DevicePopup::hideEvent(event);
    emit onHide();
}

double GenDrawWidget::stepOfPosition(int position)
{
    int e = position / 9;
    int m = position % 9;
    // Division truncates toward zero, so m is zero or negative for positions below zero and for
    // multiples of 9; borrowing one decade brings it back to 1 to 9. Position -53 gives e = -5 and
    // m = -8, then e = -6 and m = 1, which is 1 µs.
    if (m <= 0) {
        e -= 1;
        m += 9;
    }
    return m * std::pow(10.0, e);
}

int GenDrawWidget::positionOfTime(double seconds)
{
    const int e = static_cast<int>(std::floor(std::log10(seconds)));
    // Rounding can lift m to 10, and the sum still fits the scale: 9.6 µs gives e = -6, m = 10 and
    // position -44, which stepOfPosition reads as 10 µs.
    const int m = static_cast<int>(std::floor(seconds / std::pow(10.0, e) + 0.5));
    return 9 * e + m;
}

// valueChanged is emitted inside setValue, so the flag has to span the call. Without it
// OnSliderValueChange would round the step to the scale: a typed 1.25 µs would turn into 1 µs.
void GenDrawWidget::setSliderQuietly(int position)
{
    sliderEcho_ = true;
    slider_->setValue(position);
    sliderEcho_ = false;
}

// Signals are blocked and onModeChange is called by hand, so the handler runs exactly once even if
// index is already the current item.
void GenDrawWidget::selectMode(int index)
{
    {
        const QSignalBlocker blocker(modes_);
        modes_->setCurrentItem(index);
    }
    onModeChange();
}

void GenDrawWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    grid_ = device->get_trs_editor().get_grid();
    // Must be set before selectMode, whose update_draw would otherwise be turned away in store().
    loaded_ = true;
    const trs::manager& transitions = device->get_trs_manager();
    period_ = transitions.get_sampling_period();
    const auto samples = static_cast<double>(std::max<std::int64_t>(0, transitions.get_available_samples()));
    // A step spans at least two samples and at most a quarter of the available time: 1,000,000
    // samples at 10 ns allow 20 ns to 2.5 ms. Zero samples make maxStep_ 0, so sizeUsable() is
    // false.
    minStep_ = 2.0 * period_;
    maxStep_ = samples * period_ * 0.25;
    editEcho_ = false;
    sliderEcho_ = false;
    if (sizeUsable()) {
        // A new range can move the slider's value and emit valueChanged, which would store a step
        // before the saved one is loaded.
        const QSignalBlocker blocker(slider_);
        slider_->setRange(positionOfTime(minStep_), positionOfTime(maxStep_));
    }
    // Loaded before anything below stores the grid: opening keeps the
    // stored switches and custom size.
    show_->setChecked(grid_.show_grid);
    snap_->setChecked(grid_.snap_to_grid);
    step_ = grid_.grid_size;

    switch (grid_.grid_mode) {
    case Overlay_manager::grid_custom: {
        selectMode(grid_index_custom);
        if (sizeUsable()) {
            const double stepTime = static_cast<double>(step_) * period_;
            // A changed text runs the edit-box rule (clamping, whole samples).
            edit_->setText(TextFormat::timeToString(stepTime));
            // Computed again because the text change above may have clamped step_. The inner max
            // below keeps the bounds of std::clamp in order when fewer than 8 samples make
            // maxStep_ smaller than minStep_.
            const double shown = static_cast<double>(step_) * period_;
            duration_->setText(TextFormat::formatTime(shown, 0, 'f', -1, false));
            // Between two scale steps the stored size stays as stored.
            setSliderQuietly(positionOfTime(std::clamp(shown, minStep_, std::max(minStep_, maxStep_))));
        }
        break;
    }
    case Overlay_manager::grid_auto:
        selectMode(grid_index_auto);
        if (sizeUsable()) {
            // The slider moves quietly and its handler is then called directly, so step, text and
            // duration are refreshed even if the slider already stood here. The loaded size gives
            // way to the scale step nearest the minimum.
            setSliderQuietly(positionOfTime(minStep_));
            OnSliderValueChange(slider_->value());
        }
        break;
    case Overlay_manager::grid_none:
        selectMode(grid_index_none);
        if (sizeUsable()) {
            setSliderQuietly(positionOfTime(minStep_));
            OnSliderValueChange(slider_->value());
        }
        break;
    default:
        break;
    }
    applyVisibility();
}

void GenDrawWidget::applyVisibility()
{
    const int index = modes_->getCurrentItem();
    const bool shown = index == grid_index_auto || index == grid_index_custom;
    // Auto mode shows the size controls but keeps them disabled; custom mode also needs a period
    // and samples before it enables them.
    const bool sizeEnabled = index == grid_index_custom && sizeUsable();
    for (QWidget* control :
         std::initializer_list<QWidget*>{sizeLabel_, slider_, edit_, duration_, snap_, show_}) {
        control->setVisible(shown);
    }
    sizeLabel_->setEnabled(sizeEnabled);
    slider_->setEnabled(sizeEnabled);
    edit_->setEnabled(sizeEnabled);
    snap_->setEnabled(shown);
    show_->setEnabled(shown);
}

void GenDrawWidget::onModeChange()
{
    applyVisibility();
    update_draw();
}

void GenDrawWidget::update_draw()
{
    const int index = modes_->getCurrentItem();
    if (index == grid_index_auto || index == grid_index_custom) {
        grid_.snap_to_grid = snap_->isChecked();
        grid_.show_grid = show_->isChecked();
        grid_.grid_size = step_;
        grid_.grid_mode =
            index == grid_index_auto ? Overlay_manager::grid_auto : Overlay_manager::grid_custom;
    } else {
        // Only grid_ loses the switches; the check boxes keep their state, which is read again
        // when a grid mode is chosen.
        grid_.snap_to_grid = false;
        grid_.show_grid = false;
        step_ = 0;
        grid_.grid_size = 0;
        grid_.grid_mode = Overlay_manager::grid_none;
    }
    store(grid_);
}

void GenDrawWidget::store(const Overlay_manager::grid_settings& grid)
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !loaded_) {
        return;
    }
    Overlay_manager& editor = device->get_trs_editor();
    // Fetched before set_grid replaces it, so that storing an identical grid does not count as a
    // write.
    const Overlay_manager::grid_settings before = editor.get_grid();
    editor.set_grid(grid);
    if (before.show_grid != grid.show_grid || before.snap_to_grid != grid.snap_to_grid ||
        before.grid_size != grid.grid_size || before.grid_mode != grid.grid_mode) {
        markWritten();
    }
}

void GenDrawWidget::OnSliderValueChange(int position)
{
    if (sliderEcho_ || !sizeUsable()) {
        return;
    }
    // Storage and the duration label use whole samples, while the edit box shows the plain scale
    // value. At an 8 ns period, position -69 puts 30 ns in the box but stores 4 samples, which is
    // 32 ns.
    const double step = stepOfPosition(position);
    step_ = gridSamples(step, period_);
    duration_->setText(TextFormat::timeToString(static_cast<double>(step_) * period_));
    editEcho_ = true;
    edit_->setText(TextFormat::timeToString(step));
    editEcho_ = false;
    update_draw();
}

void GenDrawWidget::OnEditValueChange(QString text)
{
    if (editEcho_) {
        return;
    }
    text = text.trimmed();
    double step = 0.0;
    if (gridFrequencyForm().match(text).hasMatch()) {
        text.replace(QStringLiteral("KHz"), QStringLiteral("kHz"));
        // A frequency is turned into its period: 100000 Hz gives a step of 10 µs, or 1000 samples
        // at a 10 ns period.
        const qint64 hertz = TextFormat::parseFrequency(text);
        // 0 Hz: an endless period, clamped to the largest step below.
        step = hertz > 0 ? 1.0 / static_cast<double>(hertz) : maxStep_;
    } else if (gridTimeForm().match(text).hasMatch()) {
        step = TextFormat::parseTimeAs(text, 0);
    } else {
        apply_->setEnabled(false);
        return;
    }
    apply_->setEnabled(true);
    if (!sizeUsable()) {
        return;
    }
    // The upper limit is applied last, so it wins if the limits cross; std::clamp would not permit
    // crossed limits.
    step = std::min(std::max(step, minStep_), maxStep_);
    step_ = gridSamples(step, period_);
    duration_->setText(TextFormat::formatTime(static_cast<double>(step_) * period_, 0, 'f', -1, false));
    setSliderQuietly(positionOfTime(step));
    update_draw();
}

void GenDrawWidget::onApply()
{
    update_draw();
    emit onHide();
}

// Stores grid_ as update_draw last filled it, so changes already in the workspace stay, and a snap
// box toggled since then is left out.
void GenDrawWidget::restore_change()
{
    store(grid_);
    emit onHide();
}
