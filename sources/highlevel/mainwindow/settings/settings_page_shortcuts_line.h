#pragma once

#include "vel_widgets/controls/vel_button.h"

#include <QLabel>
#include <QWidget>

class SettingsPageShortcuts_keydial;

// One row of the shortcuts page: what the shortcut does, its key sequence
// as text, and a button that captures a new one.
class SettingsPageShortcuts_line : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPageShortcuts_line(QWidget* parent);

    void setDescription(const QString& text) { description.setText(text); }
    QString descriptionText() const { return description.text(); }
    QString text() const { return key.text(); }
    Vel_widgets::Vel_button& editButton() { return edit; }

signals:
    // After every setText, changed or not.
    void isModified(SettingsPageShortcuts_line* line);

public slots:
    void setText(const QString& text);
    // Opens the key dialog without blocking; its answer replaces the text.
    void onEdit();

private:
    QLabel description;
    QLabel key;
    Vel_widgets::Vel_button edit;
};
