/*
 * Declares a dialog that works on its own copy of a script record, with the display texts held
 * beside it. Reading functions fill these members and refresh() shows them, so new data should
 * take the same path instead of writing to widgets directly.
 */
#pragma once

#include "global/decoder_info.h"

#include <QDialog>
#include <QPointer>

class HandlerDownloadDecoder;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QStackedWidget;
class QTextEdit;

namespace Vel_widgets {
class Vel_button;
class Vel_spinitem;
} // namespace Vel_widgets

// Shows one script: name, description, release history, version and update
// state, date, author and capabilities, from the installed file or from the
// online script list; its Update and Download buttons fetch the script.
class DialogDecoderProperties : public QDialog
{
    Q_OBJECT

public:
    DialogDecoderProperties(const DecoderInfo& info, QWidget* parent = nullptr);
    ~DialogDecoderProperties() override;

    // Returns a copy of the current record, which can differ from the one passed to the
    // constructor once the online list has answered or a download has finished.
    DecoderInfo record() const { return info; }

signals:
    // Passed on from the download handler, after info has been replaced but before the installed
    // file is read again.
    void downloadFinish(DecoderInfo before, DecoderInfo after);
    void updateFinish(DecoderInfo before, DecoderInfo after);

public slots:
    void onHelpClicked();
    void onUpdateStarted();
    void onDownloadStarted();
    void onProgressStateChanged(bool inprogress);
    void onDownloadFinish(DecoderInfo before, DecoderInfo after);
    void onUpdateFinish(DecoderInfo before, DecoderInfo after);
    void onRecoverOnlineMetaInfoAnswer();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Widgets of one capability line; both are children of the dialog.
    struct capability_row
    {
        QLabel* icon;
        QLabel* text;
    };

    void retranslateUI();
    void refresh();
    void readInstalledFile();
    void requestOnlineList();
    void setPanesBusy(bool busy);
    // The array must hold five flags, ordered like rows.
    void showCapabilities(const bool shown[5]);
    QString versionText() const;

    DecoderInfo info;
    QString releaseHistory;
    QString versionLine;
    QString description;
    QString helpUrl;
    QString lastUpdate;

    HandlerDownloadDecoder* downloader;
    // Guarded pointers turn null when Qt deletes the objects, so the answer slot can test them
    // before use.
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;

    QLabel* title;
    QLabel* descriptionCaption;
    QLabel* historyCaption;
    QStackedWidget* descriptionStack;
    QTextEdit* descriptionPane;
    Vel_widgets::Vel_spinitem* descriptionSpinner;
    QStackedWidget* historyStack;
    QTextEdit* historyPane;
    Vel_widgets::Vel_spinitem* historySpinner;
    QLabel* versionLabel;
    QLabel* dateLabel;
    QLabel* authorLabel;
    capability_row rows[5];
    Vel_widgets::Vel_button* helpButton;
    Vel_widgets::Vel_button* updateButton;
    Vel_widgets::Vel_button* downloadButton;
    Vel_widgets::Vel_button* closeButton;
};
