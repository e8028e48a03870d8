/*
 * Edits the input/output settings of a KT device in a working copy, leaving the device's record
 * alone until Apply. actualise() loads the copy and the model's capabilities, then limits the
 * probe modes to what the run mode allows. The selected tab decides whether updateChannelView() or
 * updateDiffPairView() lays out the shared panel, and the edit slots use that same tab to find the
 * channels they change. The two view methods also tidy the resistor fields of the copy, so showing
 * a tab can change what Apply writes.
 */
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_schema.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Tabs 0 to 3 are channels and tabs 4 and 5 are pairs. The schematic's view number is the tab plus
// one: tab 2 shows view 3 (CH3), tab 5 shows view 6 (CH3/CH4).
constexpr int kt_tab_count = 6;
constexpr int kt_first_pair_tab = 4;

// Only marked for translation here; retranslate() looks the texts up with tr(), so a language
// change reaches them. The context must stay equal to the class name, or tr() finds no
// translation.
const char* const kt_tab_texts[kt_tab_count] = {
    QT_TRANSLATE_NOOP("KtInOutWidget", "CH 1"),   QT_TRANSLATE_NOOP("KtInOutWidget", "CH 2"),
    QT_TRANSLATE_NOOP("KtInOutWidget", "CH 3"),   QT_TRANSLATE_NOOP("KtInOutWidget", "CH 4"),
    QT_TRANSLATE_NOOP("KtInOutWidget", "DIFF 1"), QT_TRANSLATE_NOOP("KtInOutWidget", "DIFF 2")};
// Kept out of translation, so the log names stay the same in every language.
const char* const kt_tab_log_words[kt_tab_count] = {"CH1", "CH2", "CH3", "CH4", "DIFF1", "DIFF2"};

// Callers check the tab range first, because a negative number would wrap to a huge index.
std::size_t ktIndex(int i)
{
    return static_cast<std::size_t>(i);
}

} // namespace

// Controls are created without text, which retranslate() fills in at the end. The KT4 capabilities
// are only a start value until actualise() reads the real model. Members are initialised in the
// order of their declaration, so panel_ must stay declared ahead of the controls that take it as
// parent.
KtInOutWidget::KtInOutWidget(QWidget* parent)
    : DevicePopup(hw::device_t::kt, parent), copy_(hw::model_t{}), caps_(kt::caps_factory(hw::model_t::kt4)),
      title_(new QLabel(this)), tabs_(new Vel_widgets::Vel_tab(this)), panel_(new QWidget(this)),
      info_(new Vel_widgets::Vel_infobox(panel_, QString())), pairNote_(new QLabel(panel_)),
      individual_(new Vel_widgets::Vel_button(panel_, Vel_widgets::Vel_icon_id::chain_broken, QString())),
      differential_(new Vel_widgets::Vel_checkbox(panel_, QString())), probeLabel_(new QLabel(panel_)),
      probeMode_(new Vel_widgets::Vel_combobox(panel_)), resistors_(new QButtonGroup(this)),
      schema_(new KtInOutSchema(panel_)),
      apply_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      cancel_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString()))
{
    title_->setFont(DeviceFormPopup::popupFont(18));
    pairNote_->setFont(DeviceFormPopup::popupFont(14));
    probeLabel_->setFont(DeviceFormPopup::popupFont(14));
    setFixedSize(475, 440);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    auto* row = new QHBoxLayout;
    row->addWidget(tabs_);
    row->addWidget(panel_, 1);
    layout->addLayout(row, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addSpacing(10);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    auto* column = new QVBoxLayout(panel_);
    column->addWidget(info_);
    column->addWidget(pairNote_);
    column->addWidget(individual_);
    column->addWidget(differential_);
    auto* probeRow = new QHBoxLayout;
    probeLabel_->setFixedWidth(150);
    probeRow->addWidget(probeLabel_);
    probeRow->addWidget(probeMode_);
    column->addLayout(probeRow);
    // The button ids carry meaning in checkResistor() and onPullUpDownChanged(): 0 is no resistor,
    // 1 pull-up, 2 pull-down.
    resistors_->setExclusive(true);
    for (int id = 0; id < 3; ++id) {
        radios_[ktIndex(id)] = new Vel_widgets::Vel_radiobutton(panel_, QString());
        resistors_->addButton(radios_[ktIndex(id)], id);
        column->addWidget(radios_[ktIndex(id)]);
    }
    column->addWidget(schema_);
    column->addStretch(1);
    // Creates the three entries that retranslate() names by index; the index is also the value
    // stored in probe_mode. Filling the box moves its current index from -1 to 0, so this has to
    // come before the signal is connected, or it would count as an edit.
    probeMode_->addItems({QString(), QString(), QString()});

    for (int i = 0; i < kt_tab_count; ++i) {
        auto item = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(tabs_, i, QString());
        // The items are kept in items_ as well, since retranslate() needs them to change text and
        // log name.
        items_.push_back(item);
        tabs_->addItem(item);
    }
    tabs_->optimizeSize();
    tabs_->setCurrentItem(0);

    connect(tabs_, &Vel_widgets::Vel_tab::itemSelected, this, &KtInOutWidget::updateTextAndView);
    connect(individual_, &QAbstractButton::clicked, this, &KtInOutWidget::onUseAsIndividualClicked);
    // clicked, like idClicked below, reports clicks but not setChecked(), so the view methods can
    // set the check box and the radio buttons without running the edit slots.
    connect(differential_, &QAbstractButton::clicked, this, &KtInOutWidget::onUseAsDifferentialChecked);
    connect(probeMode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &KtInOutWidget::onProbeModeChangeForCh);
    connect(resistors_, &QButtonGroup::idClicked, this, &KtInOutWidget::onPullUpDownChanged);
    connect(apply_, &Vel_widgets::Vel_button::pressed, this, &KtInOutWidget::onApply);
    connect(cancel_, &Vel_widgets::Vel_button::pressed, this, &KtInOutWidget::onHideNeed);
    retranslate();
}

KtInOutWidget::~KtInOutWidget()
{
    // The combo box's model goes before the popup's members are gone.
    disconnect(probeMode_, nullptr, this, nullptr);
}

void KtInOutWidget::retranslate()
{
    title_->setText(tr("Configure inputs / outputs"));
    for (int i = 0; i < kt_tab_count; ++i) {
        items_[ktIndex(i)]->setText(tr(kt_tab_texts[i]));
        items_[ktIndex(i)]->setLogName(QStringLiteral("Mainwindow/Dock/Device_KT/Config_IO/Channel/") +
                                       QLatin1String(kt_tab_log_words[i]));
    }
    tabs_->optimizeSize();
    probeLabel_->setText(tr("Probe Mode"));
    // The texts that contain channel numbers are set by the view methods, so the current view is
    // laid out again to translate them.
    updateTextAndView(currentTab());
    radios_[0]->setText(tr("Disable internal 10kOhm resistor"));
    radios_[1]->setText(tr("Enable internal 10kOhm PULL UP resistor"));
    radios_[2]->setText(tr("Enable internal 10kOhm PULL DOWN resistor"));
    probeMode_->setItemText(0, tr("Input"));
    probeMode_->setItemText(1, tr("Push-pull Output"));
    setOpenDrainText();
    apply_->setText(tr("Apply"));
    cancel_->setText(tr("Cancel"));
    const QString base = QStringLiteral("Mainwindow/Dock/Device_KT/Config_IO/");
    apply_->setLogName(base + QStringLiteral("Apply"));
    cancel_->setLogName(base + QStringLiteral("Close"));
    radios_[0]->setLogName(base + QStringLiteral("Impedance/None"));
    radios_[1]->setLogName(base + QStringLiteral("Impedance/PullUp"));
    radios_[2]->setLogName(base + QStringLiteral("Impedance/PullDown"));
    individual_->setLogName(base + QStringLiteral("Channel/Set_as_individual"));
    differential_->setLogName(base + QStringLiteral("Diff/Set_as_differential"));
    adjustSize();
}

void KtInOutWidget::setOpenDrainText()
{
    // An open-drain channel both drives and reads in the mixed run mode.
    probeMode_->setItemText(2,
                            copy_.mode == kt::opmode::mixed ? tr("Open drain I/O") : tr("Open drain Output"));
}

void KtInOutWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    DevicePopup::changeEvent(event);
}

void KtInOutWidget::themeChanged()
{
    DevicePopup::themeChanged();
    tabs_->updateColors();
    info_->updateColors();
    individual_->updateColors();
    differential_->updateColors();
    probeMode_->updateColors();
    for (Vel_widgets::Vel_radiobutton* radio : radios_) {
        radio->updateColors();
    }
    apply_->updateColors();
    cancel_->updateColors();
    // The schematic takes its colours from the theme while painting, so a repaint is enough.
    schema_->update();
}

int KtInOutWidget::currentTab() const
{
    return tabs_->getCurrentItem();
}

// Reads the enabled flag from the item model behind the combo box. A model of another type or an
// item that does not exist counts as disabled.
bool KtInOutWidget::probeModeEnabled(int item) const
{
    const auto* model = qobject_cast<const QStandardItemModel*>(probeMode_->model());
    return model != nullptr && model->item(item) != nullptr && model->item(item)->isEnabled();
}

// A disabled entry stays listed but cannot be picked by the user. Code can still select it, so
// updateChannelView() can show a stored mode that the run mode no longer offers.
void KtInOutWidget::setProbeModeEnabled(int item, bool enabled)
{
    auto* model = qobject_cast<QStandardItemModel*>(probeMode_->model());
    if (model != nullptr && model->item(item) != nullptr) {
        model->item(item)->setEnabled(enabled);
    }
}

void KtInOutWidget::workspaceChanged(Workspace* from, Workspace* to)
{
    DevicePopup::workspaceChanged(from, to);
    if (to != nullptr) {
        actualise();
    }
}

// Replaces the working copy with the device's record, dropping edits that were not applied.
// Without a device it returns early and leaves the copy and the controls as they were.
void KtInOutWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    copy_ = device->get_kt_config();
    hasCopy_ = true;
    caps_ = kt::caps_factory(device->get_model());
    schema_->setDevice(device->get_model(), copy_);
    // Everything is enabled first, because limits set for an earlier model or run mode would
    // otherwise remain.
    for (int item = 0; item < 3; ++item) {
        setProbeModeEnabled(item, true);
    }
    if (!caps_.open_drain) {
        setProbeModeEnabled(2, false);
    }
    // Capturing leaves only Input. Generating leaves Push-pull, plus Open drain if the model has
    // it. Other modes, such as mixed, keep all that the model offers.
    switch (copy_.mode) {
    case kt::opmode::capture:
        setProbeModeEnabled(1, false);
        setProbeModeEnabled(2, false);
        break;
    case kt::opmode::gen:
    case kt::opmode::gen_once:
        setProbeModeEnabled(0, false);
        break;
    default:
        break;
    }
    setOpenDrainText();
    // Shown open: the controls follow the record at once.
    if (isVisible()) {
        tabs_->setCurrentItem(0);
    }
}

// Each showing starts on the first channel, whichever tab was open before.
void KtInOutWidget::showEvent(QShowEvent* event)
{
    DevicePopup::showEvent(event);
    adjustSize();
    tabs_->setCurrentItem(0);
}

void KtInOutWidget::hideEvent(QHideEvent* event)
{
    DevicePopup::hideEvent(event);
    emit onHide();
}

void KtInOutWidget::resizeEvent(QResizeEvent* event)
{
    DevicePopup::resizeEvent(event);
    pairNote_->setFixedWidth(panel_->width());
}

// Lays out the panel for a tab. An index outside 0 to 5 matches no view, so every control in the
// panel is hidden.
void KtInOutWidget::updateTextAndView(int index)
{
    if (index >= 0 && index < kt_first_pair_tab) {
        updateChannelView(index);
    } else if (index == kt_first_pair_tab || index == kt_first_pair_tab + 1) {
        updateDiffPairView(index - kt_first_pair_tab);
    } else {
        for (QWidget* w :
             std::initializer_list<QWidget*>{info_, pairNote_, individual_, differential_, probeLabel_,
                                             probeMode_, radios_[0], radios_[1], radios_[2], schema_}) {
            w->hide();
        }
    }
}

void KtInOutWidget::checkResistor(int id)
{
    radios_[ktIndex(id)]->setChecked(true);
}

// Shows one channel from the copy. While its pair is joined, the probe mode and resistor choices
// give way to a note and the button that splits the pair.
void KtInOutWidget::updateChannelView(int channel)
{
    const auto c = ktIndex(channel);
    // Channels 0 and 1 belong to pair 0, channels 2 and 3 to pair 1; a and b are the numbers shown
    // to the user. Channel 3 gives pair 1 and the names CH3 and CH4.
    const int pair = channel < 2 ? 0 : 1;
    const int a = 2 * pair + 1;
    const int b = 2 * pair + 2;
    info_->hide();
    differential_->hide();
    if (copy_.diff_pair[ktIndex(pair)] != 0) {
        pairNote_->setFixedWidth(panel_->width());
        pairNote_->setWordWrap(true);
        pairNote_->setText(tr("Currently, CH%1 and CH%2 are configured as differential pairs").arg(a).arg(b));
        individual_->setText(tr("Use CH%1 and CH%2 as individual inputs / outputs").arg(a).arg(b));
        pairNote_->show();
        individual_->show();
        probeLabel_->hide();
        probeMode_->hide();
        for (Vel_widgets::Vel_radiobutton* radio : radios_) {
            radio->hide();
        }
    } else {
        pairNote_->hide();
        individual_->hide();
        probeLabel_->show();
        probeMode_->show();
        for (Vel_widgets::Vel_radiobutton* radio : radios_) {
            radio->setVisible(caps_.pull_resistors);
        }
    }
    schema_->show();
    schema_->setView(channel + 1);

    const std::uint8_t mode = copy_.probe_mode[c];
    // A stored value above 2 has no entry, so the box keeps its selection. The blocker stops the
    // new index from reaching onProbeModeChangeForCh(), which would treat it as a user's edit and
    // emit updateButtons().
    if (mode <= 2) {
        const QSignalBlocker blocker(probeMode_);
        probeMode_->setCurrentIndex(mode);
    }
    // The direction only counts while the resistor is enabled, so a leftover direction is cleared
    // in the copy. Enabled with pull_down 0 selects radio 1 (up), with pull_down 1 radio 2 (down).
    if (copy_.pull_enable[c] == 0) {
        copy_.pull_down[c] = 0;
        checkResistor(0);
    } else {
        checkResistor(copy_.pull_down[c] != 0 ? 2 : 1);
    }
    // Comes last, so that the schematic gets the copy with the resistor fields already tidied.
    schema_->setConfig(copy_);
}

// Shows one pair from the copy. Pair p covers channels 2p and 2p + 1, so pair 1 is channels 2 and
// 3, labelled CH3 and CH4. If the model lacks the pair, only the info box is shown and the copy is
// left alone.
void KtInOutWidget::updateDiffPairView(int pair)
{
    const auto p = ktIndex(pair);
    const std::size_t first = 2 * p;
    const std::size_t second = first + 1;
    info_->setText(pair == 0 ? QStringLiteral("This capability is only available for devices KT3 and KT4.")
                             : QStringLiteral("This capability is only available for device KT4."));
    if (!caps_.diff_pair_available[p]) {
        info_->show();
        for (QWidget* w :
             std::initializer_list<QWidget*>{pairNote_, individual_, differential_, probeLabel_, probeMode_,
                                             schema_, radios_[0], radios_[1], radios_[2]}) {
            w->hide();
        }
        return;
    }
    const bool paired = copy_.diff_pair[p] != 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{info_, pairNote_, individual_, probeLabel_, probeMode_}) {
        w->hide();
    }
    differential_->show();
    // The resistor choices appear only while the pair is joined, and pull-up is not among them.
    radios_[0]->setVisible(paired);
    radios_[2]->setVisible(paired);
    radios_[1]->hide();
    schema_->setView(5 + pair);
    schema_->show();
    differential_->setText(tr("Use CH%1 and CH%2 as differential pairs").arg(2 * pair + 1).arg(2 * pair + 2));
    differential_->setChecked(paired);
    // Both lines must be pulled down to count as a pull-down. Any other mix, such as one pulled
    // line or a pull-up, is cleared on both.
    if (paired) {
        // A differential pair has no resistor or a pull-down on both lines.
        if (copy_.pull_enable[first] != 0 && copy_.pull_down[first] != 0 && copy_.pull_enable[second] != 0 &&
            copy_.pull_down[second] != 0) {
            checkResistor(2);
        } else {
            copy_.pull_enable[first] = copy_.pull_down[first] = 0;
            copy_.pull_enable[second] = copy_.pull_down[second] = 0;
            checkResistor(0);
        }
    }
    schema_->setConfig(copy_);
}

void KtInOutWidget::onUseAsDifferentialChecked(bool checked)
{
    const int tab = currentTab();
    if (tab == kt_first_pair_tab || tab == kt_first_pair_tab + 1) {
        const int pair = tab - kt_first_pair_tab;
        const std::size_t first = 2 * ktIndex(pair);
        copy_.diff_pair[ktIndex(pair)] = checked ? 1 : 0;
        // When the pair is being joined, updateDiffPairView() finds only the first line pulled
        // down and clears both, so a new pair starts without resistors.
        copy_.pull_enable[first] = 1;
        copy_.pull_down[first] = 1;
        copy_.pull_enable[first + 1] = 0;
        copy_.pull_down[first + 1] = 0;
        updateDiffPairView(pair);
        schema_->update();
    }
    adjustSize();
    emit updateButtons();
}

// Splits the pair that the current channel tab belongs to. Probe modes and resistor settings of
// both channels are kept, and the channel's own controls come back.
void KtInOutWidget::onUseAsIndividualClicked()
{
    const int tab = currentTab();
    if (tab >= 0 && tab < kt_first_pair_tab) {
        copy_.diff_pair[tab < 2 ? 0 : 1] = 0;
        updateChannelView(tab);
        schema_->setConfig(copy_);
    }
    emit updateButtons();
}

void KtInOutWidget::onProbeModeChangeForCh(int index)
{
    const int tab = currentTab();
    if (tab >= 0 && tab < kt_first_pair_tab) {
        // Anything but 1 or 2 becomes Input. This includes -1, the combo box's index for no
        // selection, which would turn into 255 in the 8-bit field.
        copy_.probe_mode[ktIndex(tab)] = static_cast<std::uint8_t>(index == 1 || index == 2 ? index : 0);
        updateChannelView(tab);
        schema_->setConfig(copy_);
    }
    emit updateButtons();
}

// Turns the radio id into the two stored fields, enable and down: 0 gives 0/0, 1 gives 1/0, 2
// gives 1/1. A pair tab writes both channels alike, which updateDiffPairView() needs to recognise
// a pull-down.
void KtInOutWidget::onPullUpDownChanged(int id)
{
    const int tab = currentTab();
    const auto set = [&](std::size_t channel) {
        copy_.pull_enable[channel] = id == 1 || id == 2 ? 1 : 0;
        copy_.pull_down[channel] = id == 2 ? 1 : 0;
    };
    if (tab >= 0 && tab < kt_first_pair_tab) {
        set(ktIndex(tab));
    } else if (tab == kt_first_pair_tab || tab == kt_first_pair_tab + 1) {
        const std::size_t first = 2 * ktIndex(tab - kt_first_pair_tab);
        set(first);
        set(first + 1);
    }
    schema_->setConfig(copy_);
}

// Without a device or a loaded copy nothing is written and onHide() is not emitted.
void KtInOutWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !hasCopy_) {
        return;
    }
    // The channel settings go into the record as it is now, so that what
    // changed meanwhile (a split, a trigger position) stays.
    kt::config config = device->get_kt_config();
    // Compared before the merge, since afterwards both sides would be equal.
    const bool pairs_changed = config.diff_pair != copy_.diff_pair;
    config.diff_pair = copy_.diff_pair;
    config.probe_mode = copy_.probe_mode;
    config.pull_enable = copy_.pull_enable;
    config.pull_down = copy_.pull_down;
    device->set_kt_config(config);
    // A joined pair's second channel is no channel of the trigger's own: a
    // protocol trigger is built again for what the trigger now sees.
    if (pairs_changed)
        device->get_script_manager().refresh_triggers();
    workspace()->get_ui()->update_elements();
    markWritten();
    emit onHide();
}
