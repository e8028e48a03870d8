#pragma once

#include "highlevel/reports/text_edit_limit.h"
#include "highlevel/reports/upload/report_uploads.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_scrollbar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

// The problem report: the user's name, mail and comment, the tail of the log
// and, only when the user ticks it, the workspace files of the last session,
// sent to the maker. Mode 0 is the report asked for from the menu, mode 1 the
// offer after a crashed run (with the always-ask box).
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode : int { user_report = 0, after_crash = 1 };

    ReportDialog(int mode, QWidget* parent);

    // The last-session folder and the log file (default: the settings').
    void setPaths(const QString& session_folder, const QString& log_file);
    QString sessionFolder() const { return folder; }

    // For tests and look checks.
    ReportUploads& uploads() { return upload; }
    QStackedWidget& pages() { return stack; }
    QWidget& formPage() { return form; }
    QWidget& progressPage() { return progressPageWidget; }
    QLabel& descriptionLabel() { return description; }
    TextEditLimit& commentBox() { return comment; }
    Vel_widgets::Vel_lineedit& nameField() { return name; }
    Vel_widgets::Vel_lineedit& mailField() { return mail; }
    Vel_widgets::Vel_checkbox& sendAllBox() { return sendAll; }
    Vel_widgets::Vel_checkbox& alwaysAskBox() { return alwaysAsk; }
    Vel_widgets::Vel_button& cancelButton() { return cancel; }
    Vel_widgets::Vel_button& applyButton() { return apply; }
    Vel_widgets::Vel_button& abortButton() { return abortButtonWidget; }
    Vel_widgets::Vel_button& finishButton() { return finish; }
    Vel_widgets::Vel_customprogressbar& progressBar() { return bar; }
    QLabel& remainingLabel() { return remaining; }
    QLabel& bytesLabel() { return bytes; }

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onCancel();
    void onClose();
    void onApply();
    void onAbort();
    void onUploadProcessingChanged(qint8 percent);
    void onUploadTimesChanged(QString elapsed, QString remaining);
    void onUploadBytesChanged(QString bytesSent, QString bytesTotal, QString bytesSecs);
    void onUploadErrorString(QString error);
    void onUploadFinish();

private:
    void buildLayout();
    void retranslateUi();
    void writeReportText();
    void copySessionLog();
    QFileInfoList filesToSend() const;

    int mode;
    QString folder;
    QString logFile;
    ReportUploads upload;
    QVBoxLayout mainLayout;
    QStackedWidget stack;
    QWidget form;
    QVBoxLayout formLayout;
    QLabel title;
    QLabel description;
    QLabel commentLabel;
    TextEditLimit comment;
    Vel_widgets::Vel_scrollbar commentScroll;
    QHBoxLayout nameRow;
    QLabel nameLabel;
    Vel_widgets::Vel_lineedit name;
    QHBoxLayout mailRow;
    QLabel mailLabel;
    Vel_widgets::Vel_lineedit mail;
    Vel_widgets::Vel_checkbox sendAll;
    QHBoxLayout formButtons;
    Vel_widgets::Vel_button cancel;
    Vel_widgets::Vel_button apply;
    Vel_widgets::Vel_checkbox alwaysAsk;
    QWidget progressPageWidget;
    QVBoxLayout progressLayout;
    QLabel processing;
    Vel_widgets::Vel_customprogressbar bar;
    QHBoxLayout infoRow;
    QLabel remaining;
    QLabel bytes;
    QHBoxLayout progressButtons;
    Vel_widgets::Vel_button abortButtonWidget;
    Vel_widgets::Vel_button finish;
};
