#pragma once

#include "features/scripting/core/script_id.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWizard>
#include <QWizardPage>

class Script_manager;
class Workspace;

// What a configuration page of the builder and decoder wizards shares: the
// script form, the way it finds the script chosen in the list, and the way
// it gives up on the wizard when there is nothing left to configure.
class ScriptSettingPage : public QWizardPage
{
    Q_OBJECT

public:
    ScriptSettingPage(QWidget* parent, Workspace* ws, int page, bool with_directory_paths);
    ~ScriptSettingPage() override;

    ScriptConfigForm* form() const { return form_; }

public slots:
    void onBaudSelector(const QString& id, const QString& item_ch);
    void onUpdateBaudRate(const QString& id, const QString& baudrate);
    void onFileSave(const QString& id, const QString& path_file);
    void onFileLoad(const QString& id, const QString& path_file);

protected:
    // The script id of a page that adds rather than edits.
    static constexpr script::id no_script = ~script::id(0);

    // The script manager of the workspace the page configures for.
    Script_manager& scripts() const;

    // The file of the script chosen on the list page: row idx_add of the
    // library when the wizard was opened on one, otherwise the list's
    // selected row. Empty when the script is no longer there.
    template <class List>
    QString chosen_script_path(int idx_add) const
    {
        if (idx_add != -1)
            return library_script_path(idx_add);
        // The row is a position in the snapshot the list was built from: the
        // list resolves it, whatever the library holds now.
        auto* list = wizard() ? qobject_cast<List*>(wizard()->page(0)) : nullptr;
        const QVariant row = field(QStringLiteral("ListDecoderRow"));
        if (list == nullptr || !row.isValid())
            return QString();
        return list->scriptPath(row.toInt());
    }

    // Tells the user why the page cannot go on and closes the wizard.
    void give_up(const QString& text);

    Workspace* const page_ws;
    ScriptConfigForm* form_;
    bool gave_up = false;

private:
    static QString library_script_path(int idx);
};

namespace script_wizard {

// Gives the wizard the configuration page for GUI page `page_number`,
// making it with `make` unless an earlier visit made it already.
template <class Page, class Make>
void add_setting_page(QWizard& wizard, QList<Page*>& pages, int page_number, Make make)
{
    if (page_number >= pages.size())
        pages << make();
    if (!wizard.page(page_number + 1))
        wizard.setPage(page_number + 1, pages.at(page_number));
}

// Removes every configuration page but the first.
template <class Page>
void remove_setting_pages(QWizard& wizard, QList<Page*>& pages)
{
    while (pages.size() > 1) {
        Page* last = pages.takeLast();
        wizard.removePage(pages.size() + 1);
        delete last;
    }
}

} // namespace script_wizard
