/*
 * Shows a three-row tree inside a menu and turns clicks on it into signals. The constructor builds
 * the view and its top rows once; each aboutToShow then restyles the view and lists the template
 * files again as child rows. A child carries its file's path under path_role, which the click
 * handler reads back to emit openFTSFile. The handler tells the top rows apart by position, so
 * their order in the model is part of the contract.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetmultisteptemplatesmenu.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_resources.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidgetAction>

namespace {

// The text stays empty here; retranslateUi sets it, so that a language change can reuse the same
// items.
QStandardItem* template_top_item(const QString& icon)
{
    auto* item = new QStandardItem(QIcon(icon), QString());
    item->setEditable(false);
    return item;
}

} // namespace

VarnetMultiStepTemplatesMenu::VarnetMultiStepTemplatesMenu(QWidget* parent)
    : QMenu(parent), action_(nullptr), view_(nullptr), model_(nullptr), currentItem_(nullptr),
      templatesItem_(nullptr), latestItem_(nullptr)
{
    // Comes before initUI, which already names icons by resource path.
    varnet::register_resources();
    initUI();
    retranslateUi();
}

void VarnetMultiStepTemplatesMenu::initUI()
{
    action_ = new QWidgetAction(this);
    view_ = new QTreeView(this);
    // Starts with no columns; the first setItem adds the one that is needed.
    model_ = new QStandardItemModel(3, 0, this);
    currentItem_ = template_top_item(QStringLiteral(":/icons/right"));
    templatesItem_ = template_top_item(QStringLiteral(":/icons/open"));
    latestItem_ = template_top_item(QStringLiteral(":/icons/open"));
    // The model owns the items from here on. onClicked relies on row 1 being the templates and row
    // 2 the latest used.
    model_->setItem(0, currentItem_);
    model_->setItem(1, templatesItem_);
    model_->setItem(2, latestItem_);

    view_->setModel(model_);
    view_->setHeaderHidden(true);
    view_->setFixedSize(250, 150);
    applyStyle();
    action_->setDefaultWidget(view_);
    addAction(action_);

    connect(this, &QMenu::aboutToShow, this, &VarnetMultiStepTemplatesMenu::populateTemplate);
    connect(this, &QMenu::aboutToShow, this, &VarnetMultiStepTemplatesMenu::populateLatestUsed);
    connect(view_, &QTreeView::clicked, this, &VarnetMultiStepTemplatesMenu::onClicked);
}

void VarnetMultiStepTemplatesMenu::retranslateUi()
{
    currentItem_->setText(tr("Set current as template"));
    templatesItem_->setText(tr("Templates:"));
    latestItem_->setText(tr("Latest used:"));
}

void VarnetMultiStepTemplatesMenu::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QMenu::changeEvent(event);
}

void VarnetMultiStepTemplatesMenu::applyStyle()
{
    using Vel_widgets::Vel_color;
    // %1 serves twice, as the background and as the text of a hovered entry, so hovering inverts
    // the entry over %4. The arguments fill %1 to %4 in order, which is why colour 3 stands before
    // colour 2.
    view_->setStyleSheet(QStringLiteral("QTreeView{background-color: %1;color: %2;border: none;}"
                                        "QTreeView::item:disabled{color: %3;}"
                                        "QTreeView::item:hover{background-color: %4;color: %1;}")
                             .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(),
                                  Vel_color::getColor(3).name(), Vel_color::getColor(2).name()));
}

void VarnetMultiStepTemplatesMenu::populateTemplate()
{
    // The theme may have changed since the last showing.
    applyStyle();
    // Without this each showing would add the whole list once more.
    templatesItem_->removeRows(0, templatesItem_->rowCount());
    if (AppSettings* settings = AppSettings::global()) {
        // Copies the built-in templates the user's folder lacks; never overwrites.
        settings->loadRessourcesFts(false, false);
        const QDir folder(settings->userTriggerTemplateFolder());
        if (folder.exists()) {
            for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.fts")})) {
                auto* entry = new QStandardItem(QIcon(QStringLiteral(":/icons/trig_seq")), file.fileName());
                entry->setToolTip(Vel_widgets::plainToolTip(file.fileName()));
                entry->setData(file.absoluteFilePath(), path_role);
                entry->setEditable(false);
                templatesItem_->appendRow(entry);
            }
        }
    }
    // With no file found the heading is disabled and takes the disabled colour of the style sheet.
    templatesItem_->setEnabled(templatesItem_->rowCount() > 0);
}

void VarnetMultiStepTemplatesMenu::populateLatestUsed()
{
    latestItem_->removeRows(0, latestItem_->rowCount());
    latestItem_->setEnabled(false);
}

void VarnetMultiStepTemplatesMenu::onClicked(const QModelIndex& index)
{
    // Only a child row has a valid parent. The parent's row picks the list: a click on the third
    // file under row 1 reads templatesItem_->child(2).
    if (index.parent().isValid()) {
        QStandardItem* parent = nullptr;
        if (index.parent().row() == 1) {
            parent = templatesItem_;
        } else if (index.parent().row() == 2) {
            parent = latestItem_;
        }
        QStandardItem* entry = parent ? parent->child(index.row()) : nullptr;
        const QString path = entry ? entry->data(path_role).toString() : QString();
        // An entry without a path does nothing and leaves the menu open.
        if (!path.isEmpty()) {
            // A file gone since the listing is not opened.
            if (QFileInfo::exists(path)) {
                emit openFTSFile(path);
            }
            // Closes even when the file was gone, and only after the signal, so directly connected
            // slots have run by then.
            close();
        }
        return;
    }
    // Rows 1 and 2 are headings: a click on them emits nothing and keeps the menu open.
    if (index.row() == 0) {
        emit setCurrentAsTemplate();
        close();
    }
}
