#pragma once

#include "features/scripting/core/script_id.h"
#include "features/scripting/gui_item.h"
#include "highlevel/scripts/wizard/common/scriptsettingpage.h"

#include <memory>
#include <vector>

class Workspace;

namespace script {
class decoder;
}

// One configuration page of a protocol decoder in the decoder wizard: GUI
// page `page` of the decoder's script as a form. The first page adds the
// chosen script to the workspace (or finds the decoder being edited); the
// decoder stays stopped while it is configured and starts when the last page
// is accepted.
class DecoderWizardPageSetting : public ScriptSettingPage
{
    Q_OBJECT

public:
    DecoderWizardPageSetting(QWidget* parent, Workspace* ws, script::id script_id, int idx_add, int page,
                             script_wizard::add_page_callback add_page,
                             script_wizard::remove_pages_callback remove_pages);
    ~DecoderWizardPageSetting() override;

    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override;
    int nextId() const override;

    std::shared_ptr<script::decoder> decoder() const { return decoder_; }

    // The wizard was left without finishing: a decoder this page added is
    // withdrawn; an edited one gets back its settings from the wizard's
    // start and runs again.
    void abandon();

public slots:
    // After Back to the list: withdraws the decoder this page added and
    // leaves only the first configuration page.
    void cancel();
    void onDirectoryPath(const QString& id, const QString& path_directory);
    void onHelpClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The decoder of script_id, or a new one for the chosen script; null
    // (after telling the user) when there is nothing to configure.
    std::shared_ptr<script::decoder> find_or_add();

    Workspace* ws;
    script::id script_id;
    int idx_add;
    int page;
    script_wizard::add_page_callback add_page;
    script_wizard::remove_pages_callback remove_pages;
    std::shared_ptr<script::decoder> decoder_;
    bool added = false;

    // An edited decoder's settings when the wizard first showed it.
    struct original_settings
    {
        bool held = false;
        std::vector<script::gui_item> items;
        QString name;
        bool no_view_storage = false;
    };
    original_settings original;
};
