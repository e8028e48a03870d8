// The page drawn for a KT2, an RM5x and a VT7H workspace and with none, in
// both themes. With ZELVARO_RENDER_DIR set the pictures are written there
// to be looked at.

#include "dock_fixture.h"

#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QColor>
#include <QImage>
#include <QLayout>

using namespace dock_test;

namespace {

// The page bound to a demo workspace of that serial (none when empty), its
// device and trigger sections expanded, grabbed in both themes.
void renderBothThemes(DockPageTools& page, const QString& serial, const char* name)
{
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    Vel_widgets::Vel_color* theme = Vel_widgets::Vel_color::instance();
    std::unique_ptr<Workspace> ws;
    if (!serial.isEmpty()) {
        ws = make_workspace(serial);
        ws_menu_state_t state;
        state.flags.fill(false);
        state.flags[1] = true;
        state.flags[4] = true;
        state.index = 5;
        ws->get_ui()->set_menu_state(state);
    }
    page.initialize(ws.get());
    for (const int t : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        theme->setTheme(t);
        page.themeChanged();
        const QImage picture = grabPage(page);
        ASSERT_FALSE(picture.isNull());
        // The frame around the start button is the theme's background.
        EXPECT_EQ(picture.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb()) << name << " " << t;
        if (!folder.isEmpty()) {
            const QString file =
                QStringLiteral("%1/dock_%2_%3.png")
                    .arg(folder, QLatin1String(name),
                         t == Vel_widgets::Vel_color::dark_theme ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(picture.save(file));
        }
    }
    page.initialize(nullptr);
}

} // namespace

TEST_F(DockPageTest, RendersKt2InBothThemes)
{
    renderBothThemes(page(), kt2_demo, "kt2");
}

TEST_F(DockPageTest, RendersRm5xInBothThemes)
{
    renderBothThemes(page(), rm5_demo, "rm5x");
}

TEST_F(DockPageTest, RendersVt7hInBothThemes)
{
    renderBothThemes(page(), vt7h_demo, "vt7h");
}

TEST_F(DockPageTest, RendersWithoutWorkspaceInBothThemes)
{
    renderBothThemes(page(), QString(), "none");
}
