/*
 * Gives form-style device popups their shared controls and event handling, and leaves the texts
 * and the layout to a subclass. The constructor builds and connects the button row but doesn't
 * call retranslate(), which is pure virtual here and can't be reached until the subclass is being
 * constructed. A later language change arrives through changeEvent() and sets the texts again.
 */
#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include "vel_widgets/controls/vel_button.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

DeviceFormPopup::DeviceFormPopup(hw::device_t family, QWidget* parent)
    : DevicePopup(family, parent), title_(new QLabel(this)),
      apply_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      close_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString())),
      buttons_(new QHBoxLayout)
{
    title_->setFont(popupFont(18));
    buttons_->addStretch();
    buttons_->addWidget(apply_);
    buttons_->addSpacing(10);
    buttons_->addWidget(close_);
    connect(close_, &Vel_widgets::Vel_button::pressed, this, &DeviceFormPopup::onHideNeed);
    // The connection dispatches virtually, so a press runs the subclass's onApply() although this
    // class has none.
    connect(apply_, &Vel_widgets::Vel_button::pressed, this, &DeviceFormPopup::onApply);
}

QFont DeviceFormPopup::popupFont(int pixels)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    return font;
}

void DeviceFormPopup::fitComboToItems(QComboBox* box)
{
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) {
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    }
    // A widest entry of 60 px gives 105; one of 20 px gives 80, the floor that an empty box gets
    // too.
    box->setMinimumWidth(std::max(80, widest + 45));
}

void DeviceFormPopup::themeChanged()
{
    DevicePopup::themeChanged();
    apply_->updateColors();
    close_->updateColors();
}

void DeviceFormPopup::setButtonTexts(const QString& logPrefix)
{
    apply_->setText(tr("Apply"));
    close_->setText(tr("Close"));
    apply_->setLogName(logPrefix + QStringLiteral("/Apply"));
    close_->setLogName(logPrefix + QStringLiteral("/Close"));
}

void DeviceFormPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    DevicePopup::changeEvent(event);
}
