#pragma once

// What the builder wizard tests share: a VT7H demo workspace (it has a
// pattern generator), signal-builder and pattern-generator scripts, and
// helpers that drive the builder wizard like a user.

#include "wizard_fixture.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagescriptgui.h"

namespace wizard_test {

class builder_fixture : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        workspace = std::make_unique<Workspace>(vt7g_demo, nullptr);
        write(QStringLiteral("gen.js"),
              builder_script(QStringLiteral("Gen"),
                             QStringLiteral("Zelvaro.gui_add_text_input('t', 'Text', 'x');\n")));
        write(QStringLiteral("pg.js"),
              builder_script(QStringLiteral("Pg"),
                             QStringLiteral("Zelvaro.gui_add_text_input('t' + page, 'Text', 'x');\n"), 2,
                             true));
    }
    void TearDown() override
    {
        workspace.reset();
        fixture::TearDown();
    }

    Workspace& ws() { return *workspace; }
    Script_manager& manager() { return scripts(ws()); }

    // A shown add wizard on the first configuration page of that script.
    std::unique_ptr<AddScriptBuilderWizzard> add_wizard(bool oci, const QString& file)
    {
        auto wizard = std::make_unique<AddScriptBuilderWizzard>(&ws(), no_decoder, -1, nullptr, oci);
        wizard->show();
        EXPECT_TRUE(choose(wizard->listPage()->list(), file));
        wizard->nextButton()->click();
        EXPECT_EQ(wizard->currentId(), 1);
        return wizard;
    }

    static AddScriptBuilderWizzard_Page_Script_GUI* page(AddScriptBuilderWizzard& wizard, int n)
    {
        return wizard.settingPages().value(n);
    }

    std::unique_ptr<Workspace> workspace;
};

} // namespace wizard_test
