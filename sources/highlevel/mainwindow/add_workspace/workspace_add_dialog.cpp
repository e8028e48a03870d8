/*
 * Lets the user pick a connected or a demo device and makes a Workspace for it. The constructor
 * builds the demo buttons from a fixed table; onDeviceListUpdate() rebuilds the online buttons
 * when the monitor reports a change. A click runs onToolButtonChecked(), which fills record
 * through onItemSelected() or setDeviceInfoAccordingToSN(). onCreateWS() passes that record to
 * onApply(), which emits the new workspace and closes the dialog. These steps share selected,
 * record and the enabled state of the two action buttons, and a list update resets them.
 */
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"

#include "highlevel/workspace/workspace.h"
#include "hw/device_identification.h"
#include "hw/exception.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One button of the demo section. The texts are stored untranslated and go through tr() in
// setTexts(), so they can follow a language change. The first row must have a family, because the
// grouping loop in the constructor uses the label of each group's first entry without a null
// check.
struct demo_row
{
    const char* family; // null: same group as the row before
    const char* text;
    std::string_view part;
    // A row with false still gets a button and an entry, but the button is hidden. This keeps the
    // table and demoEntries at the same indexes.
    bool shown;
};

namespace pn = hw::part_number;

// The demo devices in the order of the "Demo mode" section.
const demo_row add_dialog_demo_rows[] = {
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "KT series"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "KT1"), pn::kt1, false},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "KT2"), pn::kt2, false},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "KT3"), pn::kt3, false},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "KT4"), pn::kt4, true},
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM3 series"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM3"), pn::rm3, true},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM3i"), pn::rm3i, true},
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "VT7G series"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "VT7L"), pn::vt7l, true},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "VT7M"), pn::vt7m, false},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "VT7H"), pn::vt7h, true},
    {"PA series", QT_TRANSLATE_NOOP("WorkspaceAddDialog", "PA2"), pn::pa2, false},
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM5 series"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM5"), pn::rm5, true},
    {nullptr, QT_TRANSLATE_NOOP("WorkspaceAddDialog", "RM5i"), pn::rm5i, true},
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "PE series"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "PE6"), pn::pe6, true},
    {QT_TRANSLATE_NOOP("WorkspaceAddDialog", "Other"), QT_TRANSLATE_NOOP("WorkspaceAddDialog", "Mirrow"), pn::mirrow_family, false},
};

QString add_dialog_text(const std::string& value)
{
    return QString::fromStdString(value);
}

QFont add_dialog_font(int pixels)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

WorkspaceAddDialog::WorkspaceAddDialog(QWidget* parent) : QDialog(parent), monitor(devices_monitor::instance())
{
    using namespace Vel_widgets;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Closing deletes the dialog, so it has to be created with new, and no pointer to it may be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(700, 400);

    title = new QLabel(this);
    scroll = new QScrollArea(this);
    scrollContent = new QWidget(scroll);
    online = new Vel_toolbox(scrollContent, QString());
    demo = new Vel_toolbox(scrollContent, QString());
    noDevice = new QLabel(online);
    picture = new QLabel(this);
    name = new QLabel(this);
    info = new QLabel(this);
    // The device's own description and serial number, as it gives them.
    name->setTextFormat(Qt::PlainText);
    info->setTextFormat(Qt::PlainText);
    webPage = new Vel_button(this, Vel_icon_id::chain, QString());
    create = new Vel_button(this, Vel_icon_id::check, QString());

    // Demo entries, grouped under their family labels.
    auto* demoLayout = new QVBoxLayout;
    demoLayout->setContentsMargins(0, 0, 0, 0);
    demoLayout->setSpacing(0);
    for (const demo_row& row : add_dialog_demo_rows) {
        demo_entry entry;
        if (row.family != nullptr) {
            // The first group has nothing above it and gets no separator; its entry keeps a null
            // pointer there, which the loop below checks.
            if (!demoEntries.empty()) {
                entry.separator = new Vel_separator(Vel_separator::horizontal, scrollContent);
                demoLayout->addWidget(entry.separator);
            }
            entry.family = new QLabel(scrollContent);
            entry.family->setFont(add_dialog_font(18));
            demoLayout->addWidget(entry.family);
            entry.familyText = row.family;
        }
        entry.text = row.text;
        // The length is passed along because a string_view need not end in a null character. The
        // "-DEMO" serial is what setDeviceInfoAccordingToSN() later compares with the monitor's
        // demo devices.
        entry.serial = QString::fromLatin1(row.part.data(), static_cast<int>(row.part.size())) + QStringLiteral("-DEMO");
        entry.button = new Vel_toolbutton_editor(scrollContent, QString());
        demoLayout->addWidget(entry.button);
        entry.button->setVisible(row.shown);
        demoEntries.push_back(entry);
        connectButton(entry.button);
    }
    // A group without a shown entry hides its label and the separator before it.
    for (std::size_t first = 0; first < demoEntries.size();) {
        // next runs to the entry that starts the following group. The KT group has first = 0 and
        // stops at next = 4; its flags are false, false, false, true, so its label shows. The PA
        // group is entry 9 alone with false, so its label and separator are hidden.
        std::size_t next = first + 1;
        bool shown = add_dialog_demo_rows[first].shown;
        for (; next < demoEntries.size() && demoEntries[next].family == nullptr; ++next)
            shown = shown || add_dialog_demo_rows[next].shown;
        demoEntries[first].family->setVisible(shown);
        if (demoEntries[first].separator != nullptr)
            demoEntries[first].separator->setVisible(shown);
        first = next;
    }
    demoLayout->addStretch(1);

    // Nothing selected yet; the connected devices as the monitor sees them.
    selected = nullptr;
    records = monitor->get_devices();
    connect(monitor, &devices_monitor::list_changed, this, &WorkspaceAddDialog::onDeviceListUpdate);

    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    title->setFont(add_dialog_font(18));
    picture->setFont(add_dialog_font(18));
    name->setFont(add_dialog_font(18));
    info->setFont(add_dialog_font(14));
    noDevice->setFont(add_dialog_font(14));
    webPage->setEnabled(false);
    create->setEnabled(false);
    // Return creates the workspace wherever the focus is (the model buttons
    // leave it to the dialog), once a model is chosen.
    create->setDefault(true);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(title);
    auto* row = new QHBoxLayout;
    mainLayout->addLayout(row, 1);
    scroll->setFixedWidth(200);
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBar(new Vel_scrollbar(scroll));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollContent->setStyleSheet(
        QStringLiteral("background-color: %1; border: none;").arg(Vel_color::getColor(0).name()));
    auto* contentLayout = new QVBoxLayout(scrollContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->setSizeConstraint(QLayout::SetMaximumSize);
    contentLayout->addWidget(online);
    contentLayout->addWidget(demo);
    contentLayout->addStretch(1);
    scroll->setWidget(scrollContent);
    row->addWidget(scroll);
    row->addWidget(new Vel_separator(0, this));
    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);

    onlineLayout = new QVBoxLayout;
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    onlineLayout->setSpacing(0);
    // The label stays in the layout for good, hidden or not, since onDeviceListUpdate() uses its
    // position to insert the online buttons.
    onlineLayout->addWidget(noDevice);
    onlineLayout->addStretch(1);
    online->setContentLayout(onlineLayout);
    demo->setContentLayout(demoLayout);
    online->setChecked(true);
    // The demo section starts open when no device is connected.
    demo->setChecked(records.empty());

    // showRecord() scales pictures to this height, so it has to be fixed before the first record
    // is shown.
    picture->setFixedHeight(200);
    right->addWidget(picture, 0, Qt::AlignCenter);
    right->addWidget(name, 0, Qt::AlignCenter);
    right->addWidget(info, 0, Qt::AlignCenter);
    right->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(webPage);
    buttons->addStretch(1);
    buttons->addWidget(create);
    right->addLayout(buttons);

    connect(online, &Vel_toolbox::updateParent, this, &WorkspaceAddDialog::onToolboxResize);
    connect(demo, &Vel_toolbox::updateParent, this, &WorkspaceAddDialog::onToolboxResize);
    // The slot hangs on pressed, so it runs when the mouse button goes down. Return works too: the
    // dialog calls click() on the default button, which also emits pressed.
    connect(create, &QPushButton::pressed, this, &WorkspaceAddDialog::onCreateWS);
    connect(webPage, &QPushButton::pressed, this, &WorkspaceAddDialog::onWebPage);
    connect(&refresh, &QTimer::timeout, this, &WorkspaceAddDialog::refreshTimeout);
    refresh.setInterval(25);
    // The online buttons, as a list update makes them; the sections keep
    // the expansion set above.
    onDeviceListUpdate();
    // onDeviceListUpdate() has started the timer, and letting it fire would run refreshTimeout()
    // over the state set here.
    refresh.stop();
    setTexts();
}

WorkspaceAddDialog::~WorkspaceAddDialog() = default;

// Sets the fixed texts, at the end of the constructor and again on each language change. The
// online buttons are left out because their text comes from the device and not from a translation.
void WorkspaceAddDialog::setTexts()
{
    setWindowTitle(QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                              tr("New workspace")));
    title->setText(tr("Select device to continue"));
    webPage->setText(tr("Webpage"));
    webPage->setLogName(QStringLiteral("AddWorkspacewindow/Webpage"));
    create->setText(tr("Create workspace"));
    create->setLogName(QStringLiteral("AddWorkspacewindow/Create_New"));
    online->setTitle(tr("Online devices"));
    demo->setTitle(tr("Demo mode"));
    noDevice->setText(tr("No device connected"));
    for (const demo_entry& entry : demoEntries) {
        if (entry.family != nullptr) {
            // "PA series" stays as it is in every language.
            const bool translated = qstrcmp(entry.familyText, "PA series") != 0;
            entry.family->setText(translated ? tr(entry.familyText) : QString::fromLatin1(entry.familyText));
        }
        entry.button->setText(tr(entry.text));
    }
}

void WorkspaceAddDialog::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        setTexts();
    QDialog::changeEvent(e);
}

void WorkspaceAddDialog::connectButton(Vel_widgets::Vel_toolbutton_editor* button)
{
    using Vel_widgets::Vel_toolbutton_editor;
    connect(button, &Vel_toolbutton_editor::clicked, this, &WorkspaceAddDialog::onToolButtonChecked);
    connect(button, &Vel_toolbutton_editor::double_clicked, this, &WorkspaceAddDialog::onToolButtonDblClicked);
}

// Compares with the text on the button, so the caller has to pass it in the current language.
Vel_widgets::Vel_toolbutton_editor* WorkspaceAddDialog::demoButton(const QString& text) const
{
    for (const demo_entry& entry : demoEntries) {
        if (entry.button->text() == text)
            return entry.button;
    }
    return nullptr;
}

// An empty result also means "not a demo button": null and the online buttons both end up there.
// onToolButtonChecked() relies on this to tell the two kinds apart.
QString WorkspaceAddDialog::demoSerial(const Vel_widgets::Vel_toolbutton_editor* button) const
{
    for (const demo_entry& entry : demoEntries) {
        if (entry.button == button)
            return entry.serial;
    }
    return QString();
}

// The result is also valid as an index into records, because onDeviceListUpdate() fills both lists
// in the same order. Null and demo buttons give -1.
int WorkspaceAddDialog::onlineIndex(const Vel_widgets::Vel_toolbutton_editor* button) const
{
    for (std::size_t i = 0; i < onlineList.size(); ++i) {
        if (onlineList[i].get() == button)
            return static_cast<int>(i);
    }
    return -1;
}

void WorkspaceAddDialog::onDeviceListUpdate()
{
    // Has to come first: selected may point to one of the buttons deleted below. With null, either
    // branch of onToolButtonChecked() leaves selected null and the record cleared.
    onToolButtonChecked(nullptr);
    for (const auto& button : onlineList)
        onlineLayout->removeWidget(button.get());
    // The shared pointers own the buttons. Deleting a button also takes it out of its parent
    // widget, so the parent does not delete it a second time.
    onlineList.clear();
    records = monitor->get_devices();
    for (const devices_monitor::device_record& dev : records) {
        QString serial = add_dialog_text(dev.serial);
        serial.remove(QLatin1Char(' '));
        // The button shows the last six characters without spaces: "AB 12 345678" becomes
        // "AB12345678" and then "345678". A shorter serial number is shown whole.
        const QString text = add_dialog_text(dev.description) + QStringLiteral("\n(#") + serial.right(6) +
                             QStringLiteral(")");
        auto button = std::make_shared<Vel_widgets::Vel_toolbutton_editor>(online, text);
        // noDevice moves down by one with each insertion, so the buttons keep the order of records
        // and the label stays below them.
        onlineLayout->insertWidget(onlineLayout->indexOf(noDevice), button.get());
        connectButton(button.get());
        onlineList.push_back(button);
    }
    noDevice->setVisible(records.empty());
    // Starting a running timer begins its 25 ms again, so several updates in quick succession end
    // in one refreshTimeout().
    refresh.start();
}

// Opens the online section and sets the demo section by whether online buttons exist, overriding
// what the user had folded or opened. It stops the repeating timer itself, so it runs once per
// start.
void WorkspaceAddDialog::refreshTimeout()
{
    online->setChecked(true);
    online->adjustSize();
    demo->setChecked(onlineList.empty());
    refresh.stop();
}

void WorkspaceAddDialog::onToolboxResize()
{
    scrollContent->adjustSize();
}

void WorkspaceAddDialog::onAddWorkspace(Workspace* ws)
{
    emit addWorkspace(ws);
    close();
}

// Keeps at most one button checked across both sections. An online button gets its record in the
// first loop, a demo button further down through its serial number. A click on the button already
// selected undoes the choice.
void WorkspaceAddDialog::onToolButtonChecked(Vel_widgets::Vel_toolbutton_editor* button)
{
    for (std::size_t i = 0; i < onlineList.size(); ++i) {
        if (onlineList[i].get() != button)
            onlineList[i]->setChecked(false);
        else
            onItemSelected(static_cast<int>(i));
    }
    for (const demo_entry& entry : demoEntries) {
        if (entry.button != button)
            entry.button->setChecked(false);
    }
    if (button != selected) {
        selected = button;
        const QString serial = demoSerial(button);
        // An online button has no demo serial. Its record is already shown by the loop above, and
        // a call with the empty serial would clear it again.
        if (button == nullptr || !serial.isEmpty())
            setDeviceInfoAccordingToSN(serial);
    } else {
        // A second click on the selected button lets go of it.
        selected = nullptr;
        if (button != nullptr)
            button->setChecked(false);
        setDeviceInfoAccordingToSN();
    }
}

// The state without a choice. With create disabled, Return has no effect either, since the dialog
// does not click a disabled default button.
void WorkspaceAddDialog::clearRecord()
{
    record = devices_monitor::device_record();
    webAddress.clear();
    picture->clear();
    name->clear();
    info->clear();
    webPage->setEnabled(false);
    create->setEnabled(false);
}

// Leaves webPage and create as they are; the callers enable them, because they differ in whether
// the model still needs a check.
void WorkspaceAddDialog::showRecord(const devices_monitor::device_record& dev)
{
    record = dev;
    const QPixmap image(add_dialog_text(dev.picture));
    // A picture path that cannot be loaded gives a null pixmap, and the old picture is then
    // removed so it does not stand beside the new name.
    if (image.isNull())
        picture->clear();
    else
        picture->setPixmap(image.scaledToHeight(picture->height(), Qt::SmoothTransformation));
    name->setText(add_dialog_text(dev.description));
    info->setText(QStringLiteral("#") + add_dialog_text(dev.serial));
    webAddress = add_dialog_text(dev.product_link);
}

void WorkspaceAddDialog::onItemSelected(int i)
{
    if (i < 0 || i >= static_cast<int>(records.size())) {
        clearRecord();
        return;
    }
    showRecord(records[static_cast<std::size_t>(i)]);
    webPage->setEnabled(true);
    // A device whose serial number makes hw::get_model() throw is still shown with its web page,
    // but no workspace can be created for it.
    bool known = true;
    try {
        hw::get_model(record.serial);
    } catch (const hw::exception&) {
        known = false;
    }
    create->setEnabled(known);
}

// Looks for the demo device that fits sn and shows the first match. The first seven characters
// must agree, so "ABCDEFG-DEMO" finds a record starting with "ABCDEFG"; for the mirrow family the
// first four are enough. An empty sn or one without a match clears the display.
void WorkspaceAddDialog::setDeviceInfoAccordingToSN(const QString& sn)
{
    const QString mirrow = QString::fromLatin1(hw::part_number::mirrow_family.data(),
                                               static_cast<int>(hw::part_number::mirrow_family.size()));
    if (!sn.isEmpty()) {
        for (const devices_monitor::device_record& dev : monitor->get_demo_devices()) {
            const QString serial = add_dialog_text(dev.serial);
            const bool same = serial.left(7) == sn.left(7) ||
                              (serial.left(4) == sn.left(4) && sn.left(4) == mirrow);
            if (same) {
                showRecord(dev);
                webPage->setEnabled(true);
                create->setEnabled(true);
                return;
            }
        }
    }
    clearRecord();
}

void WorkspaceAddDialog::onCreateWS()
{
    // Without a selected button, record is the empty one from clearRecord() or a leftover of a
    // direct call, and nothing is created from it.
    if (selected != nullptr)
        onApply(record);
}

// Takes the record by value. box.exec() runs an event loop in which a device list update may clear
// the member record, and the copy is not affected by that.
void WorkspaceAddDialog::onApply(devices_monitor::device_record dev)
{
    try {
        if (hw::get_model(dev.serial) == hw::model_t::mirrow) {
            Vel_widgets::Vel_messagebox box(
                Vel_widgets::Vel_messagebox::Warning, QStringLiteral("Discontinued device"),
                QStringLiteral("This version of Zelvaro does not support this device.") +
                    QStringLiteral("\nPlease check the compatible version online on the product page or by "
                                   "clicking on the \"Webpage\" button."));
            box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                          QMessageBox::AcceptRole);
            box.exec();
            // The dialog stays open, so the user can still press the web page button the message
            // speaks of.
            return;
        }
        // The workspace has no parent and the dialog keeps no pointer to it, so the receiver of
        // addWorkspace() has to take it over. If hw::exception is thrown here, the signal and
        // close() are skipped and the dialog stays usable.
        auto* ws = new Workspace(add_dialog_text(dev.serial), nullptr);
        emit addWorkspace(ws);
        close();
    } catch (const hw::exception& e) {
        // Nothing made, nothing shown: the user may pick another device.
        qDebug() << "WorkspaceAddDialog: no workspace for" << add_dialog_text(dev.serial) << e.what();
    }
}

// Shows the device under the button and goes straight on to creating. selected is not set here, so
// onCreateWS() acts when a preceding click has left a button selected.
void WorkspaceAddDialog::onToolButtonDblClicked(Vel_widgets::Vel_toolbutton_editor* button)
{
    qDebug() << "onToolButtonDblClicked";
    const int index = onlineIndex(button);
    if (index >= 0) {
        try {
            hw::get_model(records[static_cast<std::size_t>(index)].serial);
        } catch (const hw::exception&) {
            // Leaves before onItemSelected(), so the device shown so far stays as it is.
            return;
        }
        onItemSelected(index);
    } else if (button != nullptr) {
        setDeviceInfoAccordingToSN(demoSerial(button));
    }
    onCreateWS();
}

void WorkspaceAddDialog::onWebPage()
{
    QDesktopServices::openUrl(QUrl(webAddress));
}
