/*
 * Shows one row per keyboard action and keeps a key sequence on at most one of them. The page_rows
 * table ties a row's position to its description and its ShortcutSet field, so loading, reading
 * back and translating are loops over the same index. A change to a row's text comes back through
 * isModified to verifyShortcut, which empties other rows with the same keys. Loading a set and
 * restoring the defaults take this path too, and the texts in the rows are the only copy of the
 * shortcuts kept here.
 */
#include "highlevel/mainwindow/settings/settings_page_shortcuts.h"

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_scrollbar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QVBoxLayout>

namespace {

struct page_row
{
    // Only marked for translation here, under the context that tr() uses in this class. The lookup
    // itself happens in retranslateUi, so the table can stay constant when the language changes.
    const char* description;
    QString ShortcutSet::*field;
};

// Page order: the record's order except "Stop acquisition", the record's
// last field, shown right after "Start acquisition".
const std::array<page_row, ShortcutSet::count> page_rows{{
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "New workspace"), &ShortcutSet::new_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Close workspace"), &ShortcutSet::close_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Next workspace"), &ShortcutSet::next_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Open workspace"), &ShortcutSet::open_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Save workspace"), &ShortcutSet::save_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Save workspace as..."), &ShortcutSet::save_as_ws},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Start acquisition"), &ShortcutSet::start},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Stop acquisition"), &ShortcutSet::stop},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Open protocol window"), &ShortcutSet::protocol},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Add a marker"), &ShortcutSet::add_marker},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Add a measure"), &ShortcutSet::add_measure},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Zoom in"), &ShortcutSet::zoom_in},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Zoom out"), &ShortcutSet::zoom_out},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on Trigger"),
     &ShortcutSet::move_to_trigger_marker},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 0"), &ShortcutSet::move_to_marker_0},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 1"), &ShortcutSet::move_to_marker_1},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 2"), &ShortcutSet::move_to_marker_2},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 3"), &ShortcutSet::move_to_marker_3},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 4"), &ShortcutSet::move_to_marker_4},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 5"), &ShortcutSet::move_to_marker_5},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 6"), &ShortcutSet::move_to_marker_6},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 7"), &ShortcutSet::move_to_marker_7},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 8"), &ShortcutSet::move_to_marker_8},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Center screen on marker 9"), &ShortcutSet::move_to_marker_9},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Move screen to the beginning"),
     &ShortcutSet::move_to_beginning},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Move screen to the end"), &ShortcutSet::move_to_end},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Undo in overlay editor"), &ShortcutSet::undo_editor},
    {QT_TRANSLATE_NOOP("SettingsPageShortcuts", "Redo in overlay editor"), &ShortcutSet::redo_editor},
}};

// The keys of a text in the settings' notation; empty when it names no key.
QKeySequence parseKeys(const QString& text)
{
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    for (int i = 0; i < keys.count(); ++i) {
        // The modifier bits are masked off first, so an unknown key is also found when combined
        // with Ctrl or Shift. One unknown key rejects the whole sequence.
        if ((keys[static_cast<uint>(i)] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
            return QKeySequence();
    }
    return keys;
}

} // namespace

SettingsPageShortcuts::SettingsPageShortcuts(QWidget* parent)
    : QWidget(parent), title(this), area(this), content(new QWidget),
      restore(nullptr, Vel_widgets::Vel_icon_id::refresh, QString())
{
    setStyleSheet(SettingsPage::themeStyleSheet());
    title.setFont(SettingsPage::pageFont(SettingsPage::heading_pixels));

    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(10, 0, 0, 0);
    contentLayout->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows are children of content, which deletes them; the array only points at them.
        rows[i] = new SettingsPageShortcuts_line(content);
        connect(rows[i], &SettingsPageShortcuts_line::isModified, this,
                &SettingsPageShortcuts::verifyShortcut);
        contentLayout->addWidget(rows[i]);
    }
    // The layout makes this button a child of content although it is a member of the page. It is
    // declared after area and so destroyed before it, which takes it out of content before the
    // area deletes content with its children.
    contentLayout->addWidget(&restore, 0, Qt::AlignLeft);
    contentLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addWidget(&title);
    layout->addSpacing(10);
    layout->addWidget(&area);
    layout->addStretch();

    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area owns the bar and the content from here on.
    area.setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(nullptr));
    area.setWidgetResizable(true);
    area.setWidget(content);

    connect(&restore, &QPushButton::pressed, this, &SettingsPageShortcuts::onRestore);
    // Comes after the loop above because it writes to each entry of rows, and these are null until
    // then.
    retranslateUi();
}

bool SettingsPageShortcuts::sameKeys(const QString& a, const QString& b)
{
    const QKeySequence keys_a = parseKeys(a);
    const QKeySequence keys_b = parseKeys(b);
    // Texts that name no key all parse to an empty sequence, so without this test two different
    // unreadable texts would count as equal.
    if (keys_a.isEmpty() || keys_b.isEmpty())
        return a == b;
    return keys_a == keys_b;
}

void SettingsPageShortcuts::setShortcut(const ShortcutSet& set)
{
    // Each setText runs verifyShortcut before the next row is filled. Swapped keys still load
    // correctly: if two rows hold F1 and F2 and the set asks for F2 and F1, the first takes F2 and
    // empties the second, which then receives F1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]->setText(set.*page_rows[i].field);
}

ShortcutSet SettingsPageShortcuts::getShortcut() const
{
    ShortcutSet set;
    // The defaults are overwritten by the loop, so an emptied row reads back as an empty text and
    // not as its default key.
    set.setDefaults();
    for (std::size_t i = 0; i < rows.size(); ++i)
        set.*page_rows[i].field = rows[i]->text();
    return set;
}

void SettingsPageShortcuts::verifyShortcut(SettingsPageShortcuts_line* line)
{
    const QString keys = line->text();
    // Several rows may have no shortcut, so an empty text takes nothing from the others. This
    // return also ends the recursion: emptying a row below emits isModified for it, which calls
    // this method again with an empty text.
    if (keys.isEmpty())
        return;
    for (SettingsPageShortcuts_line* other : rows) {
        // The row itself is skipped, as it would match its own keys and be emptied at once.
        if (other != line && sameKeys(other->text(), keys))
            other->setText(QString());
    }
}

void SettingsPageShortcuts::onRestore()
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question,
                                    QCoreApplication::applicationName(), tr("Restore default shortcuts"));
    box.setInformativeText(tr("Are you sure you want to restore default shortcuts ?"));
    auto* yes = new Vel_button(nullptr, Vel_icon_id::check, tr("Yes"));
    // The box takes ownership of the buttons and lives until the method returns, so yes can still
    // be compared after exec.
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::close, tr("No")), QMessageBox::NoRole);
    box.exec();
    // Closing the box without an answer counts as No.
    if (box.clickedButton() != yes)
        return;
    ShortcutSet defaults;
    defaults.setDefaults();
    setShortcut(defaults);
}

void SettingsPageShortcuts::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void SettingsPageShortcuts::retranslateUi()
{
    title.setText(tr("Shortcuts manager"));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]->setDescription(tr(page_rows[i].description));
    restore.setText(tr("Restore default"));
    restore.setLogName(QStringLiteral("SettingWindow/Shorcuts/Restore"));
}
