/*
 * Shows a centred icon, a note and a button in place of data when there is no decoder. The
 * button's click is passed on as addProtocoleClicked, and the owner decides what to open. Texts
 * are set again on a language change, colours when updateColors is called.
 */
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using Vel_widgets::Vel_color;

NoDecoderWidget::NoDecoderWidget(QWidget* parent)
    : QWidget(parent), icon(new QLabel(this)), label(new QLabel(this)),
      button(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::plus_circle, QString(), false))
{
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the group vertically centred.
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(14);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(button, &Vel_widgets::Vel_button::clicked, this, &NoDecoderWidget::addProtocoleClicked);
    setTexts();
    updateColors();
}

// The sense is inverted: true disables the button, false enables it again.
void NoDecoderWidget::onServeurConnection(bool en)
{
    button->setEnabled(!en);
}

void NoDecoderWidget::updateColors()
{
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    // The grey is drawn into the pixmap, so the style sheet cannot recolour it and the icon has to
    // be rebuilt.
    applyIcon();
    button->updateColors();
}

void NoDecoderWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    QWidget::changeEvent(event);
}

void NoDecoderWidget::setTexts()
{
    label->setText(tr(
        "No any compatible decoders in this workspace.\nPlease add a script decoder to use this feature."));
    button->setText(tr("Add new script"));
}

void NoDecoderWidget::applyIcon()
{
    // A large grey information sign.
    const QColor grey = Vel_color::getColor(3);
    // QIcon may return a pixmap smaller than requested, so the result is scaled to a full 100 by
    // 100.
    icon->setPixmap(
        Vel_widgets::Vel_icon_lib::getIcon(Vel_widgets::Vel_icon_id::info_circle, grey, grey, grey, grey)
            .pixmap(100, 100)
            .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
