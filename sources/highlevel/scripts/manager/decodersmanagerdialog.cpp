/*
 * Runs the script manager window: one tree lists the local script library, another the scripts
 * offered online, with buttons and menus to refresh, download, update, create, edit and delete.
 * The lists come from updateHandler_, whose ready signal leads to onPopulate; transfers go through
 * downloadHandler_, whose finish signals move or refill single rows. Row n of a tree belongs to
 * entry n of its list, so both must change together. Library tree changes run with its signals
 * blocked and end in a direct call of onLibraryItemChanged, which sets the update button. The
 * window is one shared object, deleted on close and built anew at the next show.
 */
#include "highlevel/scripts/manager/decodersmanagerdialog.h"

#include "features/scripting/library.h"
#include "features/scripting/maker.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "highlevel/scripts/manager/dialogdecoderproperties.h"
#include "highlevel/scripts/manager/dialogsavedecoder.h"
#include "highlevel/scripts/manager/outside_editor.h"
#include "highlevel/scripts/manager/progress_value.h"
#include "highlevel/scripts/manager/protocolcapabilities.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Used for setTextAlignment on the columns of both trees, except the status column of the library.
constexpr int manager_centred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int manager_status_alignment = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;
const char* const download_mark = ":/icons/434343/download";

// The mark is drawn dark grey; on the dark theme's rows it takes the text
// colour so it stays visible.
QIcon downloadMarkIcon()
{
    const bool dark = Vel_widgets::Vel_color::instance()->getTheme() == Vel_widgets::Vel_color::dark_theme;
    // An invalid QColor stands for no tint, which leaves the mark in its own dark grey.
    const QColor tint = dark ? Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Text) : QColor();
    return script_dialogs::resourceIcon(QLatin1String(download_mark), tint);
}

// Gives the text of the last library column. A pending update shows its release notes instead of a
// fixed sentence; a state without a case here, such as NewOnline, leaves the cell empty.
QString statusText(const DecoderInfo& info)
{
    switch (info.state) {
    case DecoderInfo::NotOnline:
        return DecodersManagerDialog::tr("Not available online");
    case DecoderInfo::NeedUpdate:
        return info.releaseNotes;
    case DecoderInfo::UpToDate:
        return DecodersManagerDialog::tr("Already up to date");
    case DecoderInfo::NotChecked:
        return DecodersManagerDialog::tr("No internet connection");
    default:
        return QString();
    }
}

// The capability value of an installed script, looked up in a snapshot.
QVariant capabilityValue(const std::vector<script::descriptor>& snapshot, const DecoderInfo& info)
{
    for (const script::descriptor& d : snapshot) {
        // Name and file must both match, so two scripts that share a name but lie in different
        // files each get their own capabilities.
        if (d.name != info.name || d.file_name != info.path)
            continue;
        // The flags are passed by position: decoder, trigger, signal builder, demo builder,
        // pattern generator. The column's delegate receives them in this wrapper through the
        // item's display role.
        return QVariant::fromValue(ProtocolCapabilitiesItemDelegatePrivate(
            d.has_capability(script::capability::decoder), d.has_capability(script::capability::trigger),
            d.has_capability(script::capability::signal_builder),
            d.has_capability(script::capability::demo_builder),
            d.has_capability(script::capability::pattern_generator)));
    }
    // A script the snapshot does not hold gets an invalid value, so its capability cell carries no
    // data.
    return QVariant();
}

} // namespace

// Set and cleared together with created_: non-null exactly while the shared window exists.
DecodersManagerDialog* DecodersManagerDialog::instance_ = nullptr;
bool DecodersManagerDialog::created_ = false;

// With show set, creates the window if needed, brings it to the front and fetches the lists again.
// With show false it creates nothing and returns null when no window is open, so such callers have
// to check the result.
DecodersManagerDialog* DecodersManagerDialog::instance(bool show)
{
    if (show) {
        if (!created_) {
            instance_ = new DecodersManagerDialog(nullptr);
            created_ = true;
        }
        // Closing destroys the window, and the destructor then resets instance_. A pointer
        // obtained here must therefore not be kept beyond the window's closing.
        instance_->setAttribute(Qt::WA_DeleteOnClose);
        instance_->show();
        instance_->raise();
        instance_->activateWindow();
        instance_->refresh();
    }
    return instance_;
}

// The order matters: retranslateUI sets texts on widgets that createUI makes, and measures the
// button row afterwards.
DecodersManagerDialog::DecodersManagerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    createUI();
    retranslateUI();
}

// Only the shared window resets the shared pointer; the destruction of another object of this
// class leaves it alone.
DecodersManagerDialog::~DecodersManagerDialog()
{
    if (instance_ == this) {
        instance_ = nullptr;
        created_ = false;
    }
}

// Builds the style for both trees and their context menus from the current theme. The colours are
// written into the string, so it has to be built again after a theme change.
QString DecodersManagerDialog::treeStyleSheet() const
{
    using script_dialogs::colorName;
    // The placeholders do not follow the colour numbers all the way: %1 to %4 take colours 0 to 3,
    // but %5 takes colour 5. %1 is the background, %2 the text, %3 the highlight and %4 the menu
    // border and disabled entries.
    return QStringLiteral(
               "QTreeView{background-color: %1;border: none;color: %2;}QTreeView::item:hover:!selected{"
               "background-color: %1;color: %3;}QTreeView::item:selected:active{background-color: "
               "%3;color: %5;}QTreeView::item:selected:!active{background-color: %3;color: "
               "%5;}QHeaderView::section{background-color: %1;color: %2;}QMenu{background-color: "
               "%1;color: %2;border: 1px solid %4;}QMenu::item:selected{background-color: %3;color: "
               "%1;}QMenu::item:disabled{background-color: %1;color: %4;}")
        .arg(colorName(0), colorName(1), colorName(2), colorName(3), colorName(5));
}

// Builds the widgets, creates the two handlers, starts the first fetch and connects the controls.
// Visible texts are left to retranslateUI, so a language change can set them without rebuilding
// anything.
void DecodersManagerDialog::createUI()
{
    connect(Vel_widgets::Vel_single_new::instance(), &Vel_widgets::Vel_single_new::newMarkChanged, this,
            &DecodersManagerDialog::onNewMarkChanged);
    setFixedSize(800, 680);
    setStyleSheet(QStringLiteral("background-color: %1; color: %2; border: none;")
                      .arg(script_dialogs::colorName(0), script_dialogs::colorName(1)));

    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    mainLayout->setSpacing(0);
    topRow = new QHBoxLayout();
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    libraryTitle = new QLabel(this);
    libraryTitle->setFont(script_dialogs::font(18));
    refreshButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::refresh, QString());
    topRow->addWidget(libraryTitle);
    topRow->addStretch(1);
    topRow->addWidget(refreshButton);

    // Makes a stack with the tree as page 0 and the spinner as page 1, the numbers setLibraryBusy
    // and setOnlineBusy rely on. The tree and spinner arguments are references to members, which
    // are filled in here.
    auto make_pane = [this](QTreeWidget*& tree, Vel_widgets::Vel_spinitem*& spinner,
                            const QVector<int>& widths) {
        auto* stack = new QStackedWidget(this);
        tree = new QTreeWidget(stack);
        script_dialogs::setupScriptTree(tree, widths, Qt::ScrollBarAlwaysOn);
        tree->setStyleSheet(treeStyleSheet());
        tree->setFixedWidth(780);
        auto* busy_page = new QWidget(stack);
        spinner = new Vel_widgets::Vel_spinitem(busy_page, true, true);
        stack->addWidget(tree);
        stack->addWidget(busy_page);
        stack->setCurrentWidget(tree);
        return stack;
    };
    // The six widths add up to 750 (20+125+80+125+100+300), which leaves 30 of the tree's 780
    // pixels free. The online tree's four widths give the same sum.
    libraryStack = make_pane(libraryTree_, librarySpinner, {20, 125, 80, 125, 100, 300});
    // A view does not take ownership of its delegate, so the tree is made its parent to have it
    // freed along with the tree.
    libraryTree_->setItemDelegateForColumn(4, new ProtocolCapabilitiesItemDelegate(libraryTree_));

    buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(5);
    gitHubButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::github, QString());
    folderButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::folder_open, QString());
    newButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::plus_square_o, QString());
    updateButton_ = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::cloud_download, QString());
    // As the dialog's default button, this one is triggered by Enter.
    updateButton_->setDefault(true);
    buttonRow->addStretch(1);
    for (Vel_widgets::Vel_button* button : {gitHubButton, folderButton, newButton, updateButton_})
        buttonRow->addWidget(button);

    separator = new Vel_widgets::Vel_separator(1, this);
    onlineTitle = new QLabel(this);
    onlineTitle->setFont(script_dialogs::font(18));
    onlineStack = make_pane(onlineTree_, onlineSpinner, {20, 290, 150, 290});

    bottomRow = new QHBoxLayout();
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(5);
    // The progress bar and the status label share this row with equal stretch; showFetchState
    // shows just one of them at a time.
    progressBar_ = new Vel_widgets::Vel_customprogressbar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    statusLabel = new QLabel(this);
    statusLabel->setFont(script_dialogs::font(14));
    closeButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::sign_out, QString());
    bottomRow->addWidget(progressBar_, 1);
    bottomRow->addWidget(statusLabel, 1);
    bottomRow->addWidget(closeButton);

    mainLayout->addLayout(topRow);
    mainLayout->addWidget(libraryStack);
    mainLayout->addLayout(buttonRow);
    mainLayout->addWidget(separator);
    mainLayout->addWidget(onlineTitle);
    mainLayout->addWidget(onlineStack);
    mainLayout->addLayout(bottomRow);

    // The ready signal is connected before the first launch further down, so that its result
    // cannot be missed.
    updateHandler_ = new HandlerUpdateDecoders(this);
    connect(updateHandler_, &HandlerUpdateDecoders::ready, this, &DecodersManagerDialog::onPopulate);
    downloadHandler_ = new HandlerDownloadDecoder(this);
    connect(downloadHandler_, &HandlerDownloadDecoder::dowloadProgress, this,
            &DecodersManagerDialog::onDownloadProgress);
    connect(downloadHandler_, &HandlerDownloadDecoder::progressStateChange, this,
            &DecodersManagerDialog::onDownloadInProgress);
    connect(downloadHandler_, &HandlerDownloadDecoder::downloadFinish, this,
            &DecodersManagerDialog::onDownloadFinish);
    connect(downloadHandler_, &HandlerDownloadDecoder::updateFinish, this,
            &DecodersManagerDialog::onUpdateFinish);

    // The busy pages are set after launch and taken away by onPopulate, so this order counts on
    // ready arriving once this code is through. Were it emitted inside launch, the spinners would
    // cover the filled trees again.
    updateHandler_->launch(false);
    setLibraryBusy(true);
    setOnlineBusy(true);
    showFetchState(fetch_state::fetching);

    connect(refreshButton, &QPushButton::clicked, this, &DecodersManagerDialog::refresh);
    connect(gitHubButton, &QPushButton::clicked, this, &DecodersManagerDialog::onShowGitHubRepo);
    connect(folderButton, &QPushButton::clicked, this, &DecodersManagerDialog::onShowFolder);
    connect(newButton, &QPushButton::clicked, this, &DecodersManagerDialog::onNew);
    connect(updateButton_, &QPushButton::clicked, this, &DecodersManagerDialog::onUpdate);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(libraryTree_, &QTreeWidget::itemDoubleClicked, this,
            &DecodersManagerDialog::onLibraryItemDoubleClicked);
    connect(libraryTree_, &QTreeWidget::customContextMenuRequested, this,
            &DecodersManagerDialog::onLibraryContextMenuRequested);
    // Ticking a box in column 0 arrives here as an item change. The online tree has no such
    // connection, because no button depends on its ticks; its context menu counts them when it
    // opens.
    connect(libraryTree_, &QTreeWidget::itemChanged, this, &DecodersManagerDialog::onLibraryItemChanged);
    connect(onlineTree_, &QTreeWidget::itemDoubleClicked, this,
            &DecodersManagerDialog::onOnlineItemDoubleClicked);
    connect(onlineTree_, &QTreeWidget::customContextMenuRequested, this,
            &DecodersManagerDialog::onOnlineContextMenuRequested);
}

// Sets the visible texts and widens the window where they need it. Runs once after createUI and
// again on each language change, so it must stay repeatable.
void DecodersManagerDialog::retranslateUI()
{
    setWindowTitle(script_dialogs::windowTitle(tr("Script manager")));
    // Passing the stored state again translates the footer text without changing what the footer
    // shows.
    showFetchState(fetchState_);
    libraryTitle->setText(tr("Your script library:"));
    onlineTitle->setText(tr("Get new scripts online:"));
    refreshButton->setText(tr("Refresh"));
    newButton->setText(tr("Create a new script"));
    updateButton_->setText(tr("Update checked scripts"));
    gitHubButton->setText(tr("Show GitHub repository"));
    folderButton->setText(tr("Open local folder"));
    closeButton->setText(tr("Close"));
    libraryTree_->setHeaderLabels(
        {QString(), tr("Name"), tr("Version"), tr("Author"), tr("Capabilities"), tr("Need Update?")});
    onlineTree_->setHeaderLabels({QString(), tr("Name"), tr("Version"), tr("Author")});
    // Column 0 holds only the check box and has no header text, so the fonts start at column 1.
    for (int i = 1; i <= 5; ++i)
        libraryTree_->headerItem()->setFont(i, script_dialogs::font(14));
    for (int i = 1; i <= 3; ++i)
        onlineTree_->headerItem()->setFont(i, script_dialogs::font(14));
    // The log names are not passed through tr, so they read the same in every language.
    refreshButton->setLogName(QStringLiteral("ScriptManagerwindow/Refresh"));
    newButton->setLogName(QStringLiteral("ScriptManagerwindow/Create_new"));
    updateButton_->setLogName(QStringLiteral("ScriptManagerwindow/Update_checked"));
    closeButton->setLogName(QStringLiteral("ScriptManagerwindow/Close"));
    gitHubButton->setLogName(QStringLiteral("ScriptManagerwindow/GitHub"));
    folderButton->setLogName(QStringLiteral("ScriptManagerwindow/Local_folder"));
    // Measured after the button texts are set, since the width depends on them.
    const int row_width = buttonRow->sizeHint().width();
    qDebug() << "Script manager button row" << row_width << gitHubButton->width() << folderButton->width()
             << newButton->width() << updateButton_->width();
    // Longer translations widen the window.
    if (row_width > 810) {
        // The extra 10 pixels are the layout's left and right margins of 5 each. A row of 900
        // gives a window of 910 and trees of 900.
        setFixedWidth(row_width + 10);
        libraryTree_->setFixedWidth(row_width);
        onlineTree_->setFixedWidth(row_width);
    }
}

// Rebuilds what holds fixed colour values: the style sheets of the window and both trees, then the
// buttons and spinners.
void DecodersManagerDialog::updateColors()
{
    setStyleSheet(QStringLiteral("background-color: %1; color: %2; border: none;")
                      .arg(script_dialogs::colorName(0), script_dialogs::colorName(1)));
    libraryTree_->setStyleSheet(treeStyleSheet());
    onlineTree_->setStyleSheet(treeStyleSheet());
    for (Vel_widgets::Vel_button* button :
         {refreshButton, gitHubButton, folderButton, newButton, updateButton_, closeButton})
        button->updateColors();
    librarySpinner->updateColors();
    onlineSpinner->updateColors();
}

// A language change reaches widgets as an event. The base class still gets it, as it does every
// other event.
void DecodersManagerDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUI();
    QDialog::changeEvent(event);
}

// Takes over the handler's present lists, then starts a new fetch. onPopulate has to come first:
// it hides the spinners and sets the footer by the last result, which the lines after it replace
// with the busy state.
void DecodersManagerDialog::refresh()
{
    onPopulate();
    updateHandler_->launch(false);
    setLibraryBusy(true);
    setOnlineBusy(true);
    showFetchState(fetch_state::fetching);
}

// Runs when a fetch is ready and at the start of refresh. Both lists are read from the handler
// even after a failed connection; only the footer tells the difference.
void DecodersManagerDialog::onPopulate()
{
    showFetchState(updateHandler_->getConnectionLast() ? fetch_state::fetched : fetch_state::failed);
    populateLibrary();
    populateOnline();
}

// Stores the state for retranslateUI and sets the footer to match. For the fetched state the label
// still receives the fetching text, but it is hidden.
void DecodersManagerDialog::showFetchState(fetch_state state)
{
    fetchState_ = state;
    // The footer tells of the fetch only while it runs, or that it failed;
    // once the list came it makes room for the download progress.
    statusLabel->setText(state == fetch_state::failed
                             ? tr("No internet connection")
                             : tr("Fetching online git repository for list of decoders..."));
    statusLabel->setVisible(state != fetch_state::fetched);
    progressBar_->setVisible(state == fetch_state::fetched);
}

// Page 1 is the spinner and page 0 the tree. The spinner is stopped whenever its page is not
// shown.
void DecodersManagerDialog::setLibraryBusy(bool busy)
{
    libraryStack->setCurrentIndex(busy ? 1 : 0);
    if (busy)
        librarySpinner->start();
    else
        librarySpinner->stop();
}

void DecodersManagerDialog::setOnlineBusy(bool busy)
{
    onlineStack->setCurrentIndex(busy ? 1 : 0);
    if (busy)
        onlineSpinner->start();
    else
        onlineSpinner->stop();
}

// Rebuilds the library rows from the handler's local list. Ticks set by hand are lost, and each
// row starts again from its default.
void DecodersManagerDialog::populateLibrary()
{
    // While the tree and libraryList_ are being replaced they do not match, so
    // onLibraryItemChanged must not be triggered from in between.
    const QSignalBlocker blocker(libraryTree_);
    libraryTree_->clear();
    libraryList_ = updateHandler_->getLocalList();
    // One snapshot serves all rows, so the library is not asked again for each script.
    const std::vector<script::descriptor> snapshot = script::library::instance().get_scripts(true);
    setLibraryBusy(false);
    for (const DecoderInfo& info : libraryList_) {
        auto* item = new QTreeWidgetItem();
        // An update is ticked only over a file the user has not changed.
        const bool ticked = info.state == DecoderInfo::NeedUpdate && !info.changedByUser;
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        item->setText(1, info.name);
        item->setText(2, info.version);
        item->setText(3, info.author);
        item->setData(4, Qt::DisplayRole, capabilityValue(snapshot, info));
        item->setText(5, statusText(info));
        if (info.state == DecoderInfo::NeedUpdate)
            item->setIcon(5, downloadMarkIcon());
        for (int i = 0; i <= 4; ++i)
            item->setTextAlignment(i, manager_centred);
        item->setTextAlignment(5, manager_status_alignment);
        libraryTree_->addTopLevelItem(item);
    }
    // The signals are still blocked here, but a direct call is not affected, and the update button
    // must follow the new ticks.
    onLibraryItemChanged(nullptr, 0);
}

// Appends at the end of the tree. The caller has to append the same entry to onlineList_, or
// already hold it there at that position.
void DecodersManagerDialog::addOnlineRow(const DecoderInfo& info)
{
    auto* item = new QTreeWidgetItem({QString(), info.name, info.onlineVersion, info.author});
    item->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i <= 3; ++i)
        item->setTextAlignment(i, manager_centred);
    onlineTree_->addTopLevelItem(item);
}

// Needs no signal blocker, as no slot listens to item changes of the online tree. The rows start
// unticked.
void DecodersManagerDialog::populateOnline()
{
    onlineTree_->clear();
    onlineList_ = updateHandler_->getNewList();
    setOnlineBusy(false);
    for (const DecoderInfo& info : onlineList_)
        addOnlineRow(info);
}

// Writes an entry into a row that already exists, after a download or update. With rescan set,
// get_scripts is asked to rescan; both callers do so, because the script file has just changed.
void DecodersManagerDialog::fillLibraryItem(QTreeWidgetItem* item, const DecoderInfo& info, bool rescan)
{
    const QSignalBlocker blocker(libraryTree_);
    item->setCheckState(0, Qt::Unchecked);
    item->setText(1, info.name);
    item->setText(2, info.version);
    item->setText(3, info.author);
    item->setData(4, Qt::DisplayRole, capabilityValue(script::library::instance().get_scripts(rescan), info));
    item->setText(5, statusText(info));
    // After an update the row goes from NeedUpdate to UpToDate, so the download mark it carried
    // has to be removed.
    if (info.state == DecoderInfo::UpToDate || info.state == DecoderInfo::NewOnline) {
        item->setIcon(5, QIcon());
    } else if (info.state == DecoderInfo::NeedUpdate) {
        item->setIcon(5, downloadMarkIcon());
        item->setCheckState(0, Qt::Checked);
    }
    for (int i = 0; i <= 4; ++i)
        item->setTextAlignment(i, manager_centred);
    item->setTextAlignment(5, manager_status_alignment);
}

// Enables the update button if at least one ticked row has an update waiting. The arguments are
// ignored, which is why other methods call it with a null item. A ticked row that is already up to
// date does not enable the button on its own.
void DecodersManagerDialog::onLibraryItemChanged(QTreeWidgetItem*, int)
{
    bool enabled = false;
    for (int row = libraryTree_->topLevelItemCount() - 1; row >= 0 && !enabled; --row) {
        // The size check keeps the lookup in range if the tree has more rows than the list.
        enabled = libraryTree_->topLevelItem(row)->checkState(0) == Qt::Checked &&
                  row < libraryList_.size() && libraryList_.at(row).state == DecoderInfo::NeedUpdate;
    }
    updateButton_->setEnabled(enabled);
}

// Collects the ticked online entries and hands them over in one call. Rows are read from the
// bottom up, so ticks on rows 0 and 2 give the order 2, 0. Without a tick nothing starts.
void DecodersManagerDialog::onDownload()
{
    QList<DecoderInfo> selected;
    for (int row = onlineTree_->topLevelItemCount() - 1; row >= 0; --row) {
        if (onlineTree_->topLevelItem(row)->checkState(0) == Qt::Checked && row < onlineList_.size())
            selected.append(onlineList_.at(row));
    }
    if (!selected.isEmpty())
        downloadHandler_->launchDownload(selected);
}

// Works like onDownload but on the library list; the same handler serves both, reporting an update
// through updateFinish and a new script through downloadFinish.
void DecodersManagerDialog::onUpdate()
{
    QList<DecoderInfo> selected;
    for (int row = libraryTree_->topLevelItemCount() - 1; row >= 0; --row) {
        if (libraryTree_->topLevelItem(row)->checkState(0) == Qt::Checked && row < libraryList_.size())
            selected.append(libraryList_.at(row));
    }
    if (!selected.isEmpty())
        downloadHandler_->launchDownload(selected);
}

// Called at the start and at the end of a transfer. While it runs, the disabled trees accept no
// ticks, double clicks or menus. In both cases the bar returns to a plain 0.
void DecodersManagerDialog::onDownloadInProgress(bool inprogress)
{
    for (QWidget* w : std::initializer_list<QWidget*>{libraryTree_, onlineTree_, newButton, closeButton})
        w->setEnabled(!inprogress);
    onLibraryItemChanged(nullptr, 0);
    progressBar_->setIndefinite(false);
    progressBar_->setValue(0);
}

void DecodersManagerDialog::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    showTransferProgress(progressBar_, bytesReceived, bytesTotal);
}

// Moves a downloaded script from the online list to the end of the library. The entry is found by
// value and not by row number, since earlier downloads of the same batch have already shifted the
// rows.
void DecodersManagerDialog::onDownloadFinish(DecoderInfo before, DecoderInfo after)
{
    const int index = onlineList_.indexOf(before);
    // The entry may be gone, for example when the lists were filled anew in the meantime; then
    // there is no row to move.
    if (index < 0)
        return;
    delete onlineTree_->takeTopLevelItem(index);
    onlineList_.removeAt(index);
    // Entry and row are both appended at the end, so they get the same index.
    libraryList_.append(after);
    auto* item = new QTreeWidgetItem();
    {
        const QSignalBlocker blocker(libraryTree_);
        libraryTree_->addTopLevelItem(item);
    }
    fillLibraryItem(item, after, true);
    onLibraryItemChanged(nullptr, 0);
}

// Replaces the entry in place, so the row keeps its position and no other index shifts.
void DecodersManagerDialog::onUpdateFinish(DecoderInfo before, DecoderInfo after)
{
    const int index = libraryList_.indexOf(before);
    if (index < 0)
        return;
    libraryList_[index] = after;
    fillLibraryItem(libraryTree_->topLevelItem(index), after, true);
    onLibraryItemChanged(nullptr, 0);
}

void DecodersManagerDialog::onDownloaderFinish()
{
    progressBar_->setValue(0);
}

// Ignores its argument and rebuilds the whole library tree, whichever source changed.
void DecodersManagerDialog::onScript_source_changed(QString)
{
    populateLibrary();
}

void DecodersManagerDialog::onShowGitHubRepo()
{
    script_dialogs::openWebPage(script_dialogs::scriptRepositoryUrl());
}

void DecodersManagerDialog::onShowFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(script::library_folder()));
}

// The two parts are joined without a separator, so the folder has to end with one or the path
// begin with one.
QString DecodersManagerDialog::scriptFile(const DecoderInfo& info) const
{
    return script::library_folder() + info.path;
}

// Connects the dialog to the same finish slots as downloadHandler_, so a transfer started there
// updates the rows here too. exec blocks while those slots may change the lists, and info can be a
// reference into one of them, so do not read it after exec.
void DecodersManagerDialog::openProperties(const DecoderInfo& info)
{
    auto* properties = new DialogDecoderProperties(info, this);
    properties->setAttribute(Qt::WA_DeleteOnClose);
    connect(properties, &DialogDecoderProperties::downloadFinish, this,
            &DecodersManagerDialog::onDownloadFinish);
    connect(properties, &DialogDecoderProperties::updateFinish, this, &DecodersManagerDialog::onUpdateFinish);
    properties->exec();
}

void DecodersManagerDialog::onLibraryItemDoubleClicked(QTreeWidgetItem* item, int)
{
    // Gives -1 for an item that is not at the top level of this tree; the range check then drops
    // it.
    const int row = libraryTree_->indexOfTopLevelItem(item);
    if (row >= 0 && row < libraryList_.size())
        openProperties(libraryList_.at(row));
}

void DecodersManagerDialog::onOnlineItemDoubleClicked(QTreeWidgetItem* item, int)
{
    const int row = onlineTree_->indexOfTopLevelItem(item);
    if (row >= 0 && row < onlineList_.size())
        openProperties(onlineList_.at(row));
}

// The menu entry opens the properties only when exactly one row is selected, by the same route as
// a double click.
void DecodersManagerDialog::onLibraryProperties()
{
    const QList<QTreeWidgetItem*> selected = libraryTree_->selectedItems();
    if (selected.size() == 1)
        onLibraryItemDoubleClicked(selected.first(), 0);
}

void DecodersManagerDialog::onOnlineProperties()
{
    const QList<QTreeWidgetItem*> selected = onlineTree_->selectedItems();
    if (selected.size() == 1)
        onOnlineItemDoubleClicked(selected.first(), 0);
}

void DecodersManagerDialog::onLibraryContextMenuRequested(QPoint)
{
    // The menu lives on the stack. The chosen action's slot runs before exec returns, so the menu
    // still exists at that point.
    QMenu menu(libraryTree_);
    connect(menu.addAction(tr("Script properties")), &QAction::triggered, this,
            &DecodersManagerDialog::onLibraryProperties);
    menu.addSeparator();
    connect(menu.addAction(tr("Edit script")), &QAction::triggered, this, &DecodersManagerDialog::onEdit);
    connect(menu.addAction(tr("Edit copy of script")), &QAction::triggered, this,
            &DecodersManagerDialog::onEditCopy);
    connect(menu.addAction(tr("Delete script")), &QAction::triggered, this,
            &DecodersManagerDialog::onLibraryDelete);
    menu.exec(QCursor::pos());
}

void DecodersManagerDialog::onOnlineContextMenuRequested(QPoint)
{
    QMenu menu(onlineTree_);
    connect(menu.addAction(tr("Decoder properties")), &QAction::triggered, this,
            &DecodersManagerDialog::onOnlineProperties);
    QAction* download = menu.addAction(tr("Download checked script"));
    connect(download, &QAction::triggered, this, &DecodersManagerDialog::onDownload);
    bool any_checked = false;
    // Download works on the ticked rows, not on the row under the cursor, so the entry is offered
    // only when something is ticked.
    for (int row = 0; row < onlineTree_->topLevelItemCount(); ++row)
        any_checked = any_checked || onlineTree_->topLevelItem(row)->checkState(0) == Qt::Checked;
    download->setEnabled(any_checked);
    menu.exec(QCursor::pos());
}

// True only if Yes was clicked; closing the box in another way counts as No.
bool DecodersManagerDialog::confirmDelete()
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, QString(), tr("Deleting ..."));
    box.setInformativeText(tr("Do you really want to delete selected scripts ?"));
    auto* yes = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void DecodersManagerDialog::warn(const QString& text, const QString& informative)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Warning, QString(), text);
    box.setInformativeText(informative);
    box.addButton(new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::close, tr("Close")),
                  QMessageBox::RejectRole);
    box.exec();
}

// Deletes the script file, then its row and entry. If the script is also offered online, it
// reappears in the online list. Asks no question, so callers must confirm first.
void DecodersManagerDialog::deleteLibraryRow(int row)
{
    if (row < 0 || row >= libraryList_.size())
        return;
    DecoderInfo info = libraryList_.at(row);
    const QString file = scriptFile(info);
    // remove also fails when the file is already missing. The row is kept only if the file is
    // still there, so an entry without a file can be cleared away.
    if (!QFile::remove(file) && QFile::exists(file))
        return;
    {
        const QSignalBlocker blocker(libraryTree_);
        delete libraryTree_->takeTopLevelItem(row);
    }
    libraryList_.removeAt(row);
    // These two states mean that the script is known online. An entry in another state, such as
    // NotOnline, simply disappears.
    if (info.state == DecoderInfo::NeedUpdate || info.state == DecoderInfo::UpToDate) {
        info.path.clear();
        // The online row shows onlineVersion. An up-to-date script at 1.4 is offered again as 1.4,
        // while one with an update waiting keeps the newer online version it already carries.
        if (info.state == DecoderInfo::UpToDate)
            info.onlineVersion = info.version;
        info.version.clear();
        info.state = DecoderInfo::NewOnline;
        info.releaseNotes.clear();
        onlineList_.append(info);
        addOnlineRow(info);
    }
    onLibraryItemChanged(nullptr, 0);
}

void DecodersManagerDialog::onLibraryDelete()
{
    // Without a current row this is -1. The tree is flat, so the index row equals the top-level
    // row and the list index.
    const int row = libraryTree_->currentIndex().row();
    if (row < 0 || row >= libraryList_.size())
        return;
    if (confirmDelete())
        deleteLibraryRow(row);
}

void DecodersManagerDialog::onDelete()
{
    bool any_checked = false;
    for (int row = 0; row < libraryTree_->topLevelItemCount(); ++row)
        any_checked = any_checked || libraryTree_->topLevelItem(row)->checkState(0) == Qt::Checked;
    if (!any_checked) {
        warn(tr("Deleting ..."), tr("No script checked in the list."));
        return;
    }
    if (!confirmDelete())
        return;
    // Goes from the bottom up because each deletion moves the rows below it. With rows 1 and 3
    // ticked, 3 goes first and row 1 keeps its number.
    for (int row = libraryTree_->topLevelItemCount() - 1; row >= 0; --row) {
        if (libraryTree_->topLevelItem(row)->checkState(0) == Qt::Checked)
            deleteLibraryRow(row);
    }
}

void DecodersManagerDialog::onEdit()
{
    const int row = libraryTree_->currentIndex().row();
    if (row < 0 || row >= libraryList_.size()) {
        warn(tr("Edit selected script"), tr("No script selected."));
        return;
    }
    openFileWithVSCode(scriptFile(libraryList_.at(row)), this);
}

// Asks for a target, writes the current script's text there as UTF-8 and opens the copy in the
// editor. The editor is opened only after the new file is in place.
void DecodersManagerDialog::onEditCopy()
{
    const int row = libraryTree_->currentIndex().row();
    if (row < 0 || row >= libraryList_.size()) {
        warn(tr("Edit a copy of selected script"), tr("No script selected."));
        return;
    }
    const QString source_file = scriptFile(libraryList_.at(row));
    DialogSaveDecoder dialog(source_file, libraryList_.at(row).name, 2, this);
    // The dialog is a local object, so Qt must not delete it on close: it would be destroyed
    // twice, and getFilePath is still needed afterwards.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    if (dialog.exec() != QMessageBox::Save)
        return;
    QString text;
    QFile source(source_file);
    if (source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray bytes = source.readAll();
        // Only the text before the first zero byte is copied: for "ab", a zero byte and "cd" the
        // copy holds "ab".
        const int nul = bytes.indexOf('\0');
        text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    }
    // The copy replaces whatever the target held, never leaving an old tail.
    const QString target = dialog.getFilePath();
    // QSaveFile writes to a temporary file and replaces the target in commit. If something fails
    // before that, an existing target keeps its content.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "Cannot write the copy" << target;
        return;
    }
    {
        // The stream gets a block of its own because its destructor flushes the buffered text,
        // which has to reach the file before commit.
        QTextStream stream(&copy);
        stream.setCodec("UTF-8");
        stream << text << '\n';
    }
    if (!copy.commit()) {
        qDebug() << "Cannot write the copy" << target;
        return;
    }
    openFileWithVSCode(target, this);
}

// Runs the wizard, creates the script file from its answers and opens it. Cancelling the wizard
// leaves everything as it was. The trees are not touched here.
void DecodersManagerDialog::onNew()
{
    // Declared outside the block so that the answers outlive the wizard, which is gone before the
    // file is created or a warning appears.
    script::maker maker;
    {
        AddNewScriptWizard wizard(nullptr);
        if (wizard.exec() != QDialog::Accepted)
            return;
        maker = wizard.makeScriptMaker();
    }
    const QString path = script::library_folder() + maker.file_name;
    if (!maker.create_new_script()) {
        warn(tr("Create a new script"), tr("The script \"%1\" could not be created.").arg(maker.file_name));
        return;
    }
    openFileWithVSCode(path, this);
}

// The signal comes from a shared object and names the widget concerned, so marks on other widgets
// are skipped. For the refresh button, a NewMark with default values and protocol_manager_refresh
// cleared goes to the settings, if these exist.
void DecodersManagerDialog::onNewMarkChanged(QWidget* w_n_m)
{
    qDebug() << "NewMark changed";
    if (w_n_m != refreshButton)
        return;
    if (AppSettings* settings = AppSettings::global()) {
        NewMark mark;
        mark.setDefaults();
        mark.protocol_manager_refresh = false;
        settings->actualiseNewMark(mark);
    }
}

void DecodersManagerDialog::ensureIfVSCodeIsUsed(QWidget* parent)
{
    outside_editor::ensureEditorPresent(parent);
}

// The way to the editor for new, edited and copied scripts. The check for the editor comes first,
// so that it can deal with a missing one before the file is opened.
void DecodersManagerDialog::openFileWithVSCode(const QString& file, QWidget* parent)
{
    ensureIfVSCodeIsUsed(parent);
    outside_editor::openFile(file);
}
