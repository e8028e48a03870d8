#pragma once

#include "features/scripting/core/script_id.h"
#include "highlevel/scripts/wizard/common/scriptsettingpage.h"

#include <cstdint>
#include <functional>
#include <memory>

class Workspace;

namespace script {
class builder;
}

// What the builder wizard gives its configuration pages: the add-page
// callback also carries the kind (true for the pattern generator).
namespace builder_wizard {
using add_page_callback =
    std::function<void(Workspace*, std::uint64_t script_id, int library_row, bool oci, int page)>;
using remove_pages_callback = std::function<void()>;
} // namespace builder_wizard

// One configuration page of a signal builder, or of the workspace's pattern
// generator, in the builder wizard: GUI page `page` of the script as a form.
// The first page adds the chosen script to the workspace (or finds the one
// being edited, and stops it). A signal builder runs after every accepted
// page; a pattern generator is configured only.
class AddScriptBuilderWizzard_Page_Script_GUI : public ScriptSettingPage
{
    Q_OBJECT

public:
    AddScriptBuilderWizzard_Page_Script_GUI(QWidget* parent, Workspace* ws, script::id script_id, int idx_add,
                                            bool oci, int page, builder_wizard::add_page_callback add_page,
                                            builder_wizard::remove_pages_callback remove_pages);
    ~AddScriptBuilderWizzard_Page_Script_GUI() override;

    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override;
    int nextId() const override;

    std::shared_ptr<script::builder> instance() const { return instance_; }
    int guiPage() const { return page; }

public slots:
    // Withdraws the script this page added (and the pages after this one);
    // a script being edited stays.
    void cancel();
    // After Back: withdraws what this page added once the list shows again.
    void back();
    void setIdx_add(int idx);
    void onHelpClicked();

private:
    // The instance being edited, or a new one for the chosen script; null
    // (after telling the user) when there is nothing this page may configure.
    std::shared_ptr<script::builder> find_or_add();
    // Whether the wizard as a whole adds the script.
    bool wizard_adds() const;
    // On Finish of a script that is also a protocol decoder: offers to add
    // it as one and configures it in the decoder wizard.
    void offer_decoder();
    void start_signal_builder();

    Workspace* ws;
    script::id script_id;
    int idx_add;
    const bool oci;
    const int page;
    builder_wizard::add_page_callback add_page;
    builder_wizard::remove_pages_callback remove_pages;
    std::shared_ptr<script::builder> instance_;
    bool added = false;
};
