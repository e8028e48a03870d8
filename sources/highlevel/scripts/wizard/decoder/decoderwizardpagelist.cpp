/*
 * Lets the user pick a decoder script and holds the wizard back until a valid one is chosen. The
 * choice lives in the list view; its readyForNext signal is passed on to this page's listeners and
 * also makes the wizard ask isComplete() again, while a double click goes straight to the next
 * page.
 */
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"

#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/wizardlook.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

DecoderWizardPageList::DecoderWizardPageList(QWidget* parent)
    : QWizardPage(parent), layout(new QVBoxLayout(this)), title(new QLabel(this)),
      button(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::suitcase, QString(), false)),
      list_(new ProtocolsSupportedListView(this, script::capability::decoder))
{
    script_wizard::lay_out_list_page(*layout, *title, *list_);
    layout->addWidget(button, 0);

    // The field reads the list's "variant" property on demand. No change signal is named, so a new
    // choice is announced through the readyForNext connections below.
    registerField(QStringLiteral("ListDecoderRow"), list_, "variant");

    connect(button, &QPushButton::clicked, this, &DecoderWizardPageList::onManagerClicked);
    connect(list_, &ProtocolsSupportedListView::readyForNext, this, &DecoderWizardPageList::readyForNext);
    // While the page is shown, QWizard asks isComplete() again on this signal; without it Next
    // would keep its old state after a choice.
    connect(list_, &ProtocolsSupportedListView::readyForNext, this, &QWizardPage::completeChanged);
    connect(list_, &ProtocolsSupportedListView::doubleClicked, this, &DecoderWizardPageList::onDoubleClicked);
    retranslate();
}

QString DecoderWizardPageList::scriptPath(int row) const
{
    return list_->scriptPath(row);
}

bool DecoderWizardPageList::isComplete() const
{
    return list_->variant().isValid();
}

void DecoderWizardPageList::initializePage()
{
    list_->setFocus();
    // Help and CustomButton1 serve the configuration pages, whose initializePage() shows them
    // again.
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton))
            help->hide();
        if (QAbstractButton* custom = frame->button(QWizard::CustomButton1))
            custom->hide();
    }
}

void DecoderWizardPageList::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "DecoderWizardPageList key" << event->key();
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        list_->setFocus();
    } else if (key == Qt::Key_Escape) {
        if (wizard())
            wizard()->close();
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // The event queue takes ownership of the new event and delivers it after this handler has
        // returned. The modifiers are dropped, but the text still holds the character as typed.
        QApplication::postEvent(list_, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, event->text()));
    }
    // Every other key stays here.
}

void DecoderWizardPageList::onManagerClicked()
{
    if (wizard())
        wizard()->close();
    DecodersManagerDialog::instance(true);
}

void DecoderWizardPageList::onDoubleClicked(QVariant variant)
{
    // QWizard::next() does not ask isComplete(), so a double click without a valid choice has to
    // be stopped here.
    if (variant.isValid() && wizard())
        wizard()->next();
}

void DecoderWizardPageList::changeEvent(QEvent* event)
{
    // Texts set in code do not follow a language switch by themselves, so they are set again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWizardPage::changeEvent(event);
}

void DecoderWizardPageList::retranslate()
{
    title->setText(tr("Select protocol to continue"));
    button->setText(tr("Open script manager"));
    button->setLogName(QStringLiteral("DecoderWizard/PageList/Open_script_manager"));
}
