#include "highlevel/mainwindow/settings/settings_page_shortcuts_keydial.h"

#include "highlevel/mainwindow/settings/settings_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>

SettingsPageShortcuts_keydial::SettingsPageShortcuts_keydial(QWidget* parent)
    : QDialog(parent), prompt(this), key(this), apply(this, Vel_widgets::Vel_icon_id::check, QString())
{
    setFixedSize(300, 150);
    setStyleSheet(SettingsPage::themeStyleSheet());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    prompt.setFont(SettingsPage::pageFont(SettingsPage::label_pixels));
    key.setFont(SettingsPage::pageFont(SettingsPage::label_pixels));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(&prompt, 0, Qt::AlignCenter);
    layout->addWidget(&key, 0, Qt::AlignCenter);
    layout->addWidget(&apply, 0, Qt::AlignRight);
    connect(&apply, &QPushButton::pressed, this, &SettingsPageShortcuts_keydial::onApply);
    // The dialog itself holds the keyboard focus: a focused button would take
    // Space, Return and the arrows for itself before the capture saw them.
    apply.setFocusPolicy(Qt::NoFocus);
    apply.setAutoDefault(false);
    apply.setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    retranslateUi();
}

bool SettingsPageShortcuts_keydial::event(QEvent* event)
{
    // Every key press is captured before focus navigation (Tab), window
    // shortcuts and the dialog's default keys can act on it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::event(event);
}

void SettingsPageShortcuts_keydial::onApply()
{
    emit sendText(key.text());
    close();
}

void SettingsPageShortcuts_keydial::keyPressEvent(QKeyEvent* event)
{
    // The event never reaches the dialog's own handling, so Escape and
    // Enter are captured like any other key instead of closing it.
    event->accept();
    const int pressed = event->key();
    if (pressed == 0 || pressed == Qt::Key_unknown || pressed == Qt::Key_Shift ||
        pressed == Qt::Key_Control || pressed == Qt::Key_Meta || pressed == Qt::Key_Alt)
        return;
    int code = pressed;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier)
        code += Qt::SHIFT;
    if (modifiers & Qt::ControlModifier)
        code += Qt::CTRL;
    if (modifiers & Qt::AltModifier)
        code += Qt::ALT;
    if (modifiers & Qt::MetaModifier)
        code += Qt::META;
    key.setText(QKeySequence(code).toString(QKeySequence::NativeText).toUpper());
}

void SettingsPageShortcuts_keydial::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void SettingsPageShortcuts_keydial::retranslateUi()
{
    prompt.setText(tr("Enter the shortcut you want to use..."));
    apply.setText(tr("Apply"));
}
