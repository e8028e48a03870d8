/*
 * Builds the preferences dialog, copies the stored settings into its pages once at construction
 * and writes them back on Apply. The constructor runs buildUi() first because it creates the list
 * items that retranslateUi() later dereferences. The table below, the list rows and the page stack
 * share one numbering, so the number of a selected row is used directly as the stack index.
 * Between load() and onApply() the edits live only in the pages' controls, which is why onCancel()
 * has nothing to undo.
 */
#include "highlevel/mainwindow/settings/settings_dialog.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Both strings are static literals: text is the untranslated key that retranslateUi() hands to
// tr(), log_name stays the same in every language.
struct list_entry
{
    const char* text;
    const char* log_name;
};

// Row order must match the order in which buildUi() stacks the pages. Row 4 is the one
// hidden_entry hides, so inserting a row above it means moving hidden_entry too. QT_TRANSLATE_NOOP
// only marks a text for extraction; its context must equal the class name under which tr() looks
// it up.
const std::array<list_entry, SettingsDialog::list_entries> list_entries_table{{
    {QT_TRANSLATE_NOOP("SettingsDialog", "Updates"), "SettingWindow/Updates"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Network"), "SettingWindow/Network"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Navigation"), "SettingWindow/Navigation"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Shorcuts"), "SettingWindow/Shorcuts"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "SmartFilter"), "SettingWindow/SmartFilter"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Display"), "SettingWindow/Display"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Script Editor"), "SettingWindow/ScriptEditor"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Report settings"), "SettingWindow/Report"},
}};

} // namespace

// The pages start without a parent and get one when buildUi() adds them to the stack. They are
// members declared after the stack, so they are destroyed before it and detach themselves; the
// stack never deletes them.
SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), heading(this), list(this), stack(this), updates(nullptr), connection(nullptr),
      navigation(nullptr), shortcuts(nullptr), filter(nullptr), theme(nullptr), scriptEditor(nullptr),
      report(nullptr), server(nullptr), apply(this, Vel_widgets::Vel_icon_id::check, QString()),
      closeBtn(this, Vel_widgets::Vel_icon_id::close, QString())
{
    setAccessibleName(QStringLiteral("SettingsDialog"));
    // Drops the "?" button that Qt can put in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(700, 350);
    buildUi();
    load();
    retranslateUi();
}

void SettingsDialog::buildUi()
{
    setStyleSheet(SettingsPage::themeStyleSheet());
    heading.setFont(SettingsPage::pageFont(SettingsPage::heading_pixels));

    auto* mainLayout = new QVBoxLayout(this);
    auto* pagesLayout = new QHBoxLayout;
    auto* buttonLayout = new QHBoxLayout;
    mainLayout->addWidget(&heading);
    mainLayout->addLayout(pagesLayout, 1);
    mainLayout->addLayout(buttonLayout);
    pagesLayout->addWidget(&list);
    pagesLayout->addWidget(&stack, 1);
    buttonLayout->addStretch();
    buttonLayout->addWidget(&apply);
    buttonLayout->addWidget(&closeBtn);
    // As the default button, Close is what Enter triggers, so a stray Enter discards edits instead
    // of storing them.
    closeBtn.setDefault(true);

    // The array keeps a handle on each row, so retranslateUi() can rename and hide rows later.
    for (int i = 0; i < list_entries; ++i) {
        items[static_cast<std::size_t>(i)] =
            std::make_shared<Vel_widgets::Vel_tab_item_textonly>(nullptr, i, QString());
        list.addItem(items[static_cast<std::size_t>(i)]);
    }
    // The position here is the stack index: selecting row 5, "Display", shows index 5, the theme
    // page. The server page comes last, at index 8, beyond the eight list rows, so no row selects
    // it.
    for (QWidget* page : std::initializer_list<QWidget*>{&updates, &connection, &navigation, &shortcuts,
                                                         &filter, &theme, &scriptEditor, &report, &server})
        stack.addWidget(page);
    server.setVisible(false);

    connect(&list, &Vel_widgets::Vel_tab::itemSelected, &stack, &QStackedWidget::setCurrentIndex);
    connect(&apply, &QPushButton::clicked, this, &SettingsDialog::onApply);
    connect(&closeBtn, &QPushButton::clicked, this, &SettingsDialog::onCancel);
    // List and stack are both set to 0 so that they agree from the start.
    list.setCurrentItem(0);
    stack.setCurrentIndex(0);
}

// Without a settings store the pages keep the values their own constructors gave them.
void SettingsDialog::load()
{
    AppSettings* store = AppSettings::global();
    if (store == nullptr)
        return;
    const ZelvaroSet general = store->getZelvaroSet();
    updates.setCheckForSoftwareUpdates(general.enable_update_app);
    updates.setCheckForDecodersUpdates(general.enable_update_dec);
    navigation.setCheckForAdaptZoom(general.enable_adapt_zoom);
    navigation.setCheckForWheelZoom(general.enable_wheel_zoom);
    navigation.setCheckForMiniMap(general.enable_minimap);
    connection.setProxySettings(general.proxy);

    shortcuts.setShortcut(store->getShortcutSet());
    filter.setSmartFilter(store->getSmartFilter());
    theme.setTheme(general.light_theme != 0);
    theme.setHDPI(store->getHdpiDisplay());

    // The record's two "atom" fields carry the page's VSCode choices; onApply() uses the same
    // pairing.
    const ScriptEditorSet editor = store->getScriptEditorSet();
    scriptEditor.setAskVSCodeAtLaunch(editor.ask_atom_at_launch);
    scriptEditor.setUseVSCodeAsEditor(editor.use_atom_as_editor);
    scriptEditor.setEditorPath(editor.editor_path);

    report.setReportEnabled(store->getReportsSet().alwaysask);
}

// Each record is read, changed in the fields the pages show and written back whole. Without a
// store nothing is saved, but the dialog still closes and connectShortcut is still sent.
void SettingsDialog::onApply()
{
    AppSettings* store = AppSettings::global();
    bool scalingChanged = false;
    if (store != nullptr) {
        // Fresh copies: what no page shows keeps its stored value.
        ZelvaroSet general = store->getZelvaroSet();
        general.enable_update_app = updates.getCheckForSoftwareUpdates();
        general.enable_update_dec = updates.getCheckForDecodersUpdates();
        general.enable_adapt_zoom = navigation.getCheckForAdaptZoom();
        general.enable_wheel_zoom = navigation.getCheckForWheelZoom();
        general.enable_minimap = navigation.getCheckForMiniMap();
        general.proxy = connection.getProxySettings();
        general.light_theme = theme.getTheme();
        // Compared while the store still holds the old choice; the new one is written only after
        // the restart signal below.
        scalingChanged = store->getHdpiDisplay() != theme.getHDPI();

        store->setZelvaroSet(general);
        store->setShortcutSet(shortcuts.getShortcut());
        // The list entry of this page is hidden, so this normally writes back the value load() put
        // there.
        store->setSmartFilter(filter.getSmartFilter());
        Vel_widgets::Vel_color::instance()->setTheme(general.light_theme);

        ScriptEditorSet editor = store->getScriptEditorSet();
        editor.ask_atom_at_launch = scriptEditor.getAskVSCodeAtLaunch();
        editor.use_atom_as_editor = scriptEditor.getUseVSCodeAsEditor();
        editor.editor_path = scriptEditor.getEditorPath();
        store->setScriptEditorSet(editor);

        ReportsSet reports = store->getReportsSet();
        reports.alwaysask = report.getReportEnabled();
        store->setReportsSet(reports);
    }
    close();
    // Asked once the choices are applied and the dialog has gone: the
    // restart question, and the questions of the close it may start, come
    // in the theme just chosen, over the window alone. The old scaling
    // choice is still stored meanwhile. (A dialog closed here is deleted
    // only back in the event loop that runs this slot.)
    if (scalingChanged) {
        emit needRebootForScaling();
        // scalingChanged can become true only inside the null check above, so store is not null
        // here.
        store->setHdpiDisplay(theme.getHDPI());
    }
    emit connectShortcut(true);
}

// Nothing was stored, yet the signal is sent as after Apply, so the window rebinds its shortcuts
// to the unchanged keys.
void SettingsDialog::onCancel()
{
    close();
    emit connectShortcut(true);
}

void SettingsDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape discards the edits and says nothing: the window's shortcuts
    // were never taken away.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys keep QDialog's handling, including Enter for the default button.
    QDialog::keyPressEvent(event);
}

void SettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void SettingsDialog::retranslateUi()
{
    // Gives the application name, a colon and the translated word, as in "Name: Settings". Both
    // arguments are filled in one pass, so a percent sign in the name is not taken for a
    // placeholder.
    setWindowTitle(QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                              tr("Settings")));
    heading.setText(tr("Settings"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->setText(tr(list_entries_table[i].text));
        if (i == hidden_entry)
            items[i]->setVisible(false);
    }
    // Called again after each change of language, since the new texts can have other widths.
    list.optimizeSize();
    apply.setText(tr("Apply"));
    apply.setLogName(QStringLiteral("SettingWindow/Apply"));
    closeBtn.setText(tr("Close"));
    closeBtn.setLogName(QStringLiteral("SettingWindow/Close"));
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->setLogName(QString::fromLatin1(list_entries_table[i].log_name));
}
