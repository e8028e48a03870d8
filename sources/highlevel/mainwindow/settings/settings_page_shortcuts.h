#pragma once

#include "global/shortcut_set.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_line.h"
#include "vel_widgets/controls/vel_button.h"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <array>

// The "Shorcuts" page: one row per keyboard action with its key sequence,
// a key dialog per row and "Restore default". A key sequence belongs to at
// most one row: giving it to one row takes it from any other.
class SettingsPageShortcuts : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPageShortcuts(QWidget* parent);

    // Every field from its row.
    ShortcutSet getShortcut() const;

    static constexpr int row_count = static_cast<int>(ShortcutSet::count);
    // Rows in page order, 0 to row_count - 1.
    SettingsPageShortcuts_line& row(int index) { return *rows[static_cast<std::size_t>(index)]; }
    Vel_widgets::Vel_button& restoreButton() { return restore; }
    QScrollArea& scrollArea() { return area; }

    // Whether two key-sequence texts name the same keys ("CTRL+HOME" and
    // "Ctrl+Home" do); texts that are no key sequence compare as text.
    static bool sameKeys(const QString& a, const QString& b);

public slots:
    // Fills the rows in page order, each checked against the others as it is
    // set: of two fields with the same keys the later row keeps them.
    void setShortcut(const ShortcutSet& set);
    // Empties every other row that holds the keys of this one.
    void verifyShortcut(SettingsPageShortcuts_line* line);
    // Puts back the default keys after a question.
    void onRestore();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel title;
    QScrollArea area;
    QWidget* content;
    std::array<SettingsPageShortcuts_line*, ShortcutSet::count> rows{};
    Vel_widgets::Vel_button restore;
};
