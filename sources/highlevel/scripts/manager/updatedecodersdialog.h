#pragma once

#include "global/decoder_info.h"

#include <QDialog>
#include <QList>

class HandlerDownloadDecoder;
class HandlerUpdateDecoders;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_customprogressbar;
class Vel_spinitem;
} // namespace Vel_widgets

// The "Protocols" window: announces the scripts added to the online list
// since the last dismissal and the installed scripts with a newer version,
// and downloads or updates the ticked ones. Makes its own check.
class UpdateDecodersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDecodersDialog(QWidget* parent = nullptr);
    ~UpdateDecodersDialog() override;

    HandlerUpdateDecoders* updater() const { return updater_; }
    HandlerDownloadDecoder* downloader() const { return downloader_; }
    QTreeWidget* newlyTree() const { return newlyTree_; }
    QTreeWidget* updateTree() const { return updateTree_; }
    Vel_widgets::Vel_customprogressbar* progressBar() const { return progress_; }

public slots:
    void msgError(QString text, QString InformativeText, QString DetailedText);
    void onShowGitHubRepo();
    void onCancel();
    void onLater();
    void onApply();
    void onPopulate();
    void onNewlyItemDoubleClicked(QTreeWidgetItem* item, int);
    void onUpdateItemDoubleClicked(QTreeWidgetItem* item, int);
    void onDownloadInProgress(bool inprogress);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadFinish(DecoderInfo before, DecoderInfo after);
    void onUpdateFinish(DecoderInfo before, DecoderInfo after);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUI();
    void openProperties(const DecoderInfo& info);
    // Takes the row of the first entry equal to before out of its tree.
    void removeEntry(QList<DecoderInfo>& list, QTreeWidget* tree, const DecoderInfo& before);

    HandlerUpdateDecoders* updater_;
    HandlerDownloadDecoder* downloader_;
    QList<DecoderInfo> newlyList;
    QList<DecoderInfo> updateList;

    QLabel* title;
    Vel_widgets::Vel_button* repoButton;
    QLabel* newlyCaption;
    QStackedWidget* newlyStack;
    Vel_widgets::Vel_spinitem* newlySpinner;
    QTreeWidget* newlyTree_;
    QLabel* updateCaption;
    QStackedWidget* updateStack;
    Vel_widgets::Vel_spinitem* updateSpinner;
    QTreeWidget* updateTree_;
    Vel_widgets::Vel_button* ignoreButton;
    Vel_widgets::Vel_button* laterButton;
    Vel_widgets::Vel_button* applyButton;
    Vel_widgets::Vel_checkbox* startupCheck;
    Vel_widgets::Vel_customprogressbar* progress_;
};
