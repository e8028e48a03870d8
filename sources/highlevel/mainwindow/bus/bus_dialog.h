#pragma once

// The modal dialog for adding or editing a bus of the waveform view. The
// workspace keeps no bus records, so its fields are laid out but hold
// nothing; its buttons close it, and the eraser of an existing bus removes
// that bus's row from the display list.

#include <QDialog>
#include <QPointer>

class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_combobox;
class Vel_lineedit;
} // namespace Vel_widgets

class BusDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int new_bus = -1;

    // id new_bus adds a bus; any other id edits that bus.
    BusDialog(Workspace* workspace, int id, QWidget* parent);

    int bus_id() const { return _id; }
    bool add_mode() const { return _add_mode; }
    // Channels the workspace offers at its current settings.
    int channel_count() const { return _channel_count; }

    // Controls, for the tests.
    Vel_widgets::Vel_button* remove_button() const { return _remove; }
    Vel_widgets::Vel_button* valid_button() const { return _valid; }
    Vel_widgets::Vel_button* cancel_button() const { return _cancel; }
    Vel_widgets::Vel_lineedit* name_edit() const { return _name; }
    QList<Vel_widgets::Vel_combobox*> combo_boxes() const { return {_format, _first, _last}; }

public slots:
    void onValid();
    void onCancel();
    void onRemove();
    void onBusWidthChanged(int idx);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void applyStyle();
    void retranslate();

    QPointer<Workspace> _workspace;
    int _id = new_bus;
    bool _add_mode = true;
    int _channel_count = 0;

    QLabel* _title = nullptr;
    QLabel* _name_label = nullptr;
    Vel_widgets::Vel_lineedit* _name = nullptr;
    QLabel* _colour_label = nullptr;
    Vel_widgets::Vel_button* _colour = nullptr;
    QLabel* _format_label = nullptr;
    Vel_widgets::Vel_combobox* _format = nullptr;
    QLabel* _first_label = nullptr;
    Vel_widgets::Vel_combobox* _first = nullptr;
    QLabel* _last_label = nullptr;
    Vel_widgets::Vel_combobox* _last = nullptr;
    QLabel* _msb = nullptr;
    QLabel* _lsb = nullptr;
    Vel_widgets::Vel_button* _remove = nullptr;
    Vel_widgets::Vel_button* _valid = nullptr;
    Vel_widgets::Vel_button* _cancel = nullptr;
};
