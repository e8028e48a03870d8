/*
 * Turns the user's ticks into a list of numbered measure kinds with their digits, and back. The
 * constructor looks the block up by id and takes its list, or else one from the settings or the
 * factory presets, then ticks the controls from it. From then on a click on a measure box or a
 * change of digits rebuilds _kinds from the controls, so the controls hold the choice and _kinds
 * mirrors it. On OK the list goes to the settings for a new block, or replaces the measures of the
 * existing one once its id has been checked again.
 */
#include "highlevel/mainwindow/signalarea/measure_dialog.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtDebug>

#include <exception>

namespace {

// Digits value behind the last entry of the time list. It is the largest quint8, and the same bits
// read as a qint8 give -1, which table_value takes as full precision.
constexpr quint8 full_precision = 255;

// The size is set in pixels, not points, so it does not change with the screen's DPI, like the
// fixed size of the dialog.
QFont dialog_font(int pixels)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

MeasureDialog::MeasureDialog(Workspace* workspace, qint64 timeblock_id, QWidget* parent)
    : QDialog(parent), _workspace(workspace)
{
    setAccessibleName(QStringLiteral("MeasureDialog"));
    setObjectName(QStringLiteral("MeasureDialog"));
    // Stays new_block unless the search below finds the id; onValid and the window title choose
    // their case by this value.
    _timeblock_index = new_block;
    MeasurePresetList start;
    bool have_start = false;
    if (_workspace && timeblock_id != -1) {
        annotations::tb_manager& blocks = _workspace->get_device()->get_annotations().get_timeblocks();
        for (std::size_t i = 0; i < blocks.count(); ++i) {
            try {
                const auto block = blocks.at(i);
                if (block->get_id() == timeblock_id) {
                    // Index and id are kept together: the index reaches the block quickly later,
                    // and the id proves that it is still the same block.
                    _timeblock_index = static_cast<qint64>(i);
                    _timeblock_id = timeblock_id;
                    for (const auto& [kind, digits] : block->get_measure_keys()) {
                        start.push_back({static_cast<qint32>(kind), digits});
                    }
                    have_start = true;
                    break;
                }
            } catch (const std::exception&) {
                // A throw ends the search with have_start still false, so the list chosen below
                // replaces whatever was gathered so far.
                break;
            }
        }
    }
    if (!have_start) {
        // The flag true names the same list that onValid writes for a new block; the default
        // configuration is written there with false.
        AppSettings* settings = AppSettings::global();
        start = settings ? settings->getMeasureKinds(true) : MeasuresSet::factoryPresets();
    }
    // A negative sampling period selects state mode, in which times are worded as sample counts
    // and frequencies cannot be chosen.
    _state_mode = _workspace && _workspace->get_device()->get_trs_manager().get_sampling_period() < 0;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(750, 450);
    setupUi();
    // The order matters: setupUi has created the controls, this ticks them, and
    // onMesureTypeChanged then reads them to fill _kinds and to set what is enabled. A detail
    // whose main box is off is dropped there: a list holding just kind 4 ticks time_details, but
    // without total_time it is unticked again and _kinds ends empty.
    checkFromList(start);
    onMesureTypeChanged();
    setTexts();

    // The signals are connected after the controls are filled, so filling them does not run the
    // slots. The boxes use clicked, which setChecked does not emit; the slots can therefore set
    // boxes themselves without calling each other again.
    connect(_select_all, &QCheckBox::clicked, this, &MeasureDialog::onSelectAll);
    connect(_cancel, &QPushButton::clicked, this, &MeasureDialog::onCancel);
    connect(_ok, &QPushButton::clicked, this, &MeasureDialog::onValid);
    connect(_time_digits, qOverload<int>(&QComboBox::currentIndexChanged), this,
            qOverload<int>(&MeasureDialog::onMesureTypeChanged));
    connect(_frequency_digits, qOverload<int>(&QComboBox::currentIndexChanged), this,
            qOverload<int>(&MeasureDialog::onMesureTypeChanged));
    for (Vel_widgets::Vel_checkbox* each : _boxes) {
        connect(each, &QCheckBox::clicked, this, qOverload<>(&MeasureDialog::onMesureTypeChanged));
    }
}

void MeasureDialog::setupUi()
{
    using Vel_widgets::Vel_color;
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    auto* main = new QVBoxLayout(this);
    main->setSpacing(10);
    _select_all = new Vel_widgets::Vel_checkbox(this, QString());
    main->addWidget(_select_all);
    auto* groups = new QGridLayout();
    groups->setSpacing(40);
    main->addLayout(groups);

    // The boxes start as children of the dialog; adding them to a group's grid below makes them
    // children of that group's widget.
    for (auto& each : _boxes) {
        each = new Vel_widgets::Vel_checkbox(this, QString());
    }
    // Makes one group with its title label and places it in the outer grid. The title still has to
    // be added to the returned grid by the caller, since the number of columns it spans differs.
    auto make_group = [&](int row, int column, int title) {
        auto* group = new QWidget(this);
        auto* grid = new QGridLayout(group);
        grid->setContentsMargins(0, 0, 0, 0);
        _titles[title] = new QLabel(group);
        _titles[title]->setFont(dialog_font(18));
        groups->addWidget(group, row, column);
        return std::make_pair(group, grid);
    };
    auto digits_label = [&](QWidget* group, int which) {
        _digits_labels[which] = new QLabel(group);
        _digits_labels[which]->setFont(dialog_font(14));
        return _digits_labels[which];
    };

    auto [time_group, time_grid] = make_group(0, 0, 0);
    time_grid->addWidget(_titles[0], 0, 0, 1, 2);
    time_grid->addWidget(_boxes[total_time], 1, 0, 1, 2);
    time_grid->addWidget(_boxes[time_details], 2, 0, 1, 2);
    time_grid->addWidget(_boxes[time_max_min], 3, 0, 1, 2);
    _time_digits = new Vel_widgets::Vel_combobox(time_group);
    // The position gives the digits: index + 3 for the first four, so index 2 means 5 digits.
    // Index 4 is full precision; its text is empty here because setTexts fills it in the current
    // language. Adding or moving entries means changing timeDigits and checkFromList too.
    _time_digits->addItems(
        {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QString()});
    // Index 1 is 4 digits, which stays selected unless checkFromList meets a total time preset
    // (kind 3).
    _time_digits->setCurrentIndex(1);
    time_grid->addWidget(digits_label(time_group, 0), 4, 0);
    time_grid->addWidget(_time_digits, 4, 1);
    time_grid->setRowStretch(4, 1);

    auto [frequency_group, frequency_grid] = make_group(1, 0, 1);
    // Kept so that state mode can disable the boxes and the digits list of this group in one call.
    _frequency_group = frequency_group;
    frequency_grid->addWidget(_titles[1], 0, 0, 1, 2);
    frequency_grid->addWidget(_boxes[average_frequency], 1, 0, 1, 2);
    frequency_grid->addWidget(_boxes[frequency_range], 2, 0, 1, 2);
    _frequency_digits = new Vel_widgets::Vel_combobox(frequency_group);
    _frequency_digits->addItems(
        {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
    _frequency_digits->setCurrentIndex(1);
    frequency_grid->addWidget(digits_label(frequency_group, 1), 3, 0);
    frequency_grid->addWidget(_frequency_digits, 3, 1);
    frequency_grid->setRowStretch(4, 1);

    auto [duty_group, duty_grid] = make_group(0, 1, 2);
    duty_grid->addWidget(_titles[2], 0, 0);
    duty_grid->addWidget(_boxes[average_duty], 1, 0);
    duty_grid->addWidget(_boxes[duty_range], 2, 0);
    // The empty row 3 takes the spare height, which keeps the title and the boxes together at the
    // top.
    duty_grid->setRowStretch(3, 1);
    (void)duty_group;

    auto [counts_group, counts_grid] = make_group(1, 1, 3);
    counts_grid->addWidget(_titles[3], 0, 0);
    counts_grid->addWidget(_boxes[falling_edges], 1, 0);
    counts_grid->addWidget(_boxes[rising_edges], 2, 0);
    counts_grid->setRowStretch(3, 1);
    (void)counts_group;

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(5);
    _make_default = new Vel_widgets::Vel_checkbox(this, QString());
    _ok = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString());
    _cancel = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    bottom->addWidget(_make_default);
    bottom->addStretch();
    bottom->addWidget(_ok);
    bottom->addWidget(_cancel);
    main->addLayout(bottom);
}

// Sets all wording in one place, apart from the creation of the controls, so that a language
// change can run it again without touching ticks or selections. It needs setupUi to have run, as
// it uses the controls without checking them.
void MeasureDialog::setTexts()
{
    const bool state = _state_mode;
    setWindowTitle(QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                              _timeblock_index == new_block ? tr("Add Custom measurement")
                                                                            : tr("Customize measure")));
    _titles[0]->setText(state ? tr("Sample measurements") : tr("Time measurements"));
    _titles[1]->setText(state ? tr("Frequency measurements : (N/A in state mode)")
                              : tr("Frequency measurements"));
    _titles[2]->setText(tr("PWM / Duty Cycle"));
    _titles[3]->setText(tr("Statistics / Counts"));
    struct entry
    {
        box_t box;
        QString text;
        const char* log;
    };
    // The entries name their box, so their order here is free. The log names are plain literals
    // outside tr(), so they stay the same in all languages.
    const entry entries[] = {
        {total_time,
         state ? tr("Total samples (Nbr samples between markers)") : tr("Total time (Time between markers)"),
         "MeasureDialog/Total_time"},
        {time_details,
         state ? tr("Nbr Logic-1 samples and nbr Logic-0 samples")
               : tr("Total Logic-1 time and total Logic-0 time"),
         "MeasureDialog/Time_details"},
        {time_max_min,
         state ? tr("Max min and average Logic-1 and Logic-0 samples")
               : tr("Max min and average Logic-1 and Logic-0 time"),
         "MeasureDialog/Time_max_min"},
        {average_frequency, tr("Average Frequency"), "MeasureDialog/Average_Frequency"},
        {frequency_range, tr("Maximum and minimum frequency"), "MeasureDialog/Average_Frequency_details"},
        {average_duty, tr("Average Duty cycle"), "MeasureDialog/PWM_Duty_cycle"},
        {duty_range, tr("Maximum and minimum Duty cycle"), "MeasureDialog/PWM_Max_&_min"},
        {falling_edges, tr("Falling edges count"), "MeasureDialog/Falling_Edge_cnt"},
        {rising_edges, tr("Rising edges count"), "MeasureDialog/Rising_Edge_cnt"},
    };
    for (const entry& each : entries) {
        _boxes[each.box]->setText(each.text);
        _boxes[each.box]->setLogName(QString::fromLatin1(each.log));
    }
    _select_all->setText(tr("Select all"));
    _select_all->setLogName(QStringLiteral("MeasureDialog/Check_All"));
    _digits_labels[0]->setText(tr("Significant digits"));
    _digits_labels[1]->setText(tr("Significant digits"));
    // Changes the text of the entry in place; the selected index, and so the digits, stay as they
    // are.
    _time_digits->setItemText(4, tr("Max precision"));
    _make_default->setText(tr("Make this the default measurement configuration"));
    _make_default->setLogName(QStringLiteral("MeasureDialog/Make_default_value"));
    _ok->setText(tr("OK"));
    _ok->setLogName(QStringLiteral("MeasureDialog/OK"));
    _cancel->setText(tr("Cancel"));
    _cancel->setLogName(QStringLiteral("MeasureDialog/Cancel"));
}

// Qt sends LanguageChange when a translator is installed or removed. The event still goes on to
// QDialog for its own handling.
void MeasureDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setTexts();
    }
    QDialog::changeEvent(event);
}

// The reverse of onMesureTypeChanged: several kinds share one box, so either kind 1 or kind 2
// ticks frequency_range. It ticks boxes but unticks none, and so expects them fresh from setupUi.
// Unknown kinds are skipped.
void MeasureDialog::checkFromList(const MeasurePresetList& list)
{
    auto check = [this](box_t which) { _boxes[which]->setChecked(true); };
    for (const MeasurePreset& preset : list) {
        const int digits = preset.param;
        switch (preset.kind) {
        case 0:
            check(average_frequency);
            _boxes[frequency_range]->setEnabled(true);
            _frequency_digits->setEnabled(true);
            // Digits 3 to 6 become index 0 to 3, so 5 selects index 2. Anything else falls back to
            // index 0, 255 included, as this list has no full-precision entry.
            _frequency_digits->setCurrentIndex(digits >= 3 && digits <= 6 ? digits - 3 : 0);
            break;
        case 1:
        case 2:
            check(frequency_range);
            break;
        case 3:
            check(total_time);
            _boxes[time_details]->setEnabled(true);
            _time_digits->setEnabled(true);
            // As for frequencies, but 255 selects index 4, full precision; 2 or 7 would select
            // index 0, 3 digits.
            _time_digits->setCurrentIndex(digits >= 3 && digits <= 6 ? digits - 3 : (digits >= 255 ? 4 : 0));
            break;
        case 4:
        case 5:
            check(time_details);
            break;
        case 6:
            check(average_duty);
            _boxes[duty_range]->setEnabled(true);
            break;
        case 7:
        case 8:
            check(duty_range);
            break;
        // Kind 9 counts both edges together and has no box of its own, so it ticks both edge
        // boxes.
        case 9:
            check(falling_edges);
            check(rising_edges);
            break;
        case 10:
            check(rising_edges);
            break;
        case 11:
            check(falling_edges);
            break;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            check(time_max_min);
            _boxes[time_max_min]->setEnabled(true);
            break;
        default:
            break;
        }
    }
}

// Inverse of the index rule in checkFromList: index 1 gives 4, index 4 gives 255. With nothing
// selected, index -1, it gives 3.
quint8 MeasureDialog::timeDigits() const
{
    const int index = _time_digits->currentIndex();
    if (index == 4) {
        return full_precision;
    }
    return static_cast<quint8>(index >= 0 ? index + 3 : 3);
}

quint8 MeasureDialog::frequencyDigits() const
{
    const int index = _frequency_digits->currentIndex();
    return static_cast<quint8>(index >= 0 ? index + 3 : 3);
}

// Rebuilds _kinds from nothing on each call, so no entry of an earlier choice can remain. The
// order of the add calls is the order in which applyToBlock later gives the measures to the block.
// With all boxes ticked outside state mode the list has 18 entries; in state mode the three
// frequency kinds are left out, which leaves 15.
void MeasureDialog::onMesureTypeChanged()
{
    _kinds.clear();
    auto add = [this](qint32 kind, quint8 digits) { _kinds.push_back({kind, digits}); };
    auto checked = [this](box_t which) { return _boxes[which]->isChecked(); };
    // A detail box is unticked as well as disabled, so it does not come back ticked when its main
    // box is ticked again.
    auto uncheck_disable = [this](box_t which) {
        _boxes[which]->setChecked(false);
        _boxes[which]->setEnabled(false);
    };
    const quint8 d = timeDigits();
    if (checked(total_time)) {
        add(3, d);
        if (checked(time_details)) {
            add(5, d);
            add(4, d);
        }
        _boxes[time_details]->setEnabled(true);
    } else {
        uncheck_disable(time_details);
    }
    if (checked(time_max_min)) {
        for (const qint32 kind : {12, 13, 15, 16, 17, 14}) {
            add(kind, d);
        }
    }
    // One digits list serves both time groups, so it stays usable while either of them is ticked.
    _time_digits->setEnabled(checked(total_time) || checked(time_max_min));
    const quint8 f = frequencyDigits();
    if (checked(average_frequency)) {
        if (!_state_mode) {
            add(0, f);
            if (checked(frequency_range)) {
                add(2, f);
                add(1, f);
            }
            _boxes[frequency_range]->setEnabled(true);
            _frequency_digits->setEnabled(true);
        }
    } else {
        uncheck_disable(frequency_range);
        _frequency_digits->setEnabled(false);
    }
    if (checked(average_duty)) {
        add(6, 0);
        if (checked(duty_range)) {
            add(8, 0);
            add(7, 0);
        }
        _boxes[duty_range]->setEnabled(true);
    } else {
        uncheck_disable(duty_range);
    }
    // Both edge boxes together give three kinds: 9 for the sum, then 10 and 11 for the single
    // counts.
    if (checked(rising_edges) && checked(falling_edges)) {
        add(9, 0);
    }
    if (checked(rising_edges)) {
        add(10, 0);
    }
    if (checked(falling_edges)) {
        add(11, 0);
    }
    // Worked out before the state-mode block below clears the frequency boxes. After Select all in
    // state mode average_frequency is still ticked at this point, so the result is true and Select
    // all keeps its tick.
    const bool all = checked(total_time) && checked(time_details) && checked(time_max_min) &&
                     checked(average_frequency) && (_state_mode || checked(frequency_range)) &&
                     checked(average_duty) && checked(duty_range) && checked(rising_edges) &&
                     checked(falling_edges);
    _select_all->setChecked(all);
    // A list of frequencies alone is empty in state mode: nothing to apply.
    _ok->setEnabled(!_kinds.empty());
    // No frequency kind was added above in this mode. Disabling the parent widget also holds its
    // children disabled, whatever setEnabled(true) they received earlier.
    if (_state_mode) {
        _boxes[average_frequency]->setChecked(false);
        _boxes[frequency_range]->setChecked(false);
        _frequency_group->setEnabled(false);
    }
}

// setChecked does not emit clicked, so the list is rebuilt once by the call at the end and not for
// each box. With on false that call leaves _kinds empty and OK disabled.
void MeasureDialog::onSelectAll(bool on)
{
    for (Vel_widgets::Vel_checkbox* each : _boxes) {
        each->setChecked(on);
    }
    for (const box_t which : {time_details, frequency_range, duty_range}) {
        _boxes[which]->setEnabled(on);
    }
    _time_digits->setEnabled(on);
    _frequency_digits->setEnabled(on);
    onMesureTypeChanged();
}

void MeasureDialog::showError(const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error, windowTitle(), text);
    box.exec();
}

// Replaces the measures of the block found at opening. False means that they could not be applied,
// because the workspace is gone (the QPointer is then null), another block now stands at the
// index, or a call threw; onValid then reports it and closes the dialog.
bool MeasureDialog::applyToBlock()
{
    if (!_workspace) {
        return false;
    }
    annotations::tb_manager& blocks = _workspace->get_device()->get_annotations().get_timeblocks();
    try {
        // The index found at opening; a list changed since then may hold
        // another block there, which must not be rewritten.
        const auto block = blocks.at(static_cast<std::uint64_t>(_timeblock_index));
        if (block->get_id() != _timeblock_id) {
            return false;
        }
        // Each call stops the block's computation before its list changes.
        const auto before = block->get_measure_keys();
        // Walks the copy taken above, not the block's own list, which shrinks with each removal.
        // The copy is needed again below to tell whether anything changed.
        for (const auto& [kind, digits] : before) {
            (void)digits;
            block->remove_measures(kind);
        }
        for (const MeasurePreset& preset : _kinds) {
            block->add_measure(static_cast<std::uint32_t>(preset.kind),
                               static_cast<std::uint8_t>(preset.param));
        }
        // The file saves the block's measures: a new list needs saving.
        if (block->get_measure_keys() != before) {
            _workspace->set_modified(true);
        }
        return true;
    } catch (const std::exception& error) {
        qWarning() << "measures not changed:" << error.what();
        return false;
    }
}

// Clicking OK with an empty list is ruled out, since the button is disabled while _kinds is empty.
void MeasureDialog::onValid()
{
    AppSettings* settings = AppSettings::global();
    // The default is stored before the block is touched, so it is kept even if the block turns out
    // to be gone.
    if (_make_default->isChecked() && settings) {
        settings->setMeasureKinds(_kinds, false);
    }
    if (_timeblock_index == new_block) {
        // No block is created here: the list is left in the settings, and the caller can also read
        // it from kinds().
        if (settings) {
            settings->setMeasureKinds(_kinds, true);
        }
    } else if (!applyToBlock()) {
        // The message comes first and waits for the user; the return keeps accept() from running
        // after reject().
        showError(tr("This measurement no longer exists."));
        reject();
        return;
    }
    accept();
}
