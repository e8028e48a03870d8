// A channel label a workspace file made pathological, where the trigger
// editor shows it: the logic-change page's channel boxes and the rows of the
// multi-step area. Each holds what shows of the label, no more.

#include "editor_fixture.h"

#include "common/pathological_names.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetlogicchange.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QFontMetrics>

namespace editor_test {
namespace {

// The editor's width with CH 1 named `label`.
int editor_width(Workspace& workspace, const QString& label)
{
    Workspace_UI& ui = *workspace.get_ui();
    ui.set_ch_name(ui.index_of_channel(0), label);
    auto editor = open_editor(&workspace, 0);
    return editor->sizeHint().width();
}

TEST(TriggerEditorNames, ChannelBoxesAndStepRowsHoldWhatShowsOfALabel)
{
    auto workspace = make_workspace(vt7l_demo);
    Workspace_UI& ui = *workspace->get_ui();
    // A long name a person might write: the boxes are as wide as they get.
    const int widest = editor_width(*workspace, QString(Vel_widgets::name_room_characters * 2, QLatin1Char('W')));
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        ui.set_ch_name(ui.index_of_channel(0), kind.name);
        auto editor = open_editor(workspace.get(), 0);
        const QString title = ui.get_default_ch_name(0) + QLatin1Char(' ') + kind.kept + QChar(0x2026);
        ASSERT_EQ(editor->edgePage()->channelBox()->currentChannel(), 0u);
        ASSERT_FALSE(editor->logicChangePage()->channelBoxes().isEmpty());
        // The logic-change page's box shows the title cut to a name's room.
        const Vel_widgets::Vel_checkbox& box = *editor->logicChangePage()->channelBoxes().at(0);
        const QFontMetrics metrics(box.font());
        EXPECT_EQ(box.text(), metrics.elidedText(title, Qt::ElideRight, Vel_widgets::nameRoom(metrics)));
        EXPECT_EQ(editor->multiStepPage()->model()->channelLabel(0), title);
        EXPECT_LE(editor->sizeHint().width(), widest);
    }
}

} // namespace
} // namespace editor_test
