// The page drawn for a workspace of each demo model (both trigger slots
// set) and with none, in both themes. With ZELVARO_RENDER_DIR set the pictures are written there
// to be looked at.

#include "dock_fixture.h"

#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QColor>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace dock_test;

namespace {

struct RenderCase
{
    QString serial; // none when empty
    const char* name;
};

// The page bound to a demo workspace of that serial (none when empty), its
// device and trigger sections expanded, grabbed.
void renderCase(DockPageTools& page, const RenderCase& c, int theme)
{
    std::unique_ptr<Workspace> ws;
    if (!c.serial.isEmpty()) {
        ws = make_workspace(c.serial);
        // An edge on each slot: the trigger summary shows its longest lines.
        TriggerSet a;
        a.mode = static_cast<quint8>(vnt::mode_t::edge_rising);
        a.channel = 2;
        TriggerSet b = a;
        b.mode = static_cast<quint8>(vnt::mode_t::edge_falling);
        b.channel = 0;
        ws->get_device()->set_trigger_set(a, 0);
        ws->get_device()->set_trigger_set(b, 1);
        ws_menu_state_t state;
        state.flags.fill(false);
        state.flags[1] = true;
        state.flags[4] = true;
        state.index = 5;
        ws->get_ui()->set_menu_state(state);
    }
    page.initialize(ws.get());
    const QImage picture = grabPage(page);
    ASSERT_FALSE(picture.isNull());
    // The column is exactly as wide as the dock's viewport: a wide row never
    // pushes the information boxes out of view or shifts the rows sideways.
    auto* area = page.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->widget()->width(), area->viewport()->width()) << c.name;
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << c.name;
    // The frame around the start button is the theme's background.
    EXPECT_EQ(picture.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb()) << c.name << " " << theme;
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    if (!folder.isEmpty()) {
        const QString file = QStringLiteral("%1/dock_%2_%3.png")
                                 .arg(folder, QLatin1String(c.name),
                                      theme == Vel_widgets::Vel_color::dark_theme ? QStringLiteral("dark")
                                                                                  : QStringLiteral("light"));
        EXPECT_TRUE(picture.save(file));
    }
    page.initialize(nullptr);
}

} // namespace

// Every case in one theme before the other: restyling the whole page is its
// slowest step, so it happens once per theme.
TEST_F(DockPageTest, RendersEachFamilyAndNoWorkspaceInBothThemes)
{
    const RenderCase cases[] = {
        {kt2_demo, "kt2"},   {kt4_demo, "kt4"},   {rm3_demo, "rm3"},   {rm3i_demo, "rm3i"},
        {rm5_demo, "rm5"},   {rm5i_demo, "rm5i"}, {pe6_demo, "pe6"},   {vt7l_demo, "vt7l"},
        {vt7h_demo, "vt7h"}, {pa2_demo, "pa2"},   {QString(), "none"},
    };
    Vel_widgets::Vel_color* theme = Vel_widgets::Vel_color::instance();
    for (const int t : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        if (theme->getTheme() != t) {
            theme->setTheme(t);
            page().themeChanged();
        }
        for (const RenderCase& c : cases)
            renderCase(page(), c, t);
    }
}
