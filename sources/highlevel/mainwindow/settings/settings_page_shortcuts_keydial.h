#pragma once

#include "vel_widgets/controls/vel_button.h"

#include <QDialog>
#include <QLabel>

// Captures one key press (with its modifiers) and shows it as a key-sequence
// text such as "CTRL+SHIFT+S". Every key is captured, Escape included:
// only the apply button ends the dialog with an answer.
class SettingsPageShortcuts_keydial : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsPageShortcuts_keydial(QWidget* parent);

    QString keyText() const { return key.text(); }
    Vel_widgets::Vel_button& applyButton() { return apply; }

signals:
    void sendText(QString text);

public slots:
    // Sends the shown text (empty when no key was pressed) and closes.
    void onApply();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel prompt;
    QLabel key;
    Vel_widgets::Vel_button apply;
};
