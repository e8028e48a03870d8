#pragma once

// The form popups' common part: the 18 px title, the Apply and Close row
// and the texts re-applied on a language change. Nothing reaches the
// workspace before Apply; Close only asks to be hidden.

#include "highlevel/mainwindow/devicepopups/device_popup.h"

class QComboBox;
class QHBoxLayout;
class QLabel;

namespace Vel_widgets {
class Vel_button;
}

class DeviceFormPopup : public DevicePopup
{
    Q_OBJECT

public:
    DeviceFormPopup(hw::device_t family, QWidget* parent);

    QLabel* titleLabel() const { return title_; }
    Vel_widgets::Vel_button* applyButton() const { return apply_; }
    Vel_widgets::Vel_button* closeButton() const { return close_; }

    void themeChanged() override;

    // "Segoe UI" at the pixel size.
    static QFont popupFont(int pixels);
    // Wide enough for the longest entry beside the box's arrow.
    static void fitComboToItems(QComboBox* box);

protected:
    // Sets every translated text and click-log name; called by the
    // subclass's constructor and again on a language change.
    virtual void retranslate() = 0;
    // "Apply" and "Close" with the log names logPrefix + "/Apply" and "/Close".
    void setButtonTexts(const QString& logPrefix);
    // A stretch, Apply, 10 px, Close; the subclass places it.
    QHBoxLayout* buttonRow() const { return buttons_; }

    void changeEvent(QEvent* event) override;

private:
    QLabel* title_;
    Vel_widgets::Vel_button* apply_;
    Vel_widgets::Vel_button* close_;
    QHBoxLayout* buttons_;
};
