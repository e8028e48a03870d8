/*
 * Shows one shortcut and lets the user replace it through a key dialog. New text, from the page or
 * from the dialog, goes through setText, whose signal lets the page resolve duplicates.
 */
#include "highlevel/mainwindow/settings/settings_page_shortcuts_line.h"

#include "highlevel/mainwindow/settings/settings_page.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_keydial.h"

#include <QHBoxLayout>

SettingsPageShortcuts_line::SettingsPageShortcuts_line(QWidget* parent)
    : QWidget(parent), description(this), key(this), edit(this, Vel_widgets::Vel_icon_id::edit, QString())
{
    setStyleSheet(SettingsPage::themeStyleSheet());
    description.setFont(SettingsPage::pageFont(SettingsPage::label_pixels));
    key.setFont(SettingsPage::pageFont(SettingsPage::label_pixels));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&description, 1);
    layout->addWidget(&key, 1);
    layout->addWidget(&edit, 0);
    connect(&edit, &QPushButton::pressed, this, &SettingsPageShortcuts_line::onEdit);
}

void SettingsPageShortcuts_line::setText(const QString& text)
{
    key.setText(text);
    emit isModified(this);
}

void SettingsPageShortcuts_line::onEdit()
{
    // The dialog deletes itself on closing, so nothing keeps a pointer to it. Closing it without
    // Apply sends nothing and keeps the text, while Apply with no key pressed sends an empty text
    // and clears the shortcut.
    auto* dialog = new SettingsPageShortcuts_keydial(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    connect(dialog, &SettingsPageShortcuts_keydial::sendText, this, &SettingsPageShortcuts_line::setText);
    dialog->show();
}
