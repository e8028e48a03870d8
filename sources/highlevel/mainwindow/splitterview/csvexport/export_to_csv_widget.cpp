/*
 * Builds the export popup once in the constructor, refills its lists from the workspace in
 * actualise(), and turns the user's choices into one launchExport() call in onExportClicked(). The
 * thread answers through signals, and the onExport... slots turn those into message boxes and into
 * lockWSPainter(), which tells the dock when to lock and unlock. Box lists and their number, title
 * or id lists are parallel: the same index means the same channel or decoder, so they must be
 * cleared and filled together. After workspaceChanged(), actualise() has to run before an export,
 * because the boxes still describe the previous workspace until then.
 */
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"

#include "features/annotations/manager.h"
#include "features/scripting/decoder/decoder.h"
#include "global/app_settings.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_file_dialog.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/custom/velcheckbox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

using Vel_widgets::Vel_button;
using Vel_widgets::Vel_checkbox;
using Vel_widgets::Vel_color;
using Vel_widgets::Vel_combobox;

namespace {

// A box sizes itself to its text; under a short text ("Export finished") the
// window system cuts its title. The box gets the width of its title beside
// a title bar's system menu and its minimize, maximize and close buttons, as
// the style lays them out, in the title bar's font.
void keepRoomForTitle(QMessageBox& box)
{
    QStyleOptionTitleBar bar;
    bar.initFrom(&box);
    bar.text = box.windowTitle();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    // The width is arbitrary: only the part the label doesn't get is used. If the style leaves the
    // label 900 of the 1000 pixels, the buttons take 100, and a title 150 pixels wide asks for 250
    // in all.
    const int reference_width = 1000;
    bar.rect = QRect(0, 0, reference_width, box.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &box));
    const QRect label =
        box.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box);
    const int buttons = reference_width - label.width();
    const QFontMetrics title_font(QApplication::font("QMdiSubWindowTitleBar"));
    const int wanted = title_font.horizontalAdvance(box.windowTitle()) + buttons;
    // The spacer goes into a new row below the existing ones and spans every column, so it sets a
    // minimum width for the grid without moving the icon, text or buttons. Its height is 0, and a
    // box whose layout is not a grid is left as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

// The sheet has no selector, so it applies to the widget it is set on and to that widget's
// descendants as well.
QString popupStyleSheet()
{
    return QStringLiteral("background-color: %1;border: none;color: %2;")
        .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
             Vel_color::getColor(Vel_color::Role::Text).name());
}

QFont popupFont(int pixels)
{
    QFont font = Vel_widgets::kitFont();
    font.setPixelSize(pixels);
    return font;
}

// Each value serves as the tab item's id, the page's index in pages_ and the index into areas_,
// inners_ and layouts_. onExportClicked() switches on them too, so renumbering one means changing
// the order in which pages and tabs are added.
constexpr int channels_page = 0;
constexpr int raw_page = 1;
constexpr int packet_page = 2;

// The settings key of the folder the save dialog opens in. askSaveFileName() reads it and
// onExportClicked() writes it, so both must use the same one.
const auto start_folder = AppSettings::file_type::generator_ssd;

} // namespace

ExportToCsvWidget::ExportToCsvWidget(QWidget* parent) : QWidget(parent), thread_(new ExportToCsvThread(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(popupFont(Vel_widgets::kit_font_pixel_size));
    auto* layout = new QVBoxLayout(this);

    title_ = new QLabel(this);
    title_->setFont(popupFont(18));
    layout->addWidget(title_);
    layout->addSpacing(10);

    auto* separatorRow = new QHBoxLayout;
    separatorLabel_ = new QLabel(this);
    separator_ = new Vel_combobox(this);
    // The entries are added empty to fix their number and order, and applyTexts() names them. They
    // must exist before the stored index is selected below.
    for (int i = 0; i < csv_cells::separatorSettings().size(); ++i)
        separator_->addItem(QString());
    separatorRow->addWidget(separatorLabel_);
    separatorRow->addWidget(separator_);
    layout->addLayout(separatorRow);

    auto* decimalRow = new QHBoxLayout;
    decimalLabel_ = new QLabel(this);
    decimal_ = new Vel_combobox(this);
    // The order carries meaning: index 0 is the decimal comma and index 1 the dot. The stored
    // setting is true for the dot, and onExportClicked() reads the choice back as index != 0.
    decimal_->addItem(QStringLiteral("12,3"));
    decimal_->addItem(QStringLiteral("12.3"));
    decimalRow->addWidget(decimalLabel_);
    decimalRow->addWidget(decimal_);
    layout->addLayout(decimalRow);

    // The stored choices; a stored separator that is none of the four
    // (or a translated name of an older version) falls back to ";".
    if (AppSettings* settings = AppSettings::global()) {
        separator_->setCurrentIndex(csv_cells::separatorIndex(settings->getCsvSeparator()));
        decimal_->setCurrentIndex(settings->getCsvDecimal() ? 1 : 0);
    } else {
        separator_->setCurrentIndex(0);
        decimal_->setCurrentIndex(1);
    }

    auto* rangeRow = new QHBoxLayout;
    fromLabel_ = new QLabel(this);
    fromLabel_->setAlignment(Qt::AlignCenter);
    from_ = new Vel_combobox(this);
    toLabel_ = new QLabel(this);
    toLabel_->setAlignment(Qt::AlignCenter);
    to_ = new Vel_combobox(this);
    // Entry 0 stands for the start or the end of the capture, not for a marker. It is there from
    // the beginning so that applyTexts() can name it before actualise() has run.
    from_->addItem(QString());
    to_->addItem(QString());
    rangeRow->addWidget(fromLabel_, 1);
    rangeRow->addWidget(from_, 2);
    rangeRow->addWidget(toLabel_, 1);
    rangeRow->addWidget(to_, 2);
    layout->addLayout(rangeRow);

    auto* selectionRow = new QHBoxLayout;
    tab_ = new Vel_widgets::Vel_tab(this);
    channelsItem_ = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(tab_, channels_page, QString());
    rawItem_ = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(tab_, raw_page, QString());
    packetItem_ = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(tab_, packet_page, QString());
    channelsItem_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Channels"));
    rawItem_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Raw_Data"));
    packetItem_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Packet_Data"));
    selectionRow->addWidget(tab_);

    auto* right = new QVBoxLayout;
    pages_ = new QStackedWidget(this);
    pages_->setMinimumHeight(200);
    for (int page = 0; page < 3; ++page) {
        areas_[page] = makePage(inners_[page], layouts_[page]);
        pages_->addWidget(areas_[page]);
    }
    allChannels_ = new Vel_checkbox(inners_[channels_page], QString());
    allChannels_->setChecked(true);
    allChannels_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Channels/All_Channels"));
    layouts_[channels_page]->addWidget(allChannels_);
    // The stretch stays the last item of each page and keeps the boxes packed at the top. The code
    // that adds boxes later counts on it: they are inserted before it, not appended.
    for (QVBoxLayout* page : layouts_)
        page->addStretch();
    right->addWidget(pages_, 1);
    // Connected before the items are added, so a selection made while they are being added reaches
    // the page stack too.
    connect(tab_, &Vel_widgets::Vel_tab::itemSelected, pages_, &QStackedWidget::setCurrentIndex);
    tab_->addItem(channelsItem_);
    tab_->addItem(rawItem_);
    tab_->addItem(packetItem_);

    auto* buttons = new QHBoxLayout;
    exportButton_ = new Vel_button(this, Vel_widgets::Vel_icon_id::table, QString());
    exportButton_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Export"));
    cancelButton_ = new Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    cancelButton_->setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Export_as_CSV/Cancel"));
    buttons->addWidget(exportButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    right->addLayout(buttons);
    selectionRow->addLayout(right, 1);
    layout->addLayout(selectionRow);
    layout->addStretch();

    connect(thread_, &ExportToCsvThread::exportStart, this, &ExportToCsvWidget::onExportStart);
    connect(thread_, &ExportToCsvThread::exportFinish, this, &ExportToCsvWidget::onExportFinish);
    connect(thread_, &ExportToCsvThread::exportAbort, this, &ExportToCsvWidget::onExportAbort);
    connect(thread_, &ExportToCsvThread::exportError, this, &ExportToCsvWidget::onExportError);
    connect(thread_, &ExportToCsvThread::progressChanged, this, &ExportToCsvWidget::onExportProgressChanged);
    connect(exportButton_, &QPushButton::pressed, this, &ExportToCsvWidget::onExportClicked);
    connect(cancelButton_, &QPushButton::pressed, this, &ExportToCsvWidget::onHideNeed);
    connect(allChannels_, &QCheckBox::clicked, this, &ExportToCsvWidget::onCheckboxAllChannelsCheckedChanged);

    // Both calls reach into nearly all the controls, so they have to stay at the end, after every
    // pointer they use has been set.
    applyStyle();
    applyTexts();
}

ExportToCsvWidget::~ExportToCsvWidget()
{
    // abort() comes first, since wait() would otherwise last until the export is done by itself.
    // The thread is deleted here and not left to the QObject parent, which would delete it only
    // after this class's members are gone.
    thread_->abort();
    thread_->wait();
    disconnect(thread_, nullptr, this, nullptr);
    delete thread_;
}

// Hands back the scroll area and, through the two reference parameters, the widget inside it and
// that widget's layout. Callers put their boxes into the inner widget and its layout, not into the
// area.
QScrollArea* ExportToCsvWidget::makePage(QWidget*& inner, QVBoxLayout*& layout)
{
    auto* area = new QScrollArea(this);
    // Lets the inner widget follow the area's size and grow with its layout, which is needed
    // because boxes are added and deleted long after the page is made.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBar(new Vel_widgets::Vel_scrollbar(area));
    area->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(area));
    inner = new QWidget(area);
    layout = new QVBoxLayout(inner);
    area->setWidget(inner);
    return area;
}

// Runs at the end of the constructor and again on each language change, so it may only set texts,
// not add entries. Marker entries, channel titles and decoder names are not translated and keep
// their text until the next actualise().
void ExportToCsvWidget::applyTexts()
{
    title_->setText(tr("Export to csv"));
    separatorLabel_->setText(tr("Separator"));
    // The list shows translated names; what is stored is the untranslated one.
    const QString names[] = {QStringLiteral(";"), QStringLiteral(","), tr("Tabulation"), tr("Space")};
    for (int i = 0; i < separator_->count() && i < 4; ++i)
        separator_->setItemText(i, names[i]);
    decimalLabel_->setText(tr("Decimal format"));
    fromLabel_->setText(tr("From"));
    toLabel_->setText(tr("to"));
    // Only entry 0 has a translated text; the entries after it are markers.
    if (from_->count() > 0)
        from_->setItemText(0, tr("Start"));
    if (to_->count() > 0)
        to_->setItemText(0, tr("End"));
    channelsItem_->setText(tr("Channels"));
    rawItem_->setText(tr("Raw data"));
    packetItem_->setText(tr("Packet data"));
    // The packet export exists, but the popup offers channels and raw data.
    packetItem_->setVisible(false);
    // The tab is measured once its item texts are set, and the popup's own size is taken last,
    // when all the texts that influence it are in place.
    tab_->optimizeSize();
    allChannels_->setText(tr("All channels"));
    exportButton_->setText(tr("Export to csv"));
    cancelButton_->setText(tr("Cancel"));
    areas_[channels_page]->adjustSize();
    areas_[raw_page]->adjustSize();
    resize(layout()->sizeHint());
}

void ExportToCsvWidget::applyStyle()
{
    const QString sheet = popupStyleSheet();
    setStyleSheet(sheet);
    for (int page = 0; page < 3; ++page) {
        areas_[page]->setStyleSheet(sheet);
        inners_[page]->setStyleSheet(sheet);
    }
}

// The style sheet covers the plain backgrounds and labels, while the kit's controls are told one
// by one to update their colors. A new kit control in this popup has to be added here, or it isn't
// told of a theme change.
void ExportToCsvWidget::themeChanged()
{
    applyStyle();
    for (Vel_combobox* box : {separator_, decimal_, from_, to_})
        box->updateColors();
    tab_->updateColors();
    allChannels_->updateColors();
    for (VelCheckBox* box : channelBoxes_)
        box->updateColors();
    for (Vel_checkbox* box : rawBoxes_)
        box->updateColors();
    for (Vel_checkbox* box : packetBoxes_)
        box->updateColors();
    exportButton_->updateColors();
    cancelButton_->updateColors();
}

void ExportToCsvWidget::workspaceClosing(Workspace* workspace)
{
    // The wait comes before the pointer is dropped and happens for whichever workspace is closing,
    // even if the popup has meanwhile moved on to another one.
    thread_->abortAndWaitFor(workspace);
    if (workspace_ == workspace)
        workspace_ = nullptr;
}

// Only swaps the pointer, and null is allowed: actualise() and onExportClicked() then return at
// once. A running export is not touched.
void ExportToCsvWidget::workspaceChanged(Workspace*, Workspace* to)
{
    workspace_ = to;
}

// Throws the old entries and boxes away and builds new ones, so range and channel choices are not
// kept: the range returns to the whole capture and each channel starts checked. Without a
// workspace the old lists stay.
void ExportToCsvWidget::actualise()
{
    if (workspace_.isNull())
        return;
    Workspace_device& device = *workspace_->get_device();

    from_->clear();
    to_->clear();
    from_->addItem(tr("Start"));
    to_->addItem(tr("End"));
    const double period = device.get_trs_manager().get_sampling_period();
    // One copy of the list: marker i is entry i + 1 of both boxes. Of each
    // name, which a file may make long, only what an entry shows is read.
    const annotations::markers& markers = device.get_annotations().get_markers();
    for (const annotations::marker& marker : markers.get_positions()) {
        // Stays empty if read_name() throws. The entry is still added, showing just the time in
        // brackets, because skipping it would shift each later marker by one against its index.
        QString name;
        try {
            name = markers.read_name(
                marker.id, [](const std::string& whole) { return Vel_widgets::isolatedName(whole); });
        } catch (const std::exception&) {
            // Removed meanwhile by the capture side: the entry keeps its place.
        }
        const QString text = QStringLiteral("%1 (%2)").arg(
            name, TextFormat::formatSamplesTime(marker.sample, period, 'f', -1));
        from_->addItem(text);
        to_->addItem(text);
    }
    from_->setCurrentIndex(0);
    to_->setCurrentIndex(0);

    // Deleting a widget also takes it out of its layout, so "All channels" and the stretch are
    // what remains on the page.
    for (VelCheckBox* box : channelBoxes_)
        delete box;
    channelBoxes_.clear();
    channelNumbers_.clear();
    channelTitles_.clear();
    Workspace_UI& ui = *workspace_->get_ui();
    QVBoxLayout* channels = layouts_[channels_page];
    for (const trs::ich channel : ui.get_channels(2)) {
        const QString title = ui.get_channel_title(channel);
        // The file gets the whole title; the box shows what it can.
        auto* box = new VelCheckBox(static_cast<qint8>(channel), inners_[channels_page],
                                    ui.get_channel_shown_title(channel));
        box->setChecked(true);
        box->updateColors();
        // Above "All channels".
        channels->insertWidget(channels->indexOf(allChannels_), box);
        // Connected after setChecked(true), so the initial check can't run the handler while the
        // list is still being filled.
        connect(box, &VelCheckBox::clickedChanged, this, &ExportToCsvWidget::onCheckBoxChannelCheckedChanged);
        channelBoxes_.push_back(box);
        channelNumbers_.push_back(channel);
        channelTitles_.push_back(title);
    }

    rebuildDecoderBoxes(rawBoxes_, rawIds_, inners_[raw_page], layouts_[raw_page]);
    rebuildDecoderBoxes(packetBoxes_, packetIds_, inners_[packet_page], layouts_[packet_page]);
}

// Serves both decoder pages: the two lists passed in are emptied and refilled together, one box
// and one id per decoder. Null entries in the decoder list are skipped, so a box's index can
// differ from the decoder's place there; the id is what identifies it.
void ExportToCsvWidget::rebuildDecoderBoxes(std::vector<Vel_checkbox*>& boxes, std::vector<quint64>& ids,
                                            QWidget* inner, QVBoxLayout* layout)
{
    for (Vel_checkbox* box : boxes)
        delete box;
    boxes.clear();
    ids.clear();
    const Script_manager& scripts = workspace_->get_device()->get_script_manager();
    const Workspace_UI& ui = *workspace_->get_ui();
    for (const std::shared_ptr<script::decoder>& decoder : scripts.get_decoders()) {
        if (!decoder)
            continue;
        const quint64 id = decoder->get_id();
        auto* box = new Vel_checkbox(inner, decoder->get_script_instance_name());
        // A decoder starts checked if the workspace currently shows it, unlike channels, which all
        // start checked.
        box->setChecked(ui.is_decoder_shown(static_cast<qint64>(id)));
        box->updateColors();
        // Before the page's closing stretch.
        layout->insertWidget(static_cast<int>(boxes.size()), box);
        boxes.push_back(box);
        ids.push_back(id);
    }
}

void ExportToCsvWidget::onHideNeed()
{
    emit onHide();
}

// Unchecking one channel is enough to clear "All channels"; checking one sets it only if all the
// others are checked too. Setting it from here doesn't start
// onCheckboxAllChannelsCheckedChanged(), since clicked is emitted for user clicks and not by
// setChecked().
void ExportToCsvWidget::onCheckBoxChannelCheckedChanged(bool checked)
{
    if (!checked) {
        allChannels_->setChecked(false);
        return;
    }
    bool all = true;
    for (const VelCheckBox* box : channelBoxes_)
        all = all && box->isChecked();
    allChannels_->setChecked(all);
}

void ExportToCsvWidget::onCheckboxAllChannelsCheckedChanged(bool checked)
{
    for (VelCheckBox* box : channelBoxes_)
        box->setChecked(checked);
}

// Relies on both lists having the same length and order, as rebuildDecoderBoxes() leaves them.
// With nothing checked the result is empty.
QList<quint64> ExportToCsvWidget::checkedIds(const std::vector<Vel_checkbox*>& boxes,
                                             const std::vector<quint64>& ids)
{
    QList<quint64> list;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->isChecked())
            list << ids[i];
    }
    return list;
}

QString ExportToCsvWidget::askSaveFileName()
{
    const QString folder =
        AppSettings::global() != nullptr ? AppSettings::global()->getInitialDir(start_folder) : QString();
    return Vel_widgets::file_dialog::getSaveFileName(this, tr("Export as CSV"), folder,
                                                     QStringLiteral("(*.csv)"));
}

void ExportToCsvWidget::onExportClicked()
{
    if (workspace_.isNull() || workspace_->get_device() == nullptr)
        return;
    // Cancelling the dialog ends here, before the dock is locked or a setting is stored.
    const QString path = askSaveFileName();
    if (path.isEmpty())
        return;
    // Sent here and again from onExportStart(), while the end of an export sends a single false.
    // Receivers must treat it as a state, not count the calls.
    emit lockWSPainter(true);

    const QString separatorSetting = csv_cells::separatorSetting(separator_->currentIndex());
    const bool decIsDot = decimal_->currentIndex() != 0;
    if (AppSettings* settings = AppSettings::global()) {
        settings->setInitialDir(start_folder, QFileInfo(path).absolutePath());
        settings->setCsvSeparator(separatorSetting);
        settings->setCsvDecimal(decIsDot);
    }
    // Turns a box index into a marker index: "Start" or "End" at 0 becomes -1, meaning no marker,
    // and entry 3 becomes marker 2.
    const ExportToCsvThread::imarker m1 = from_->currentIndex() - 1;
    const ExportToCsvThread::imarker m2 = to_->currentIndex() - 1;

    bool started = false;
    switch (tab_->getCurrentItem()) {
    case channels_page: {
        trs::manager& transitions = workspace_->get_device()->get_trs_manager();
        QList<CsvChannelsIterator*> list;
        for (std::size_t i = 0; i < channelBoxes_.size(); ++i) {
            if (!channelBoxes_[i]->isChecked())
                continue;
            const trs::ich channel = channelNumbers_[i];
            list << new CsvChannelsIterator(static_cast<quint8>(channel), channelTitles_[i],
                                            transitions.get_iterator(channel));
        }
        started = thread_->launchExport(workspace_, list, path, m1, m2, separatorSetting, decIsDot);
        break;
    }
    // The two decoder exports differ only in argument order: path before ids selects the raw data
    // overload, ids before path the packet one. Swapping them still compiles but starts the other
    // export.
    case raw_page:
        started = thread_->launchExport(workspace_, path, checkedIds(rawBoxes_, rawIds_), m1, m2,
                                        separatorSetting, decIsDot);
        break;
    case packet_page:
        started = thread_->launchExport(workspace_, checkedIds(packetBoxes_, packetIds_), path, m1, m2,
                                        separatorSetting, decIsDot);
        break;
    default:
        break;
    }
    // A running export unlocks the dock when it ends; nothing else will.
    if (!started && !thread_->isRunning())
        emit lockWSPainter(false);
}

// The button has the box as its parent and goes away with it. The title must be set before
// keepRoomForTitle() measures it, which the constructor call takes care of.
std::unique_ptr<Vel_widgets::Vel_messagebox> ExportToCsvWidget::makeMessage(int type, const QString& text)
{
    auto box = std::make_unique<Vel_widgets::Vel_messagebox>(type, tr("Export as csv"), text);
    box->addButton(new Vel_button(box.get(), Vel_widgets::Vel_icon_id::check, tr("Ok")),
                   QMessageBox::AcceptRole);
    keepRoomForTitle(*box);
    return box;
}

void ExportToCsvWidget::showMessage(int type, const QString& text)
{
    // exec() blocks until the user answers, and the temporary box lives until it returns.
    makeMessage(type, text)->exec();
}

void ExportToCsvWidget::onExportStart(MODE_EXPORT)
{
    emit lockWSPainter(true);
}

void ExportToCsvWidget::onExportFinish(MODE_EXPORT)
{
    // Unlocks before the message, so the dock is usable again while the modal box is open; after
    // an abort or an error the unlock follows once the box is closed.
    emit lockWSPainter(false);
    showMessage(Vel_widgets::Vel_messagebox::Information, tr("Export finished"));
}

void ExportToCsvWidget::onExportAbort(MODE_EXPORT)
{
    showMessage(Vel_widgets::Vel_messagebox::Warning, tr("The current export was abort"));
    emit lockWSPainter(false);
}

void ExportToCsvWidget::onExportError(MODE_EXPORT, QString error)
{
    showMessage(Vel_widgets::Vel_messagebox::Warning,
                tr("The current export returned an error:\n%1").arg(error));
    emit lockWSPainter(false);
}

void ExportToCsvWidget::onExportProgressChanged(qint8) {}

void ExportToCsvWidget::showEvent(QShowEvent* event)
{
    // actualise() may have changed the number and width of the boxes since the last showing, so
    // the size is fitted again each time.
    adjustSize();
    QWidget::showEvent(event);
}

void ExportToCsvWidget::hideEvent(QHideEvent*)
{
    // Also covers a popup hidden by something other than Cancel. After Cancel the signal can
    // therefore come twice, from onHideNeed() and from here, and receivers must accept that.
    emit onHide();
}

void ExportToCsvWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}
