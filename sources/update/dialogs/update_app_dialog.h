#pragma once

#include "update/app_update_info.h"
#include "update/installer_download.h"
#include "update/update_endpoints.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_scrollbar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// The full update dialog: current and latest version, the maker's release
// notes, and one action by the answer's state: the product page (1), the
// verified installer download (2), or nothing to do (0, 3). A stored
// installer ends with restartForInstall(), once, after the information box.
class UpdateAppDialog : public QDialog
{
    Q_OBJECT

public:
    // A release page larger than this is cut off as it arrives and refused.
    static constexpr qint64 max_page_bytes = 1024 * 1024;

    UpdateAppDialog(const AppUpdateInfo& info, QWidget* parent,
                    const UpdateEndpoints& endpoints = UpdateEndpoints::defaults());
    ~UpdateAppDialog() override;

    // For tests and look checks.
    QLabel& titleLabel() { return title; }
    QLabel& versionLabel() { return versionText; }
    QLabel& pageLabel() { return page; }
    Vel_widgets::Vel_button& actionButton() { return action; }
    Vel_widgets::Vel_customprogressbar& progressBar() { return progress; }

signals:
    void restartForInstall();

public slots:
    void onClickedClose();
    void onClickedUpdate();
    void onClickedOpenLink();
    void onDownloadError(QNetworkReply::NetworkError error);
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinish();
    void onPageLoadedError(QNetworkReply::NetworkError error);
    void onPageLoaded();
    QString getPage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void retranslateUi();
    void showDownloadError(const QString& detail);
    void onDownloadFailed(InstallerDownload::Failure kind, const QString& reason);
    void onDownloadStored(const QString& path);

    AppUpdateInfo info;
    UpdateEndpoints endpoints;
    QNetworkAccessManager manager;
    QNetworkRequest request;
    QPointer<QNetworkReply> pageReply;
    bool pageOversized = false;
    InstallerDownload download;
    QVBoxLayout mainLayout;
    QLabel title;
    QHBoxLayout versionRow;
    QLabel versionText;
    Vel_widgets::Vel_button action;
    QScrollArea scroll;
    Vel_widgets::Vel_scrollbar scrollBar;
    QLabel page;
    Vel_widgets::Vel_customprogressbar progress;
};
