/*
 * Shows a two-page dialog that collects a problem report and sends it. The constructor takes the
 * folder and log path from the settings, builds the layout and fills in the texts. Apply turns the
 * form into files in the session folder, hands the list to the upload object and shows the
 * progress page. From then on the upload's signals drive the bar and labels, and the outcome opens
 * a message box that ends in closing the dialog or returning to the form.
 */
#include "highlevel/reports/report_dialog.h"

#include "global/app_settings.h"
#include "highlevel/reports/report_files.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

namespace {

// Sizes are set in pixels, not points, to stay in proportion to the window, whose size is fixed in
// pixels too.
QFont pixelFont(int pixels)
{
    QFont font = Vel_widgets::kitFont();
    font.setPixelSize(pixels);
    return font;
}

// Given to the comment box once; the placeholder text reads it back through maxLength(), so the
// two cannot differ.
constexpr int comment_max_length = 1000;

} // namespace

// The widgets are plain members and also Qt children. Members are destroyed in reverse order of
// declaration, so a child declared after its parent has left it before the parent's destructor
// would delete its children. Keep that order when adding a widget.
ReportDialog::ReportDialog(int dialog_mode, QWidget* parent)
    : QDialog(parent), mode(dialog_mode), upload(this), stack(this), form(&stack), title(&form),
      description(&form), commentLabel(&form), comment(&form), commentScroll(&comment), nameLabel(&form),
      name(&form), mailLabel(&form), mail(&form), sendAll(&form, QString()),
      cancel(&form, Vel_widgets::Vel_icon_id::close, QString()),
      apply(&form, Vel_widgets::Vel_icon_id::check, QString()), alwaysAsk(&form, QString()),
      progressPageWidget(&stack), processing(&progressPageWidget), bar(&progressPageWidget),
      remaining(&progressPageWidget), bytes(&progressPageWidget),
      abortButtonWidget(&progressPageWidget, Vel_widgets::Vel_icon_id::ban, QString()),
      finish(&progressPageWidget, Vel_widgets::Vel_icon_id::sign_out, QString())
{
    // Without settings both paths stay empty until setPaths() is called.
    if (const AppSettings* settings = AppSettings::global()) {
        folder = settings->lastSessionFolder();
        logFile = settings->logFilePath();
    }
    // The layout comes first: retranslateUi() prints the comment limit, which buildLayout() sets.
    buildLayout();
    retranslateUi();
}

// Both paths are read only when Apply is pressed, so a call takes effect up to that moment.
void ReportDialog::setPaths(const QString& session_folder, const QString& log_file)
{
    folder = session_folder;
    logFile = log_file;
}

// Runs once, from the constructor. Texts are left to retranslateUi(), so a language change does
// not build anything again.
void ReportDialog::buildLayout()
{
    using Vel_widgets::Vel_color;
    // Removes the "?" button that Windows can put in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(550, 500);
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    // The dialog's sheet above also reaches its children and takes their borders away; the comment
    // box needs its own sheet to get a frame.
    comment.setStyleSheet(
        QStringLiteral("QTextEdit{background-color: %1;color: %2;border: 1px solid %3;border-radius: 4px;}")
            .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(),
                 Vel_color::getColor(3).name()));
    title.setFont(pixelFont(18));
    for (QWidget* widget : std::initializer_list<QWidget*>{
             &description, &commentLabel, &nameLabel, &mailLabel, &processing, &remaining, &bytes, &comment})
        widget->setFont(pixelFont(14));
    description.setWordWrap(true);
    commentLabel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    comment.setMaxLength(comment_max_length);
    // Pasted formatting is dropped, so what goes in is the plain text whose length the limit
    // counts.
    comment.setAcceptRichText(false);
    comment.setVerticalScrollBar(&commentScroll);
    comment.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With the same minimum width, labels of up to 100 pixels leave the name and mail fields
    // starting at the same place.
    nameLabel.setMinimumWidth(100);
    mailLabel.setMinimumWidth(100);

    setLayout(&mainLayout);
    mainLayout.addWidget(&stack, 1);
    // The first page added to a stack becomes the current one, so the dialog opens on the form.
    stack.addWidget(&form);
    stack.addWidget(&progressPageWidget);

    form.setLayout(&formLayout);
    formLayout.addWidget(&title);
    formLayout.addWidget(&description);
    formLayout.addSpacing(10);
    formLayout.addWidget(&commentLabel);
    formLayout.addWidget(&comment, 1);
    nameRow.addWidget(&nameLabel);
    nameRow.addWidget(&name, 1);
    formLayout.addLayout(&nameRow);
    mailRow.addWidget(&mailLabel);
    mailRow.addWidget(&mail, 1);
    formLayout.addLayout(&mailRow);
    formLayout.addWidget(&sendAll);
    formButtons.addStretch();
    formButtons.addWidget(&cancel);
    formButtons.addSpacing(20);
    formButtons.addWidget(&apply);
    formLayout.addLayout(&formButtons);
    formLayout.addWidget(&alwaysAsk);

    progressPageWidget.setLayout(&progressLayout);
    progressLayout.addWidget(&processing);
    progressLayout.addStretch();
    progressLayout.addWidget(&bar);
    infoRow.addWidget(&remaining);
    infoRow.addStretch();
    infoRow.addWidget(&bytes);
    progressLayout.addLayout(&infoRow);
    progressLayout.addStretch();
    progressButtons.addStretch();
    progressButtons.addWidget(&abortButtonWidget);
    progressButtons.addSpacing(20);
    progressButtons.addWidget(&finish);
    progressLayout.addLayout(&progressButtons);

    // Without settings a default ReportsSet fills the fields.
    AppSettings* settings = AppSettings::global();
    const ReportsSet reports = settings != nullptr ? settings->getReportsSet() : ReportsSet();
    name.setText(reports.name);
    mail.setText(reports.email);
    // Workspace files are the user's data: they leave only when the user asks.
    sendAll.setChecked(false);
    alwaysAsk.setVisible(mode == after_crash);
    alwaysAsk.setChecked(reports.alwaysask);

    connect(&cancel, &QAbstractButton::clicked, this, &ReportDialog::onCancel);
    connect(&apply, &QAbstractButton::clicked, this, &ReportDialog::onApply);
    connect(&abortButtonWidget, &QAbstractButton::clicked, this, &ReportDialog::onAbort);
    connect(&finish, &QAbstractButton::clicked, this, &ReportDialog::onClose);
    // Each click is stored at once, so the choice holds even if the report is then cancelled. The
    // clicked signal is not sent by setChecked(), so loading the value above stores nothing.
    if (settings != nullptr)
        connect(&alwaysAsk, &QAbstractButton::clicked, settings, &AppSettings::setEnableAutomaticBugReport);
    connect(&upload, &ReportUploads::uploadProcessingChanged, this, &ReportDialog::onUploadProcessingChanged);
    // The upload object sends times and bytes both as numbers and as ready text under one signal
    // name; qOverload picks the text form.
    connect(&upload, qOverload<QString, QString>(&ReportUploads::uploadTimesChanged), this,
            &ReportDialog::onUploadTimesChanged);
    connect(&upload, qOverload<QString, QString, QString>(&ReportUploads::uploadBytesChanged), this,
            &ReportDialog::onUploadBytesChanged);
    connect(&upload, &ReportUploads::uploadFinish, this, &ReportDialog::onUploadFinish);
    connect(&upload, &ReportUploads::uploadErrorString, this, &ReportDialog::onUploadErrorString);
}

// Runs at construction and again at each language change. It sets no field's content, so what the
// user has typed stays.
void ReportDialog::retranslateUi()
{
    const QString app = QCoreApplication::applicationName();
    if (mode == after_crash) {
        setWindowTitle(app + QStringLiteral(": ") + tr("Automatic bug report"));
        // One arg() call replaces every "%1", so the name lands in all three places.
        description.setText(
            tr("Opps! It seems like %1 crashed recently...\r\nCould you help us to improve %1 by "
               "sending us a log of your last session?\n\rThe log only describes your usage of %1.")
                .arg(app));
        apply.setText(tr("Send us that bug report"));
    } else {
        setWindowTitle(app + QStringLiteral(": ") + tr("Report"));
        description.setText(
            tr("The log of the current session will be send to Velomar.\r\nYou can add comments in "
               "the text box below to help us reproduce this bug."));
        apply.setText(tr("Send us that report"));
    }
    cancel.setText(tr("No thanks, not this time."));
    title.setText(tr("Bug report"));
    commentLabel.setText(tr("Add a comment (Optional)"));
    comment.setPlaceholderText(
        tr("Information you think would be helpful to reproduce that bug! (%1 characters max)")
            .arg(comment.maxLength()));
    nameLabel.setText(tr("Your name:"));
    name.setPlaceholderText(tr("Optional"));
    mailLabel.setText(tr("Your mail:"));
    mail.setPlaceholderText(tr("Can be helpful in case we need to ask you some questions."));
    sendAll.setText(tr("Send all attachements (Otherwise only application log will be sent)"));
    alwaysAsk.setText(tr("Always ask me to send bug reports."));
    // The heading tags are passed as arguments, which keeps them out of the text to translate.
    processing.setText(tr("%1Processing%2").arg(QStringLiteral("<h3>"), QStringLiteral("</h3>")));
    abortButtonWidget.setText(tr("Abort"));
    finish.setText(tr("Finish"));
    // The log names are not translated, so they are the same in every language.
    sendAll.setLogName(QStringLiteral("ReportDialog/Send_Attachement"));
    cancel.setLogName(QStringLiteral("ReportDialog/Cancel"));
    apply.setLogName(QStringLiteral("ReportDialog/Apply"));
    alwaysAsk.setLogName(QStringLiteral("ReportDialog/Always_ask"));
    abortButtonWidget.setLogName(QStringLiteral("ReportDialog/Abort"));
    finish.setLogName(QStringLiteral("ReportDialog/Finish"));
}

// Qt sends LanguageChange when a translator is installed or removed. Every event still goes on to
// the base class.
void ReportDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

// Removes nothing: report files made by an earlier Apply stay in the folder.
void ReportDialog::onCancel()
{
    close();
}

// Serves the Finish button, which onApply() disables and onUploadFinish() enables again.
void ReportDialog::onClose()
{
    close();
}

void ReportDialog::writeReportText()
{
    report_files::writeReportText(folder, name.text(), mail.text(), comment.toPlainText());
}

void ReportDialog::copySessionLog()
{
    report_files::copySessionLog(logFile, folder);
}

QFileInfoList ReportDialog::filesToSend() const
{
    return report_files::filesToSend(folder, sendAll.isChecked());
}

// Both files must be written before filesToSend() runs, because it lists only what exists at that
// moment.
void ReportDialog::onApply()
{
    writeReportText();
    copySessionLog();
    const QFileInfoList files = filesToSend();
    // Happens when no field is filled in, there is no log to copy and no ticked workspace file is
    // found. The form stays in front.
    if (files.isEmpty()) {
        qDebug() << "No files";
        return;
    }
    // A failed attempt leaves its button states and texts behind, so the progress page is reset
    // before each sending.
    abortButtonWidget.setEnabled(true);
    finish.setEnabled(false);
    remaining.clear();
    bytes.clear();
    bar.setValue(0);
    stack.setCurrentWidget(&progressPageWidget);
    upload.send(files);

    if (AppSettings* settings = AppSettings::global()) {
        // The stored set is read first and only two of its fields are changed, so the others, such
        // as alwaysask, keep their values. The comment is not stored.
        ReportsSet reports = settings->getReportsSet();
        reports.email = mail.text();
        reports.name = name.text();
        settings->setReportsSet(reports);
    }
}

// An aborted request ends with an error, so the user gets the same box as for a failed upload,
// with the choice to try again.
void ReportDialog::onAbort()
{
    upload.abort();
}

void ReportDialog::onUploadProcessingChanged(qint8 percent)
{
    bar.setValue(percent);
}

void ReportDialog::onUploadTimesChanged(QString, QString remaining_text)
{
    remaining.setText(tr("About %1 remaining").arg(remaining_text));
}

// Gives, for example, "500.0 KB of 2.000 MB (250.0 KB/sec)".
void ReportDialog::onUploadBytesChanged(QString sent, QString total, QString speed)
{
    bytes.setText(QStringLiteral("%1 of %2 (%3/sec)").arg(sent, total, speed));
}

void ReportDialog::onUploadFinish()
{
    using namespace Vel_widgets;
    // Fills the bar whatever the last progress signal said; with an unknown total it may never
    // have moved.
    bar.setValue(100);
    bytes.clear();
    remaining.setText(QStringLiteral("Your report has been sent."));
    abortButtonWidget.setEnabled(false);
    finish.setEnabled(true);
    Vel_messagebox box(
        Vel_messagebox::Question, QString(),
        tr("<h3>Thank you for submitting your report to VELOMAR.</h3>\n\nWe will analyze your report "
           "to determine how it can help us\nto improve our products and your experience with them.\n"
           "If the error occurs again, please submit another report to help us\nbetter understand the "
           "error and develop a solution."));
    box.setTextFormat(Qt::RichText);
    // Passing the window flags keeps the box a window of its own; setParent() without them would
    // embed it in the dialog.
    box.setParent(this, box.windowFlags());
    box.addButton(new Vel_button(nullptr, Vel_icon_id::check, tr("Ok")), QMessageBox::AcceptRole);
    box.exec();
    close();
}

// Reached by every kind of failure: a refused address, a network error, an abort or an answer
// outside 2xx.
void ReportDialog::onUploadErrorString(QString error)
{
    using namespace Vel_widgets;
    bar.setValue(0);
    bytes.clear();
    remaining.setText(QStringLiteral("Sending error report"));
    Vel_messagebox box(
        Vel_messagebox::Question, QString(),
        tr("<h3>Sending error report</h3>\n\nThe report couldn't be sent at this time.\nPlease check "
           "your internet connection or try again in a few minutes."));
    box.setTextFormat(Qt::RichText);
    box.setParent(this, box.windowFlags());
    box.setDetailedText(tr("An error occured:\n%1").arg(error));
    auto* again = new Vel_button(nullptr, Vel_icon_id::check, tr("Try again"));
    box.addButton(again, QMessageBox::YesRole);
    auto* later = new Vel_button(nullptr, Vel_icon_id::close, tr("Send later"));
    later->setToolTip(tr("The report will be send the next time you encounter an error."));
    box.addButton(later, QMessageBox::NoRole);
    box.exec();
    // Try again shows the form with its entries untouched, and the next Apply makes the files
    // anew. Leaving the box in any other way closes the dialog.
    if (box.clickedButton() == again)
        stack.setCurrentWidget(&form);
    else
        close();
}
