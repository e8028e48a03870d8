#pragma once

#include "global/decoder_info.h"

#include <QDialog>
#include <QList>

class HandlerDownloadDecoder;
class HandlerUpdateDecoders;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace Vel_widgets {
class Vel_button;
class Vel_customprogressbar;
class Vel_separator;
class Vel_spinitem;
} // namespace Vel_widgets

// The script manager window: the installed scripts with their update state
// and the scripts only online; downloads, updates, deletes, edits, copies and
// creates scripts. At most one window exists; it deletes itself when closed.
class DecodersManagerDialog : public QDialog
{
    Q_OBJECT

public:
    // show true: creates the window when there is none, then shows, raises,
    // activates and refreshes it. Returns the window or null.
    static DecodersManagerDialog* instance(bool show);

    explicit DecodersManagerDialog(QWidget* parent = nullptr);
    ~DecodersManagerDialog() override;

    void updateColors();

    // The outside code editor (shared with the wizards).
    static void ensureIfVSCodeIsUsed(QWidget* parent = nullptr);
    static void openFileWithVSCode(const QString& file, QWidget* parent = nullptr);

    HandlerUpdateDecoders* updateHandler() const { return updateHandler_; }
    HandlerDownloadDecoder* downloadHandler() const { return downloadHandler_; }
    QTreeWidget* libraryTree() const { return libraryTree_; }
    QTreeWidget* onlineTree() const { return onlineTree_; }
    Vel_widgets::Vel_button* updateButton() const { return updateButton_; }
    Vel_widgets::Vel_customprogressbar* progressBar() const { return progressBar_; }
    QLabel* footerText() const { return statusLabel; }
    QList<DecoderInfo> libraryList() const { return libraryList_; }
    QList<DecoderInfo> onlineList() const { return onlineList_; }
    // Deletes library row i as "Delete script" does after its confirmation.
    void deleteLibraryRow(int row);

public slots:
    void onPopulate();
    void onDownloadInProgress(bool inprogress);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onNew();
    void onUpdate();
    void onEdit();
    void onEditCopy();
    void onDelete();
    void onDownload();
    void onShowGitHubRepo();
    void onShowFolder();
    void onLibraryDelete();
    void onLibraryItemDoubleClicked(QTreeWidgetItem* item, int);
    void onLibraryContextMenuRequested(QPoint);
    void onLibraryItemChanged(QTreeWidgetItem*, int);
    void onLibraryProperties();
    void onOnlineItemDoubleClicked(QTreeWidgetItem* item, int);
    void onOnlineContextMenuRequested(QPoint);
    void onOnlineProperties();
    void onDownloadFinish(DecoderInfo before, DecoderInfo after);
    void onUpdateFinish(DecoderInfo before, DecoderInfo after);
    void onDownloaderFinish();
    void onScript_source_changed(QString path);
    void refresh();
    void onNewMarkChanged(QWidget* w_n_m);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class fetch_state { fetching = 1, fetched, failed };

    void createUI();
    // The footer: the status text while the online list is fetched or when
    // it could not be, else the download progress bar.
    void showFetchState(fetch_state state);
    void retranslateUI();
    void setLibraryBusy(bool busy);
    void setOnlineBusy(bool busy);
    void populateLibrary();
    void populateOnline();
    void fillLibraryItem(QTreeWidgetItem* item, const DecoderInfo& info, bool rescan = false);
    void addOnlineRow(const DecoderInfo& info);
    void openProperties(const DecoderInfo& info);
    bool confirmDelete();
    void warn(const QString& text, const QString& informative);
    QString treeStyleSheet() const;
    QString scriptFile(const DecoderInfo& info) const;

    static DecodersManagerDialog* instance_;
    static bool created_;

    HandlerUpdateDecoders* updateHandler_ = nullptr;
    HandlerDownloadDecoder* downloadHandler_ = nullptr;
    QVBoxLayout* mainLayout;
    QHBoxLayout* topRow;
    QLabel* libraryTitle;
    Vel_widgets::Vel_button* refreshButton;
    QStackedWidget* libraryStack;
    QTreeWidget* libraryTree_;
    Vel_widgets::Vel_spinitem* librarySpinner;
    QHBoxLayout* buttonRow;
    Vel_widgets::Vel_button* gitHubButton;
    Vel_widgets::Vel_button* folderButton;
    Vel_widgets::Vel_button* newButton;
    Vel_widgets::Vel_button* updateButton_;
    Vel_widgets::Vel_separator* separator;
    QLabel* onlineTitle;
    QStackedWidget* onlineStack;
    QTreeWidget* onlineTree_;
    Vel_widgets::Vel_spinitem* onlineSpinner;
    QHBoxLayout* bottomRow;
    Vel_widgets::Vel_customprogressbar* progressBar_;
    QLabel* statusLabel;
    Vel_widgets::Vel_button* closeButton;
    QList<DecoderInfo> libraryList_;
    QList<DecoderInfo> onlineList_;
    fetch_state fetchState_ = fetch_state::fetching;
};
