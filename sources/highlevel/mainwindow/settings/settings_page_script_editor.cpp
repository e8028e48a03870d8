/*
 * Lets the user choose the script editor: a recommendation, two check boxes and a path that can be
 * typed or picked with a file dialog. The browse button only fills the path field; the settings
 * dialog stores the field's text when Apply is pressed. The texts are set through finishPage(),
 * once all rows are in place.
 */
#include "highlevel/mainwindow/settings/settings_page_script_editor.h"

#include "vel_widgets/controls/vel_file_dialog.h"

#include <QBoxLayout>

SettingsPageScriptEditor::SettingsPageScriptEditor(QWidget* parent)
    : SettingsPage(parent), recommendation(this), askAtLaunch(this, QString()), useAsEditor(this, QString()),
      pathText(this), path(this), browse(this, Vel_widgets::Vel_icon_id::folder_open, QString())
{
    recommendation.setFont(pageFont(label_pixels));
    // Without wrapping, the long recommendation would ask for its full width on one line, more
    // than the fixed-size dialog offers.
    recommendation.setWordWrap(true);
    pathText.setFont(pageFont(label_pixels));

    addRow(&recommendation);
    addRow(&askAtLaunch);
    addRow(&useAsEditor);
    auto* pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(&pathText);
    // The stretch factor gives the path field the width that the label and the button leave over.
    pathRow->addWidget(&path, 1);
    pathRow->addWidget(&browse);
    addRow(pathRow);

    // Connected to pressed, not clicked, so the file dialog opens as the button goes down.
    connect(&browse, &QPushButton::pressed, this, &SettingsPageScriptEditor::onButtonBrowse);
    finishPage();
}

void SettingsPageScriptEditor::onButtonBrowse()
{
    // Owned by the outermost window: under the settings dialog's style sheet
    // the file dialog's fields would lose their frames.
    const QString chosen = Vel_widgets::file_dialog::getOpenFileName(
        this, tr("Select a program for script editing"), QString(), QString());
    // An empty answer is a cancelled dialog: the path typed so far stays.
    if (!chosen.isEmpty())
        path.setText(chosen);
}

void SettingsPageScriptEditor::retranslateUi()
{
    heading.setText(tr("Script editor settings"));
    // The two literals join into one string, which is the key for its translation; changing a
    // character here loses the existing translation.
    recommendation.setText(
        tr("We recommend using the free VSCode text editor to edit Zelvaro scripts. Velomar "
           "provides a VSCode plugin that adds Zelvaro syntax to the existing JavaScript syntax."));
    askAtLaunch.setText(tr("Always ask if VSCode is installed"));
    askAtLaunch.setLogName(QStringLiteral("SettingWindow/ScriptEditor/Ask_vscode_at_launch"));
    useAsEditor.setText(tr("Use VSCode as default script editor"));
    useAsEditor.setLogName(QStringLiteral("SettingWindow/ScriptEditor/Use_vscode"));
    pathText.setText(tr("Default script editor path :"));
    browse.setText(tr("Browse"));
}
