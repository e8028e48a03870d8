#pragma once

// Offered before the first demo capture of a workspace without decoders: adds
// one decoder whose script can make demo signals, wires its channel inputs to
// channels 1, 2, 3 ..., offers to rename those channels and names the
// decoder after them.

#include "features/scripting/gui_item.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

class Workspace;

class DemoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DemoDialog(Workspace* workspace, QWidget* parent = nullptr);

    // Makes the demo start of every workspace run this dialog modally.
    static void install_as_demo_offer();

public slots:
    void onAddClicked();
    void onCancelClicked();
    void onCheckBoxClicked(bool checked);

protected:
    void changeEvent(QEvent* event) override;
    // True for "Yes" to the rename question.
    virtual bool ask_rename(const QString& text);

private:
    void apply_texts();
    // Numbers the channel selectors, renames on request and gives the
    // decoder's new instance name.
    QString wire_channels(std::vector<script::gui_item>& items, const QString& script_name);

    Workspace* workspace_;
    QVBoxLayout main_layout_;
    QLabel message_;
    QHBoxLayout protocol_row_;
    Vel_widgets::Vel_combobox protocols_;
    Vel_widgets::Vel_button add_;
    QHBoxLayout bottom_row_;
    Vel_widgets::Vel_checkbox show_again_;
    Vel_widgets::Vel_button skip_;
};
