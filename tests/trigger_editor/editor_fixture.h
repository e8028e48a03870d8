#pragma once

// What the trigger editor tests share: demo workspaces of each model, an
// editor bound to one, step records to compare, and answers for the modal
// boxes the editor runs.

#include "common/demo_workspaces.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editor_test {

using namespace demo_workspaces;

// An editor opened on a slot of a workspace.
inline std::unique_ptr<VarnetWidget> open_editor(Workspace* workspace, int slot)
{
    auto editor = std::make_unique<VarnetWidget>(nullptr);
    editor->workspaceChanged(nullptr, workspace);
    editor->actualise(slot);
    return editor;
}

inline Vel_widgets::Vel_tab_item* mode_item(const VarnetWidget& editor, int index)
{
    return editor.modeList()->getItem(index).lock().get();
}

// The texts of the list items not hidden, in list order.
inline QStringList shown_modes(const VarnetWidget& editor)
{
    QStringList texts;
    for (int i = 0; i < editor.modeList()->count(); ++i) {
        Vel_widgets::Vel_tab_item* item = mode_item(editor, i);
        if (!item->isHidden())
            texts << item->text();
    }
    return texts;
}

// Presses OK whether or not it is enabled (a disabled button ignores clicks).
inline void apply(VarnetWidget& editor)
{
    QMetaObject::invokeMethod(&editor, "onApply");
}

// A step record as the editor's steps carry it, compared field by field
// (times to within a part in a million).
inline void expect_same_step(const vnt::step_t& actual, const vnt::step_t& expected)
{
    for (std::size_t c = 0; c < vnt::max_step_channels; ++c)
        EXPECT_EQ(actual.conditions[c], expected.conditions[c]) << "channel " << c;
    EXPECT_NEAR(actual.t_min, expected.t_min, 1e-6 * std::max(1.0, expected.t_min) + 1e-12);
    EXPECT_NEAR(actual.t_max, expected.t_max, 1e-6 * expected.t_max + 1e-12);
    EXPECT_EQ(actual.no_min, expected.no_min);
    EXPECT_EQ(actual.no_max, expected.no_max);
    EXPECT_EQ(actual.is_delay, expected.is_delay);
    EXPECT_EQ(actual.level_only, expected.level_only);
    EXPECT_EQ(actual.aux_flag, expected.aux_flag);
    EXPECT_EQ(actual.any_change, expected.any_change);
}

using script_library_test::modal_answer;

class EditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }
};

} // namespace editor_test
