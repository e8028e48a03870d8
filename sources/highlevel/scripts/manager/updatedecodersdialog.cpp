/*
 * Lists protocols that are new or need an update and downloads the ticked ones. The constructor
 * launches the updater, whose ready signal fills two trees, each replacing a busy spinner. onApply
 * hands the ticked entries to the downloader, whose progress signals drive the bar and lock the
 * controls, and whose finish signals remove the entry concerned. Each tree row stands for the list
 * entry of the same index, so newlyList and newlyTree_, as well as updateList and updateTree_,
 * must change together. When a removal leaves both lists empty, the dialog closes.
 */
#include "highlevel/scripts/manager/updatedecodersdialog.h"

#include "global/app_settings.h"
#include "highlevel/scripts/manager/dialogdecoderproperties.h"
#include "highlevel/scripts/manager/progress_value.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_spinitem.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int centred = Qt::AlignHCenter | Qt::AlignVCenter;

// Builds a stack with a busy page and a tree, starts the spinner and leaves the busy page in front
// until showTree swaps them. The tree and spinner come back through the reference parameters,
// owned by their Qt parents.
QStackedWidget* makeTreePane(QWidget* parent, QTreeWidget*& tree, Vel_widgets::Vel_spinitem*& spinner,
                             const QVector<int>& widths)
{
    auto* stack = new QStackedWidget(parent);
    auto* busy_page = new QWidget(stack);
    spinner = new Vel_widgets::Vel_spinitem(busy_page, true, false);
    tree = new QTreeWidget(stack);
    script_dialogs::setupScriptTree(tree, widths, Qt::ScrollBarAsNeeded);
    // The horizontal scroll bar is off, so the columns have to fit this width: the wider set adds
    // up to 20 + 125 + 80 + 125 + 180 = 530.
    tree->setFixedWidth(550);
    tree->header()->setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                                      .arg(script_dialogs::colorName(0), script_dialogs::colorName(1)));
    stack->addWidget(busy_page);
    stack->addWidget(tree);
    stack->setCurrentWidget(busy_page);
    spinner->start();
    return stack;
}

void showTree(QStackedWidget* stack, Vel_widgets::Vel_spinitem* spinner, QTreeWidget* tree)
{
    spinner->stop();
    stack->setCurrentWidget(tree);
}

} // namespace

UpdateDecodersDialog::UpdateDecodersDialog(QWidget* parent) : QDialog(parent)
{
    setFixedWidth(580);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(script_dialogs::colorName(0), script_dialogs::colorName(1)));
    auto* layout = new QVBoxLayout(this);
    title = new QLabel(this);
    title->setFont(script_dialogs::font(18));
    repoButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::github, QString());
    newlyCaption = new QLabel(this);
    updateCaption = new QLabel(this);
    newlyCaption->setFont(script_dialogs::font(14));
    updateCaption->setFont(script_dialogs::font(14));
    newlyStack = makeTreePane(this, newlyTree_, newlySpinner, {20, 170, 80, 170});
    updateStack = makeTreePane(this, updateTree_, updateSpinner, {20, 125, 80, 125, 180});
    ignoreButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    laterButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::ban, QString());
    applyButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString());
    startupCheck = new Vel_widgets::Vel_checkbox(this, QString());
    progress_ = new Vel_widgets::Vel_customprogressbar(this);

    layout->addWidget(title);
    layout->addWidget(repoButton);
    layout->addWidget(newlyCaption);
    layout->addWidget(newlyStack, 1);
    layout->addWidget(updateCaption);
    layout->addWidget(updateStack, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ignoreButton);
    buttons->addWidget(laterButton);
    buttons->addWidget(applyButton);
    layout->addLayout(buttons);
    layout->addWidget(startupCheck);
    layout->addWidget(progress_);
    // These four calls close a ring: apply, startup check, ignore, later, then apply again.
    setTabOrder(applyButton, startupCheck);
    setTabOrder(startupCheck, ignoreButton);
    setTabOrder(ignoreButton, laterButton);
    setTabOrder(laterButton, applyButton);

    // The saved state is loaded before the toggled connection exists, so loading it does not write
    // the setting back.
    if (AppSettings* settings = AppSettings::global())
        startupCheck->setChecked(settings->getZelvaroSet().enable_update_dec);
    connect(startupCheck, &QCheckBox::toggled, this, [](bool on) {
        if (AppSettings* settings = AppSettings::global())
            settings->setUpdateDecAtStart(on);
    });
    progress_->setValue(0);

    updater_ = new HandlerUpdateDecoders(this);
    downloader_ = new HandlerDownloadDecoder(this);
    connect(newlyTree_, &QTreeWidget::itemDoubleClicked, this,
            &UpdateDecodersDialog::onNewlyItemDoubleClicked);
    connect(updateTree_, &QTreeWidget::itemDoubleClicked, this,
            &UpdateDecodersDialog::onUpdateItemDoubleClicked);
    // Connected before the launch below, so that a ready or error signal sent during the launch is
    // not missed.
    connect(updater_, &HandlerUpdateDecoders::ready, this, &UpdateDecodersDialog::onPopulate);
    connect(updater_, &HandlerUpdateDecoders::msgError, this, &UpdateDecodersDialog::msgError);
    connect(downloader_, &HandlerDownloadDecoder::dowloadProgress, this,
            &UpdateDecodersDialog::onDownloadProgress);
    connect(downloader_, &HandlerDownloadDecoder::progressStateChange, this,
            &UpdateDecodersDialog::onDownloadInProgress);
    connect(downloader_, &HandlerDownloadDecoder::downloadFinish, this,
            &UpdateDecodersDialog::onDownloadFinish);
    connect(downloader_, &HandlerDownloadDecoder::updateFinish, this, &UpdateDecodersDialog::onUpdateFinish);
    connect(repoButton, &QPushButton::clicked, this, &UpdateDecodersDialog::onShowGitHubRepo);
    connect(ignoreButton, &QPushButton::clicked, this, &UpdateDecodersDialog::onCancel);
    connect(laterButton, &QPushButton::clicked, this, &UpdateDecodersDialog::onLater);
    connect(applyButton, &QPushButton::clicked, this, &UpdateDecodersDialog::onApply);

    adjustSize();
    updater_->launch(true);
    startupCheck->hide();
    retranslateUI();
}

UpdateDecodersDialog::~UpdateDecodersDialog() = default;

// Sets the fixed texts in one place so that changeEvent can renew them in the running dialog. Rows
// already in the trees are left alone.
void UpdateDecodersDialog::retranslateUI()
{
    setWindowTitle(script_dialogs::windowTitle(tr("Protocols")));
    title->setText(tr("New protocol have been added or updated!"));
    newlyCaption->setText(tr("Newly added protocols:"));
    updateCaption->setText(tr("Updated protocols:"));
    repoButton->setText(tr("Check the full list of protocols on GitHub"));
    ignoreButton->setText(tr("Ignore"));
    laterButton->setText(tr("Remind me later"));
    applyButton->setText(tr("Download / Update checked"));
    startupCheck->setText(tr("Always check for protocols updates at startup"));
    for (QTreeWidget* tree : {newlyTree_, updateTree_})
        tree->setToolTip(tr("Double click row to see more details."));
    newlyTree_->setHeaderLabels({QString(), tr("Name"), tr("Version"), tr("Author")});
    updateTree_->setHeaderLabels({QString(), tr("Name"), tr("Version"), tr("Author"), tr("Need Update?")});
    for (int i = 1; i <= 3; ++i)
        newlyTree_->headerItem()->setFont(i, script_dialogs::font(14));
    for (int i = 1; i <= 4; ++i)
        updateTree_->headerItem()->setFont(i, script_dialogs::font(14));
    repoButton->setLogName(QStringLiteral("UpdateDecodersDialog/GitHub"));
    ignoreButton->setLogName(QStringLiteral("UpdateDecodersDialog/Ignore"));
    laterButton->setLogName(QStringLiteral("UpdateDecodersDialog/Later"));
    applyButton->setLogName(QStringLiteral("UpdateDecodersDialog/Apply"));
    startupCheck->setLogName(QStringLiteral("UpdateDecodersDialog/Startup_check"));
}

void UpdateDecodersDialog::msgError(QString text, QString InformativeText, QString DetailedText)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Warning, QString(), text);
    box.setInformativeText(InformativeText);
    box.setDetailedText(DetailedText);
    box.addButton(new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.adjustSize();
    box.exec();
}

void UpdateDecodersDialog::onShowGitHubRepo()
{
    script_dialogs::openWebPage(script_dialogs::scriptRepositoryUrl());
}

// Runs the updater's saveLastList before closing, which is the one difference from onLater.
void UpdateDecodersDialog::onCancel()
{
    updater_->saveLastList();
    close();
}

void UpdateDecodersDialog::onLater()
{
    close();
}

// Collects ticked entries from the update tree first, then the new ones, each from the last row
// up: with update rows 0 and 2 and new row 1 ticked, the order is update 2, update 0, new 1. The
// entries are copied, so removeEntry can shrink the lists during the transfers. With nothing
// ticked no download starts and the dialog stays open.
void UpdateDecodersDialog::onApply()
{
    QList<DecoderInfo> selected;
    for (auto pair : {std::make_pair(updateTree_, &updateList), std::make_pair(newlyTree_, &newlyList)}) {
        for (int row = pair.first->topLevelItemCount() - 1; row >= 0; --row) {
            if (pair.first->topLevelItem(row)->checkState(0) == Qt::Checked && row < pair.second->size())
                selected.append(pair.second->at(row));
        }
    }
    if (!selected.isEmpty())
        downloader_->launchDownload(selected);
}

// Rebuilds both trees from the updater's current results, so a repeated ready signal replaces the
// rows instead of adding to them. Rows are added in list order, which keeps the row number usable
// as list index.
void UpdateDecodersDialog::onPopulate()
{
    newlyTree_->clear();
    newlyList = updater_->getNewlyAdded();
    for (const DecoderInfo& info : newlyList) {
        auto* item = new QTreeWidgetItem({QString(), info.name, info.onlineVersion, info.author});
        item->setCheckState(0, Qt::Checked);
        for (int i = 0; i <= 3; ++i)
            item->setTextAlignment(i, centred);
        newlyTree_->addTopLevelItem(item);
    }
    showTree(newlyStack, newlySpinner, newlyTree_);

    updateTree_->clear();
    updateList = updater_->getNeededUp();
    for (const DecoderInfo& info : updateList) {
        auto* item =
            new QTreeWidgetItem({QString(), info.name, info.version, info.author, info.releaseNotes});
        // The user's own changes are never replaced without a tick of theirs.
        item->setCheckState(0, info.changedByUser ? Qt::Unchecked : Qt::Checked);
        for (int i = 0; i <= 3; ++i)
            item->setTextAlignment(i, centred);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter);
        updateTree_->addTopLevelItem(item);
    }
    showTree(updateStack, updateSpinner, updateTree_);
}

// Signals from the properties dialog reach the same finish slots as those of this dialog's
// downloader, so an entry fetched there leaves the list here too.
void UpdateDecodersDialog::openProperties(const DecoderInfo& info)
{
    auto* properties = new DialogDecoderProperties(info, this);
    properties->setAttribute(Qt::WA_DeleteOnClose);
    connect(properties, &DialogDecoderProperties::downloadFinish, this,
            &UpdateDecodersDialog::onDownloadFinish);
    connect(properties, &DialogDecoderProperties::updateFinish, this, &UpdateDecodersDialog::onUpdateFinish);
    // exec blocks until the dialog closes, and the delete-on-close attribute then destroys it.
    // Neither properties nor info may be used afterwards: info refers to a list entry that a
    // finish slot may have removed meanwhile.
    properties->exec();
}

// indexOfTopLevelItem gives -1 for an item that is not a top-level row, and the range test turns
// that into no action.
void UpdateDecodersDialog::onNewlyItemDoubleClicked(QTreeWidgetItem* item, int)
{
    const int row = newlyTree_->indexOfTopLevelItem(item);
    if (row >= 0 && row < newlyList.size())
        openProperties(newlyList.at(row));
}

void UpdateDecodersDialog::onUpdateItemDoubleClicked(QTreeWidgetItem* item, int)
{
    const int row = updateTree_->indexOfTopLevelItem(item);
    if (row >= 0 && row < updateList.size())
        openProperties(updateList.at(row));
}

// Serves both the locked and the unlocked state. Disabling the trees also blocks double clicks, so
// they open no properties dialog meanwhile. The bar is reset both times, which also ends a busy
// state left by a transfer of unknown size.
void UpdateDecodersDialog::onDownloadInProgress(bool inprogress)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{applyButton, ignoreButton, laterButton, newlyTree_, updateTree_})
        w->setEnabled(!inprogress);
    progress_->setIndefinite(false);
    progress_->setValue(0);
}

void UpdateDecodersDialog::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    showTransferProgress(progress_, bytesReceived, bytesTotal);
}

// Finds the entry by DecoderInfo's equality, then drops row and list entry at the same index:
// removing B from A, B, C moves C to index 1 in both. An entry not found removes nothing, yet the
// test for two empty lists still runs.
void UpdateDecodersDialog::removeEntry(QList<DecoderInfo>& list, QTreeWidget* tree, const DecoderInfo& before)
{
    const int index = list.indexOf(before);
    if (index >= 0) {
        // takeTopLevelItem only detaches the row; the caller then owns it and has to delete it.
        delete tree->takeTopLevelItem(index);
        list.removeAt(index);
    }
    if (newlyList.isEmpty() && updateList.isEmpty())
        close();
}

void UpdateDecodersDialog::onDownloadFinish(DecoderInfo before, DecoderInfo)
{
    removeEntry(newlyList, newlyTree_, before);
}

void UpdateDecodersDialog::onUpdateFinish(DecoderInfo before, DecoderInfo)
{
    removeEntry(updateList, updateTree_, before);
}

void UpdateDecodersDialog::changeEvent(QEvent* event)
{
    // Only a language change needs new texts; the base class still gets every event.
    if (event->type() == QEvent::LanguageChange)
        retranslateUI();
    QDialog::changeEvent(event);
}
