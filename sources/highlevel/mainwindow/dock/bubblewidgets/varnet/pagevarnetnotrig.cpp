/*
 * Shows a fixed title and text for the case without a trigger; it has no settings and sends no
 * signals of its own.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnotrig.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PageVarnetNoTrig::PageVarnetNoTrig(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), text_(new QLabel(this))
{
    text_->setFont(varnet::page_font(varnet::label_pixels));
    // The text holds center and br tags, also to be kept in translations, and they take effect
    // only as rich text.
    text_->setTextFormat(Qt::RichText);
    auto* layout = varnet::page_column(this, title_);
    layout->addWidget(text_);
    layout->addStretch();
    retranslate();
}

void PageVarnetNoTrig::retranslate()
{
    title_->setText(tr("No trigger"));
    text_->setText(tr("<center>No any trigger sequence defined<br>Sampling begin when \"start\" button is "
                      "pressed</center>"));
}

void PageVarnetNoTrig::changeEvent(QEvent* event)
{
    // Both texts are set again, so an open page follows a language change.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
