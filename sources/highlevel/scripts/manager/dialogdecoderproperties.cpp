/*
 * Builds the properties window of one script and keeps it current while the script is downloaded
 * or updated. The constructor picks the data source by the record's state: the online list for
 * scripts to update or not yet installed, the installed file for the others. Both paths write the
 * same text members and the capability rows, then call refresh(), which carries members into
 * widgets and sets the buttons. When the download handler reports a finished job, the record is
 * replaced, the signal is passed on and the installed file is read, whichever source was used
 * first.
 */
#include "highlevel/scripts/manager/dialogdecoderproperties.h"

#include "features/scripting/descriptor.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "global/network_requests.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/update/online_services.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_spinitem.h"

#include <QDateTime>
#include <QDomDocument>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// One capability with its two lookup keys, one for each data source. The position in
// capability_entries is also the index into rows, shown and flags, so an added, removed or moved
// entry must be matched by the array sizes and loops that use 5.
struct capability_entry
{
    const char* icon;
    const char* text;
    // Asked of the descriptor when the installed file is read.
    script::capability code;
    // Tag name looked for below the capabilities element of the online list.
    const char* element;
};

// Top to bottom.
const capability_entry capability_entries[5] = {
    {":/icons/trig_cap_decode", "Can Decode captured signals", script::capability::decoder, "decode"},
    {":/icons/trig_cap_trigger", "Can generate Trigger sequences", script::capability::trigger, "trigger"},
    {":/icons/trig_cap_demo", "Can Simulate demo signals", script::capability::demo_builder, "demo"},
    {":/icons/trig_cap_generate", "Can Generate arbitrary signals", script::capability::signal_builder,
     "builder"},
    {":/icons/trig_cap_pattern", "Can generate Patterns", script::capability::pattern_generator, "pattern"},
};

// Makes a read-only pane in the shared dialog colours. QTextEdit deletes its own scroll bars when
// they are replaced and takes ownership of the new ones, so nothing has to free them.
QTextEdit* makePane(QWidget* parent)
{
    auto* pane = new QTextEdit(parent);
    pane->setReadOnly(true);
    pane->setFont(script_dialogs::font(14));
    pane->setStyleSheet(
        QStringLiteral("QTextEdit{background-color: %1;color: %2;border: 1px solid %3;border-radius: "
                       "4px;}QAbstractScrollArea::corner {background: none;border: none;}")
            .arg(script_dialogs::colorName(0), script_dialogs::colorName(1), script_dialogs::colorName(3)));
    pane->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(pane));
    pane->setHorizontalScrollBar(new Vel_widgets::Vel_scrollbar(pane));
    pane->horizontalScrollBar()->setOrientation(Qt::Horizontal);
    return pane;
}

} // namespace

// Works on its own copy of the record, which the online answer and finished downloads change
// later. The widgets must all exist before a source is read, because readInstalledFile() ends in
// refresh(), which writes to them at once.
DialogDecoderProperties::DialogDecoderProperties(const DecoderInfo& record, QWidget* parent)
    : QDialog(parent), info(record)
{
    setFixedSize(500, 700);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(
        QStringLiteral("DialogDecoderProperties{background-color: %1;}QLabel{color: %2;}"
                       "QMenu{background-color: %1;color: %2;border: 1px solid %3;}QMenu::item:selected{"
                       "background-color: %4;color: %1;}QMenu::item:disabled{background-color: %1;color: "
                       "%3;}")
            .arg(script_dialogs::colorName(0), script_dialogs::colorName(1), script_dialogs::colorName(3),
                 script_dialogs::colorName(2)));
    auto* layout = new QVBoxLayout(this);
    title = new QLabel(this);
    title->setFont(script_dialogs::font(18));
    descriptionCaption = new QLabel(this);
    descriptionCaption->setFont(script_dialogs::font(18));
    historyCaption = new QLabel(this);
    historyCaption->setFont(script_dialogs::font(18));

    // Page 0 is the text and page 1 the spinner; setPanesBusy() relies on this order. The pane and
    // spinner are reference parameters, so the call sets the members directly.
    auto make_stack = [this](QTextEdit*& pane, Vel_widgets::Vel_spinitem*& spinner) {
        auto* stack = new QStackedWidget(this);
        pane = makePane(stack);
        auto* busy_page = new QWidget(stack);
        spinner = new Vel_widgets::Vel_spinitem(busy_page, true, false);
        stack->addWidget(pane);
        stack->addWidget(busy_page);
        stack->setCurrentIndex(0);
        return stack;
    };
    descriptionStack = make_stack(descriptionPane, descriptionSpinner);
    historyStack = make_stack(historyPane, historySpinner);

    versionLabel = new QLabel(this);
    dateLabel = new QLabel(this);
    authorLabel = new QLabel(this);
    for (QLabel* label : {versionLabel, dateLabel, authorLabel})
        label->setFont(script_dialogs::font(14));
    // Names, versions and authors of the script or of the online list are
    // shown as written; the date goes escaped into its markup.
    for (QLabel* label : {title, versionLabel, authorLabel})
        label->setTextFormat(Qt::PlainText);
    dateLabel->setTextFormat(Qt::RichText);

    layout->addWidget(title);
    layout->addSpacing(20);
    layout->addWidget(descriptionCaption);
    layout->addWidget(descriptionStack);
    layout->addWidget(historyCaption);
    layout->addWidget(historyStack);
    layout->addWidget(versionLabel);
    layout->addWidget(dateLabel);
    layout->addWidget(authorLabel);
    // The rows stay without icon and text here; retranslateUI() fills them and showCapabilities()
    // hides those that do not apply.
    for (capability_row& row : rows) {
        auto* line = new QHBoxLayout();
        row.icon = new QLabel(this);
        row.text = new QLabel(this);
        row.text->setFont(script_dialogs::font(14));
        line->addWidget(row.icon, 0);
        line->addWidget(row.text, 1);
        layout->addLayout(line);
    }

    helpButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::life_ring, QString());
    updateButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::refresh, QString());
    downloadButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::download, QString());
    closeButton = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    // Enter closes the dialog instead of starting a download or update.
    closeButton->setDefault(true);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (Vel_widgets::Vel_button* button : {helpButton, updateButton, downloadButton, closeButton})
        buttons->addWidget(button, 0, Qt::AlignCenter);
    layout->addLayout(buttons);

    // The handler belongs to the dialog, so its running work is tied to this window's lifetime.
    // Its signals are connected before any button can launch it.
    downloader = new HandlerDownloadDecoder(this);
    connect(downloader, &HandlerDownloadDecoder::progressStateChange, this,
            &DialogDecoderProperties::onProgressStateChanged);
    connect(downloader, &HandlerDownloadDecoder::downloadFinish, this,
            &DialogDecoderProperties::onDownloadFinish);
    connect(downloader, &HandlerDownloadDecoder::updateFinish, this,
            &DialogDecoderProperties::onUpdateFinish);
    connect(helpButton, &QPushButton::clicked, this, &DialogDecoderProperties::onHelpClicked);
    connect(updateButton, &QPushButton::clicked, this, &DialogDecoderProperties::onUpdateStarted);
    connect(downloadButton, &QPushButton::clicked, this, &DialogDecoderProperties::onDownloadStarted);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    // Must come before the source is chosen: readInstalledFile() replaces both texts at once, and
    // setting them afterwards would overwrite what it found.
    description = tr("<i>Recovering protocol description...</i>");
    releaseHistory = tr("<i>Recovering protocol release history...</i>");
    // These two states involve a newer or not yet installed version, which only the online list
    // describes. The answer arrives through the event loop, after the constructor has finished.
    if (info.state == DecoderInfo::NeedUpdate || info.state == DecoderInfo::NewOnline)
        requestOnlineList();
    else
        readInstalledFile();
    retranslateUI();
}

DialogDecoderProperties::~DialogDecoderProperties() = default;

// Chooses the version text by state. With installed version 1.2 and online version 1.3, NeedUpdate
// gives "1.2(Needs update to V1.3)", UpToDate gives "1.2 (Already up to date)" and NewOnline gives
// "1.3". States not named here show the installed version alone.
QString DialogDecoderProperties::versionText() const
{
    switch (info.state) {
    case DecoderInfo::NeedUpdate:
        // Both values go into one arg() call, so a percent sign followed by a digit in the first
        // is not taken as a place for the second.
        return tr("%1(Needs update to V%2)").arg(info.version, info.onlineVersion);
    case DecoderInfo::UpToDate:
        return tr("%1 (Already up to date)").arg(info.version);
    case DecoderInfo::NewOnline:
        return QStringLiteral("%1").arg(info.onlineVersion);
    default:
        return QStringLiteral("%1").arg(info.version);
    }
}

// Runs at the end of the constructor and again on each language change. It reads neither file nor
// network: texts already stored in description and releaseHistory keep the language they were made
// in.
void DialogDecoderProperties::retranslateUI()
{
    title->setText(info.name);
    descriptionCaption->setText(tr("Description:"));
    historyCaption->setText(tr("Release history:"));
    helpButton->setText(tr("Online help"));
    updateButton->setText(tr("Update"));
    downloadButton->setText(tr("Download"));
    closeButton->setText(tr("Close"));
    for (int i = 0; i < 5; ++i) {
        rows[i].icon->setPixmap(script_dialogs::resourceIcon(QLatin1String(capability_entries[i].icon))
                                    .pixmap(32, 32)
                                    .scaled(15, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        rows[i].text->setText(QLatin1String(capability_entries[i].text));
    }
    // Rebuilds the lines that mix translated words with data, such as version, date and author,
    // and the notices for empty texts.
    refresh();
    helpButton->setLogName(QStringLiteral("DialogDecoderProperties/Help"));
    updateButton->setLogName(QStringLiteral("DialogDecoderProperties/Update"));
    downloadButton->setLogName(QStringLiteral("DialogDecoderProperties/Download"));
    closeButton->setLogName(QStringLiteral("DialogDecoderProperties/Close"));
}

// Carries the members into the widgets and changes no script data. Callers set info, description,
// releaseHistory, helpUrl and lastUpdate first, then call this.
void DialogDecoderProperties::refresh()
{
    // Texts of a script or of the list may be plain text or rich text; rich
    // text keeps its formatting and links but loads nothing.
    auto show = [](QTextEdit* pane, const QString& text) {
        pane->setHtml(Qt::mightBeRichText(text) ? Vel_widgets::inertRichText(text)
                                                : Qt::convertFromPlainText(text));
    };
    show(descriptionPane, description.isEmpty() ? tr("<i>No description</i>") : description);
    show(historyPane, releaseHistory.isEmpty() ? tr("<i>No release history</i>") : releaseHistory);
    // The label is rich text because the placeholder for an empty date is in italics; a date taken
    // from the online list is therefore escaped, so that markup in it shows as plain characters.
    dateLabel->setText(
        tr("Lastest update: %1")
            .arg(lastUpdate.isEmpty() ? QStringLiteral("<i>...</i>") : lastUpdate.toHtmlEscaped()));
    helpButton->setVisible(!helpUrl.isEmpty());
    versionLine = versionText();
    versionLabel->setText(tr("Version: %1").arg(versionLine));
    // The list's answer may name another author than the record did.
    authorLabel->setText(tr("Author: %1").arg(info.author));
    // An up-to-date script keeps its Update button in view but disabled. Download appears only for
    // a script not yet installed, so the two buttons are not shown together.
    const bool need_update = info.state == DecoderInfo::NeedUpdate;
    updateButton->setVisible(need_update || info.state == DecoderInfo::UpToDate);
    updateButton->setEnabled(need_update);
    downloadButton->setVisible(info.state == DecoderInfo::NewOnline);
}

// Takes five flags in the order of capability_entries. Icon and text are hidden together, so the
// layout gives an absent capability no content to show.
void DialogDecoderProperties::showCapabilities(const bool shown[5])
{
    for (int i = 0; i < 5; ++i) {
        rows[i].icon->setVisible(shown[i]);
        rows[i].text->setVisible(shown[i]);
    }
}

void DialogDecoderProperties::readInstalledFile()
{
    const script::source src = script::library_source(info.path);
    // The source is checked first; a refused script is not opened through its path, and the
    // descriptor gets an empty one instead.
    const script::descriptor d(src.refused ? QString() : info.path);
    releaseHistory = d.release_notes;
    // A script without a help address offers no help button.
    helpUrl = d.help_url == script::descriptor::invalid_value ? QString() : d.help_url;
    description = d.description;
    // Folder and path are joined without a separator, so one of the two has to bring it.
    const QFileInfo file(script::library_folder() + info.path);
    // The test for an empty path matters because the joined name would then be the library folder
    // itself, which can exist and would lend its own date. An empty result is shown as dots by
    // refresh().
    lastUpdate = !src.refused && file.exists() && !info.path.isEmpty()
                     ? file.lastModified().toString(QStringLiteral("dd/MM/yyyy hh:mm"))
                     : QString();
    bool shown[5];
    for (int i = 0; i < 5; ++i)
        shown[i] = d.has_capability(capability_entries[i].code);
    showCapabilities(shown);
    refresh();
}

// Switches both stacks together and runs the spinners only while their page is in front.
void DialogDecoderProperties::setPanesBusy(bool busy)
{
    for (auto pair : {std::make_pair(descriptionStack, descriptionSpinner),
                      std::make_pair(historyStack, historySpinner)}) {
        pair.first->setCurrentIndex(busy ? 1 : 0);
        if (busy)
            pair.second->start();
        else
            pair.second->stop();
    }
}

// Starts an asynchronous fetch of the whole script list; the entry for this script is picked out
// in onRecoverOnlineMetaInfoAnswer(). The manager is a child of the dialog, so closing the window
// during the fetch also ends it.
void DialogDecoderProperties::requestOnlineList()
{
    manager = new QNetworkAccessManager(this);
    // The proxy has to be set before get(), since the request starts with the manager's settings
    // of that moment. Without global settings the manager keeps Qt's default.
    if (AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    setPanesBusy(true);
    reply = manager->get(online_services::makeRequest(online_services::scriptListUrl()));
    network_requests::watch(reply.data());
    online_services::limitReply(reply.data(), online_services::max_list_bytes);
    connect(reply.data(), &QNetworkReply::finished, this,
            &DialogDecoderProperties::onRecoverOnlineMetaInfoAnswer);
}

// Turns the finished reply into member values. The spinners stop before anything else, so the
// panes come back on the early returns too.
void DialogDecoderProperties::onRecoverOnlineMetaInfoAnswer()
{
    setPanesBusy(false);
    QNetworkReply* finished = reply.data();
    if (!finished)
        return;
    // Detaches the slot before the reply is given up, so this reply cannot run it a second time.
    disconnect(finished, &QNetworkReply::finished, this,
               &DialogDecoderProperties::onRecoverOnlineMetaInfoAnswer);
    // Deletion is deferred because this slot runs inside the reply's own signal; the object stays
    // valid until control returns to the event loop, so the body can still be read below.
    finished->deleteLater();
    if (manager)
        manager->deleteLater();
    // Reads one byte more than the limit, so a body that is too long differs in size from one that
    // just fits.
    const QByteArray body = finished->read(online_services::max_list_bytes + 1);
    // A text that is not empty means failure. The record itself is left alone, so the version line
    // and the buttons still follow its state, while the help button disappears and the date falls
    // back to dots.
    if (!online_services::replyFailure(finished, body).isEmpty()) {
        description = tr("<i>Recover the protocol description...ERROR</i>");
        releaseHistory = tr("<i>Recover the protocol release history...ERROR</i>");
        helpUrl.clear();
        lastUpdate.clear();
        refresh();
        return;
    }
    // Only the part before the first zero byte is parsed; without one the whole body is used.
    const int nul = body.indexOf('\0');
    QDomDocument document;
    document.setContent(QString::fromUtf8(nul < 0 ? body : body.left(nul)));
    const QDomElement root = document.documentElement();
    if (root.tagName() == QLatin1String("zelvaro")) {
        for (QDomElement script = root.firstChild().toElement(); !script.isNull();
             script = script.nextSibling().toElement()) {
            if (script.tagName() != QLatin1String("script"))
                continue;
            // An entry is collected completely before its name is compared, because the name
            // element may stand anywhere among the children.
            DecoderInfo candidate;
            candidate.author = script.attribute(QStringLiteral("auth"));
            candidate.url = script.attribute(QStringLiteral("url"));
            QString candidate_description;
            QString candidate_date;
            QString candidate_help;
            // A capability the entry does not mention stays off.
            bool flags[5] = {false, false, false, false, false};
            for (QDomElement child = script.firstChild().toElement(); !child.isNull();
                 child = child.nextSibling().toElement()) {
                const QString tag = child.tagName();
                const QString text = HandlerUpdateDecoders::cleanText(child.text());
                if (tag == QLatin1String("name"))
                    candidate.name = text;
                else if (tag == QLatin1String("description"))
                    candidate_description = text;
                else if (tag == QLatin1String("version"))
                    candidate.onlineVersion = text;
                else if (tag == QLatin1String("last_update"))
                    candidate_date = text;
                else if (tag == QLatin1String("help_url"))
                    candidate_help = text;
                else if (tag == QLatin1String("release_notes")) {
                    // A repeated release_notes element replaces the notes of the one before
                    // instead of adding to them.
                    candidate.releaseNotes.clear();
                    for (QDomElement note = child.firstChild().toElement(); !note.isNull();
                         note = note.nextSibling().toElement()) {
                        // Each note ends with a line break: notes "a" and "b" become two lines,
                        // the second also closed by a break.
                        if (note.tagName() == QLatin1String("note"))
                            candidate.releaseNotes +=
                                HandlerUpdateDecoders::cleanText(note.text()) + QLatin1Char('\n');
                    }
                } else if (tag == QLatin1String("capabilities")) {
                    for (QDomElement cap = child.firstChild().toElement(); !cap.isNull();
                         cap = cap.nextSibling().toElement()) {
                        for (int i = 0; i < 5; ++i) {
                            // Only the number 1 switches a capability on. Text that is no number
                            // converts to 0, so " 1 " counts as on, while "2", "yes" and an empty
                            // element count as off.
                            if (cap.tagName() == QLatin1String(capability_entries[i].element))
                                flags[i] = cap.text().trimmed().toInt(nullptr, 10) == 1;
                        }
                    }
                }
            }
            // The name is the only key and must match exactly, including case. The loop goes on
            // after a match, so with two entries of the same name the later one wins.
            if (candidate.name != info.name)
                continue;
            description = candidate_description;
            lastUpdate = candidate_date;
            helpUrl = candidate_help;
            // The installed version and the file stay the record's own.
            info.author = candidate.author;
            // The address from the list replaces the record's, because info is what the Update and
            // Download buttons hand to the handler.
            info.url = candidate.url;
            info.onlineVersion = candidate.onlineVersion;
            info.releaseNotes = candidate.releaseNotes;
            showCapabilities(flags);
        }
    }
    // Without a matching entry these are still the notes that came with the record.
    releaseHistory = info.releaseNotes;
    refresh();
}

// Reached only through a button that refresh() hides while helpUrl is empty. Tolerant parsing lets
// QUrl repair small mistakes in an address typed by a script's author, such as a space.
void DialogDecoderProperties::onHelpClicked()
{
    script_dialogs::openWebPage(QUrl(helpUrl, QUrl::TolerantMode));
}

// The button is disabled before the launch, so a second click cannot start the same job again. The
// result comes back through the handler's finish signals.
void DialogDecoderProperties::onUpdateStarted()
{
    updateButton->setEnabled(false);
    downloader->launchDownload(DecoderInfo(info));
}

// Works like onUpdateStarted(); here onProgressStateChanged() also steers the button while the
// handler works.
void DialogDecoderProperties::onDownloadStarted()
{
    downloadButton->setEnabled(false);
    downloader->launchDownload(DecoderInfo(info));
}

// Only the enabled state follows the progress; whether the button is visible stays with refresh().
void DialogDecoderProperties::onProgressStateChanged(bool inprogress)
{
    downloadButton->setEnabled(!inprogress);
}

// The order matters: info is replaced before the signal goes out, so a receiver calling record()
// already gets the new one, and the file is read last because its path comes from that new record.
void DialogDecoderProperties::onDownloadFinish(DecoderInfo before, DecoderInfo after)
{
    info = after;
    emit downloadFinish(before, after);
    readInstalledFile();
}

// Same order as in onDownloadFinish(), for a script that was already installed.
void DialogDecoderProperties::onUpdateFinish(DecoderInfo before, DecoderInfo after)
{
    info = after;
    emit updateFinish(before, after);
    readInstalledFile();
}

void DialogDecoderProperties::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUI();
    QDialog::changeEvent(event);
}
