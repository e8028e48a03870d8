#pragma once

// The modal dialog in which the user chooses the statistics of a time block:
// for a new block (the list goes to the settings' pending list) or for an
// existing one (its measures are rewritten).

#include "global/app_settings_records.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_combobox;
} // namespace Vel_widgets

class MeasureDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint64 new_block = 0xFFFFFF;

    // timeblock_id -1 (or an id not found) works on a new block.
    MeasureDialog(Workspace* workspace, qint64 timeblock_id, QWidget* parent);

    const MeasurePresetList& kinds() const { return _kinds; }
    qint64 timeblock_index() const { return _timeblock_index; }
    bool state_mode() const { return _state_mode; }

    // Controls, for the view's tests and the click log.
    enum box_t {
        total_time,
        time_details,
        time_max_min,
        average_frequency,
        frequency_range,
        average_duty,
        duty_range,
        falling_edges,
        rising_edges,
        box_count
    };
    Vel_widgets::Vel_checkbox* box(box_t which) const { return _boxes[which]; }
    Vel_widgets::Vel_checkbox* select_all_box() const { return _select_all; }
    Vel_widgets::Vel_checkbox* default_box() const { return _make_default; }
    Vel_widgets::Vel_combobox* time_digits() const { return _time_digits; }
    Vel_widgets::Vel_combobox* frequency_digits() const { return _frequency_digits; }
    Vel_widgets::Vel_button* ok_button() const { return _ok; }

public slots:
    void onMesureTypeChanged();
    void onMesureTypeChanged(int) { onMesureTypeChanged(); }
    void onSelectAll(bool on);
    void onValid();
    void onCancel() { reject(); }

protected:
    void changeEvent(QEvent* event) override;
    // Tells the user why the dialog closes without applying its list.
    virtual void showError(const QString& text);

private:
    void setupUi();
    void setTexts();
    void checkFromList(const MeasurePresetList& list);
    quint8 timeDigits() const;
    quint8 frequencyDigits() const;
    bool applyToBlock();

    QPointer<Workspace> _workspace;
    qint64 _timeblock_index = new_block;
    qint64 _timeblock_id = -1;
    MeasurePresetList _kinds;
    bool _state_mode = false;
    Vel_widgets::Vel_checkbox* _select_all = nullptr;
    Vel_widgets::Vel_checkbox* _boxes[box_count] = {};
    QLabel* _titles[4] = {};
    QLabel* _digits_labels[2] = {};
    Vel_widgets::Vel_combobox* _time_digits = nullptr;
    Vel_widgets::Vel_combobox* _frequency_digits = nullptr;
    QWidget* _frequency_group = nullptr;
    Vel_widgets::Vel_checkbox* _make_default = nullptr;
    Vel_widgets::Vel_button* _ok = nullptr;
    Vel_widgets::Vel_button* _cancel = nullptr;
};
