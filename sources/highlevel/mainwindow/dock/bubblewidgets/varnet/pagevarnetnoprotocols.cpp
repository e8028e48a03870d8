#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "vel_widgets/controls/vel_button.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PageVarnetNoProtocols::PageVarnetNoProtocols(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), text_(new QLabel(this)),
      button_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::plus_circle, QString()))
{
    text_->setFont(varnet::page_font(varnet::label_pixels));
    text_->setWordWrap(true);
    auto* layout = varnet::page_column(this, title_);
    layout->addWidget(text_);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, &PageVarnetNoProtocols::onAddProtocoleClicked);
    retranslate();
}

void PageVarnetNoProtocols::retranslate()
{
    title_->setText(tr("Trigger on protocol"));
    text_->setText(tr("Please add a protocol to this workspace to be able to trigger on that protocol"));
    button_->setText(tr("Add a protocol decoder now"));
    button_->setLogName(QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Protocol_Trigger/Add_Protocol"));
}

void PageVarnetNoProtocols::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PageVarnetNoProtocols::themeChanged()
{
    button_->updateColors();
}

void PageVarnetNoProtocols::onAddProtocoleClicked()
{
    if (!workspace_)
        return;
    emit maintainThisBubbleShown(true);
    DecoderWizard::runAdd(workspace_, this);
    emit maintainThisBubbleShown(false);
}
