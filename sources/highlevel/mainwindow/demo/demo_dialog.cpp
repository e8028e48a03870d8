/*
 * Offers the scripts that can build demo signals and turns the chosen one into a decoder wired to
 * the first channels. Adding runs in a fixed order: the decoder is created, its restarts are held,
 * its first run is stopped, its page is drawn, the channel selectors are filled in and written
 * back, and the hold is lifted. The script is remembered by its name in the combo box and looked
 * up again when the user presses Add. Each outcome of adding closes the dialog. The check box
 * stands apart from this and writes its setting as soon as it is clicked.
 */
#include "highlevel/mainwindow/demo/demo_dialog.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/gui_form.h"
#include "features/scripting/library.h"
#include "global/app_settings.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFont>

namespace {

using item = script::gui_item;

using script::gui_form::selector_counts;

// Missing settings count as "disabled", so the constructor then shows the "don't show again" box
// as checked.
bool enable_demo_workspace()
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr && settings->getZelvaroSet().enable_demo_workspace;
}

} // namespace

// The layouts and controls are direct members, destroyed in reverse order of declaration before
// the QDialog base looks for children to delete. The two row layouts must stay declared after
// main_layout_: they then detach from it first, whereas a main layout destroyed earlier would try
// to delete them itself.
DemoDialog::DemoDialog(Workspace* workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace), main_layout_(this), message_(this), protocols_(this),
      add_(this, Vel_widgets::Vel_icon_id::plus_circle, QString()), show_again_(this, QString()),
      skip_(this, Vel_widgets::Vel_icon_id::share, QString())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(480, 200);
    setStyleSheet(
        QStringLiteral("background-color: %1;border: none;color: %2;")
            .arg(Vel_widgets::Vel_color::getColor(0).name(), Vel_widgets::Vel_color::getColor(1).name()));

    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(14);
    message_.setFont(font);
    message_.setTextFormat(Qt::RichText);
    main_layout_.addWidget(&message_, 1);
    main_layout_.addLayout(&protocol_row_);
    main_layout_.addStretch(1);
    main_layout_.addLayout(&bottom_row_);
    protocol_row_.addWidget(&protocols_, 2);
    protocol_row_.addWidget(&add_, 2);
    protocol_row_.addStretch(1);
    bottom_row_.addWidget(&show_again_, 0);
    bottom_row_.addStretch(1);
    bottom_row_.addWidget(&skip_, 1);

    // Just the name is stored with each entry; onAddClicked() uses it as the key to find the
    // descriptor again.
    for (const script::descriptor& script : script::library::instance().get_scripts(false)) {
        if (script.has_capability(script::capability::demo_builder)) {
            protocols_.addItem(script.name);
        }
    }
    // The box is the inverse of the setting: an enabled demo offer shows it unchecked.
    show_again_.setChecked(!enable_demo_workspace());

    connect(&add_, &QPushButton::clicked, this, &DemoDialog::onAddClicked);
    connect(&skip_, &QPushButton::clicked, this, &DemoDialog::onCancelClicked);
    // Connected to clicked and not toggled, so setting the box from code never writes the setting
    // back.
    connect(&show_again_, &QAbstractButton::clicked, this, &DemoDialog::onCheckBoxClicked);
    apply_texts();
}

void DemoDialog::install_as_demo_offer()
{
    // The dialog lives on the stack of the handler, and exec() blocks until it closes. Each offer
    // therefore starts with a freshly read script list and check box.
    demo_offer::install([](Workspace& workspace) {
        DemoDialog dialog(&workspace);
        dialog.exec();
    });
}

void DemoDialog::apply_texts()
{
    setWindowTitle(QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                              tr("Demo workspace")));
    message_.setText(
        tr("Would you like to add a test protocol to the workspace?<br>This will get you started more "
           "quickly!<br>You can always add/remove protocols later under <b>Protocols</b> tab."));
    add_.setText(tr("Add this protocol"));
    add_.setLogName(QStringLiteral("DemoDialog/Add_Protocol"));
    show_again_.setText(tr("Don't show this again"));
    show_again_.setLogName(QStringLiteral("DemoDialog/Don't_show_again"));
    skip_.setText(tr("Skip this step"));
    skip_.setLogName(QStringLiteral("DemoDialog/Skip"));
}

void DemoDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        apply_texts();
    }
    QDialog::changeEvent(event);
}

void DemoDialog::onCancelClicked()
{
    close();
}

void DemoDialog::onCheckBoxClicked(bool checked)
{
    // Saved at the click and not on closing, so the choice holds even if the user then skips the
    // step. Checked stores false.
    if (AppSettings* settings = AppSettings::global()) {
        settings->setEnableDemoWorkspace(!checked);
    }
}

// Compares the clicked button with the "Yes" pointer, so "No" and dismissing the box both give
// false. The buttons start without a parent because addButton() hands them to the box. The box
// must still exist when the pointers are compared.
bool DemoDialog::ask_rename(const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, tr("Rename channels"),
                                    tr("Would you like to rename:\n") + text);
    auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

// Works in two passes: the first numbers the selectors and collects the renames to offer, the
// second applies them if the user agrees. It changes the caller's items but not the decoder;
// onAddClicked() writes them back with set_items().
QString DemoDialog::wire_channels(std::vector<script::gui_item>& items, const QString& script_name)
{
    Workspace_UI& ui = *workspace_->get_ui();
    std::vector<std::uint64_t> used;
    QString renames;
    quint8 counter = 0;
    for (item& selector : items) {
        if (selector.kind != item::ch_selector) {
            continue;
        }
        // Each channel selector takes a number, even one that selector_counts() turns down. With
        // three selectors of which the second does not count, the values are 0, 1 and 2 while used
        // holds 0 and 2.
        const quint64 channel = counter++;
        selector.value = QString::number(channel);
        if (selector_counts(items, selector, true)) {
            used.push_back(channel);
        }
        // Labels are read and set by position in the interface, not by channel number, so the
        // number is translated first.
        const int position = ui.index_of_channel(channel);
        // The question lists names that are given and differ from the present label; if none
        // qualifies, no question is asked. The text counts from one, so channel 0 appears as CH1.
        if (!selector.new_channel_name.isEmpty() && selector.new_channel_name != ui.get_ch_label(position) &&
            selector_counts(items, selector, false)) {
            renames += tr("- Channel CH%1 to \"%2\"\n").arg(channel + 1).arg(selector.new_channel_name);
        }
    }
    if (!renames.isEmpty() && ask_rename(renames)) {
        for (const item& selector : items) {
            if (selector.kind == item::ch_selector && selector_counts(items, selector, false)) {
                // The channel is read back from the text stored in the first pass, so both passes
                // agree on the wiring.
                ui.set_ch_name(ui.index_of_channel(selector.value.toULongLong()), selector.new_channel_name);
            }
        }
    }
    // The name is built from the channels in use whether or not the user accepted the renames.
    return script::gui_form::instance_name(script_name, used);
}

void DemoDialog::onAddClicked()
{
    const QString chosen = protocols_.currentText();
    const script::descriptor* found = nullptr;
    // Kept in a local variable because found points into this vector and is used after the loop.
    const std::vector<script::descriptor> scripts = script::library::instance().get_scripts(false);
    for (const script::descriptor& script : scripts) {
        if (script.name == chosen) {
            found = &script; // the last of equal names wins
        }
    }
    if (found == nullptr) {
        qWarning().noquote() << "Error while trying to find protocol" << QStringLiteral("\"%1\"").arg(chosen)
                             << "for demo workspace";
        close();
        return;
    }
    Script_manager& manager = workspace_->get_device()->get_script_manager();
    const auto decoder = manager.add_decoder(found->file_name);
    // The pages are drawn on the decoder's own engine: new data must not
    // start a decoding run meanwhile, and one already started ends first.
    decoder->hold_restarts(true);
    if (!decoder->stop_within(script::base::front_end_wait)) {
        // Caught in a call no stop reaches: it goes again, and the user is
        // told rather than kept waiting.
        manager.remove_decoder(decoder->get_id());
        Vel_widgets::Vel_messagebox box(
            Vel_widgets::Vel_messagebox::Error, tr("Add protocol"),
            tr("The protocol decoder did not stop its first run and was not added. Try again."));
        box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                      QMessageBox::AcceptRole);
        box.exec();
        close();
        return;
    }
    script::gui& gui = decoder->get_gui();
    // A first drawing that gives no form, or stops on a script error, leaves
    // the decoder with its script's defaults: no channel wired, no label or
    // instance name changed.
    if (!gui.redraw_page(0) || !decoder->get_engine().last_run_ok()) {
        // The decoder stays in the workspace here, so the hold must be lifted or new data could
        // not start it.
        decoder->hold_restarts(false);
        close();
        return;
    }
    gui.draw_page(0);
    // This is a separate copy: the numbers wire_channels() puts in it reach the decoder's form
    // through set_items() below, with the same page argument.
    std::vector<script::gui_item> items = gui.get_items(-1);
    const QString name = wire_channels(items, decoder->get_descriptor().name);
    gui.set_items(items, -1);
    // Listeners are told of a change in the list just when the name really differs.
    if (decoder->get_script_instance_name() != name) {
        decoder->set_script_instance_name(name);
        emit manager.script_list_changed();
    }
    // The stop left it stopping; the next data starts it on its new channels.
    decoder->set_status(script::status::idle);
    // Lifted last, once the channel values, the name and the idle status are in place, so that a
    // run started by new data finds them complete.
    decoder->hold_restarts(false);
    close();
}
