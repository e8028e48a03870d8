/*
 * Shows the result of an update check with the release notes and a button that opens the product
 * page or downloads the installer, depending on the state. The notes are requested as soon as the
 * dialog is built, and the download starts on a click; the two run independently and share the
 * error box and the button. The download object reports through signals, and both its outcomes end
 * by closing the dialog. A stored installer first leads to restartForInstall(), on which a
 * receiver outside this class has to act.
 */
#include "update/dialogs/update_app_dialog.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/network_requests.h"
#include "global/secure_request.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSpacerItem>

namespace {

// Sized in pixels and not in points, to match the window's fixed pixel size.
QFont pixelFont(int pixels)
{
    QFont font = Vel_widgets::kitFont();
    font.setPixelSize(pixels);
    return font;
}

// The warning boxes of the dialog: empty title, "Close" and a minimum width.
void runWarning(QWidget* parent, const QString& informative, const QString& detail)
{
    using namespace Vel_widgets;
    Vel_messagebox box(Vel_messagebox::Warning, QString(), UpdateAppDialog::tr("Zelvaro update"));
    // The flags are passed again because setParent() without them would turn the box into a plain
    // child widget instead of a window.
    box.setParent(parent, box.windowFlags());
    box.setInformativeText(informative);
    box.setDetailedText(detail);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::close, UpdateAppDialog::tr("Close")),
                  QMessageBox::AcceptRole);
    // The minimum width comes from a spacer 400 pixels wide, put in a new last row across all
    // columns of the box's grid. With another kind of layout the box keeps its own width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    box.exec();
}

} // namespace

UpdateAppDialog::UpdateAppDialog(const AppUpdateInfo& update, QWidget* parent, const UpdateEndpoints& where)
    : QDialog(parent), info(update), endpoints(where), download(this), title(this), versionText(this),
      action(this, QString()), scroll(this), scrollBar(&scroll), page(&scroll), progress(this)
{
    buildLayout();
    // Must come before a download can start, so that the same authorities apply to the installer
    // as to the notes.
    download.setCaCertificates(endpoints.authorities);
    connect(&download, &InstallerDownload::progress, this, &UpdateAppDialog::onDownloadProgress);
    connect(&download, &InstallerDownload::failed, this, &UpdateAppDialog::onDownloadFailed);
    connect(&download, &InstallerDownload::stored, this, &UpdateAppDialog::onDownloadStored);

    // The release notes, over verified HTTPS only.
    if (secure_request::isAllowed(endpoints.release_page)) {
        // The proxy has to be on the manager before get() sends the request. If the address is not
        // allowed, no request is made and the notes stay empty.
        if (const AppSettings* settings = AppSettings::global())
            settings->applyProxy(&manager);
        request = secure_request::make(endpoints.release_page, endpoints.authorities);
        pageReply = manager.get(request);
        network_requests::watch(pageReply);
        connect(pageReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            // The total catches a page that announces too large a size before its body arrives;
            // the received count catches one that announces none (-1).
            if ((received > max_page_bytes || total > max_page_bytes) && pageReply && !pageOversized) {
                // Set before abort(), which emits finished and so runs onPageLoaded() at once.
                // That slot needs the flag to name the size as the reason, and the flag also stops
                // a second abort.
                pageOversized = true;
                pageReply->abort();
            }
        });
        connect(pageReply, &QNetworkReply::finished, this, &UpdateAppDialog::onPageLoaded);
    }

    // The button's action is chosen once, here, while its text is chosen in retranslateUi(). A new
    // state needs a case in both; without one the button does nothing and has no text.
    switch (info.state) {
    case AppUpdateInfo::other_package:
        connect(&action, &QAbstractButton::clicked, this, &UpdateAppDialog::onClickedOpenLink);
        break;
    case AppUpdateInfo::same_package:
        connect(&action, &QAbstractButton::clicked, this, &UpdateAppDialog::onClickedUpdate);
        break;
    case AppUpdateInfo::no_answer:
    case AppUpdateInfo::up_to_date:
        connect(&action, &QAbstractButton::clicked, this, &UpdateAppDialog::onClickedClose);
        break;
    default:
        break;
    }
    retranslateUi();
}

UpdateAppDialog::~UpdateAppDialog()
{
    if (pageReply) {
        // Cut off before abort(), whose finished signal would otherwise run onPageLoaded() and
        // open a warning box on a dialog that is being destroyed.
        pageReply->disconnect(this);
        pageReply->abort();
    }
}

void UpdateAppDialog::buildLayout()
{
    using Vel_widgets::Vel_color;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(700, 500);
    setStyleSheet(QStringLiteral("background-color: %1;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    title.setFont(pixelFont(18));
    versionText.setFont(pixelFont(14));
    // The latest version is the feed's text.
    versionText.setTextFormat(Qt::PlainText);
    page.setFont(pixelFont(14));
    page.setAlignment(Qt::AlignTop | Qt::AlignLeft);
    page.setWordWrap(true);
    page.setStyleSheet(
        QStringLiteral("QLabel{background-color: %1;border: 0px solid %3;border-radius: 4px;color: %2;}")
            .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(),
                 Vel_color::getColor(3).name()));

    setLayout(&mainLayout);
    mainLayout.addWidget(&title, 0, Qt::AlignHCenter);
    versionRow.addWidget(&versionText, 1);
    mainLayout.addLayout(&versionRow);
    mainLayout.addWidget(&action);
    // Lets the label follow the width of the view, so its word wrap fits the text to it. That
    // matters because the horizontal scroll bar is switched off.
    scroll.setWidgetResizable(true);
    scroll.setWidget(&page);
    scroll.setVerticalScrollBar(&scrollBar);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setStyleSheet(
        QStringLiteral("QScrollArea{background-color: %1;border: 1px solid %3;border-radius: 4px;"
                       "color: %2;padding-left: 3px;}"
                       "QAbstractScrollArea::corner {background: none;border: none;}")
            .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(),
                 Vel_color::getColor(3).name()));
    // The stretch factor gives the notes all the height that the other rows leave over.
    mainLayout.addWidget(&scroll, 1);
    mainLayout.addWidget(&progress);
    progress.setValue(0);
    setTabOrder(&action, &scroll);
    setTabOrder(&scroll, &action);
}

// Runs at construction and again after each change of language, so it must work in the middle of a
// download and may set only what follows from the present state.
void UpdateAppDialog::retranslateUi()
{
    // Both values go into one arg() call, which fills the places in a single pass. A "%1" inside
    // the feed's version text is therefore shown as it is.
    versionText.setText(
        tr("Current version: %1\nLatest version: %2").arg(AppVersion::version(), info.version));
    switch (info.state) {
    case AppUpdateInfo::other_package:
        title.setText(tr("A new version is available!"));
        action.setText(tr("Go to our website to download the new version."));
        action.setEnabled(true);
        break;
    case AppUpdateInfo::same_package:
        title.setText(tr("A new version is available!"));
        action.setText(tr("Download and install this update"));
        // A change of language during a download must not make the button clickable again.
        action.setEnabled(!download.isRunning());
        break;
    case AppUpdateInfo::no_answer:
    case AppUpdateInfo::up_to_date:
        title.setText(tr("Your version is already up to date."));
        action.setText(tr("Your version is already up to date."));
        action.setEnabled(false);
        break;
    default:
        break;
    }
    action.setLogName(QStringLiteral("UpdateAppDialog/Button_dowload_update"));
}

void UpdateAppDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void UpdateAppDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape ends the dialog through the same call as the other ways out.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateAppDialog::onClickedClose()
{
    close();
}

void UpdateAppDialog::onClickedOpenLink()
{
    const QUrl url = endpoints.product_page;
    if (!QDesktopServices::openUrl(url)) {
        runWarning(
            this, tr("An error occured while trying to reach website."),
            tr("An error occured when trying to open link \"%1\".\nCheck your internet connection or try "
               "again later.")
                .arg(url.toString()));
    }
    // Reached whether or not the page could be opened; after a failure, once the warning has been
    // dismissed.
    close();
}

void UpdateAppDialog::onClickedUpdate()
{
    // Disabled before start(), so a second click cannot begin another download, and a failure
    // reported from within start() could still set the button afterwards.
    action.setEnabled(false);
    qDebug() << "Update installer" << info.url;
    // The expected SHA-256 goes along with the address, since the check of the file belongs to the
    // download and not to this dialog. The result comes back through the failed or stored signal.
    download.start(QUrl(info.url), info.sha256, endpoints.download_target);
}

void UpdateAppDialog::onDownloadProgress(qint64 received, qint64 total)
{
    // An unknown total (-1) or an empty one says nothing about the progress.
    if (total <= 0)
        return;
    // Whole percent, multiplied before the division: 50 of 200 bytes give 25, and 1 of 3 gives 33.
    // Dividing first would give 0 until the end.
    progress.setValue(received > 0 ? static_cast<qreal>(received * 100 / total) : 0);
}

// Serves a failed download and a failed notes page alike, so its wording speaks of the update in
// both cases.
void UpdateAppDialog::showDownloadError(const QString& detail)
{
    runWarning(this, tr("An error occured while trying to download software update"),
               tr("An error occured.\nCheck your internet connection or try again later\n\nError code: %1")
                   .arg(detail));
    // Evaluated after the box is closed, because a download may have ended meanwhile. When only
    // the notes failed, a running download keeps the button disabled. States without an update
    // keep it disabled too.
    action.setEnabled(!download.isRunning() && (info.state == AppUpdateInfo::same_package ||
                                                info.state == AppUpdateInfo::other_package));
}

void UpdateAppDialog::onDownloadError(QNetworkReply::NetworkError)
{
    auto* failed = qobject_cast<QNetworkReply*>(sender());
    showDownloadError(failed != nullptr ? failed->errorString() : QString());
}

void UpdateAppDialog::onDownloadFailed(InstallerDownload::Failure kind, const QString& reason)
{
    // A storage failure has a box of its own, as advice about the internet connection would not
    // help there. Both branches block until the user answers, and then the dialog closes.
    if (kind == InstallerDownload::Failure::storage) {
        using namespace Vel_widgets;
        Vel_messagebox box(Vel_messagebox::Error, tr("Error"),
                           tr("Unable to store downloaded file. Check your user permissions."));
        box.setParent(this, box.windowFlags());
        box.setDetailedText(reason);
        box.addButton(new Vel_button(nullptr, Vel_icon_id::check, tr("Ok")), QMessageBox::AcceptRole);
        box.exec();
    } else {
        showDownloadError(reason);
    }
    onDownloadFinish();
}

void UpdateAppDialog::onDownloadStored(const QString& path)
{
    qDebug() << "Update installer stored at" << path;
    using namespace Vel_widgets;
    Vel_messagebox box(Vel_messagebox::Information, tr("Download complete"),
                       tr("Download complete. <br> %1 will now restart to finalize the update.")
                           .arg(QStringLiteral("Zelvaro")));
    // The text holds a <br> tag, which is a line break only in rich text.
    box.setTextFormat(Qt::RichText);
    box.setParent(this, box.windowFlags());
    box.addButton(new Vel_button(nullptr, Vel_icon_id::check, tr("Ok")), QMessageBox::AcceptRole);
    box.exec();
    // The user has confirmed by now. The dialog is hidden before the signal, so it is out of sight
    // while the receivers prepare the restart, and it is closed after they return.
    hide();
    emit restartForInstall();
    onDownloadFinish();
}

void UpdateAppDialog::onDownloadFinish()
{
    // Every finished download, stored or not, ends the dialog.
    close();
}

void UpdateAppDialog::onPageLoadedError(QNetworkReply::NetworkError)
{
    qDebug() << "onPageLoadedError";
}

void UpdateAppDialog::onPageLoaded()
{
    qDebug() << "onPageLoaded";
    if (!pageReply)
        return;
    // An oversized page was aborted by this dialog, so the reply's own error would speak of a
    // cancelled operation. The flag is checked first to give the real reason.
    if (pageOversized || pageReply->error() != QNetworkReply::NoError) {
        const QString reason = pageOversized
                                   ? QStringLiteral("the page is larger than %1 bytes").arg(max_page_bytes)
                                   : pageReply->errorString();
        pageReply->deleteLater();
        // Cleared before the box opens, because events go on being handled while it is shown and
        // the destructor must not abort a finished reply.
        pageReply = nullptr;
        showDownloadError(reason);
        return;
    }
    // The page's markup shows its formatting and links but loads nothing.
    page.setText(Vel_widgets::inertRichText(getPage()));
    pageReply->deleteLater();
}

// Takes the bytes out of the reply, so a second call would not return the same page. The text ends
// at the first NUL, and without one the whole body is used.
QString UpdateAppDialog::getPage()
{
    if (!pageReply)
        return QString();
    // A page of exactly max_page_bytes is still read whole, since the check in the constructor
    // stops only larger ones.
    const QByteArray body = pageReply->read(max_page_bytes);
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}
