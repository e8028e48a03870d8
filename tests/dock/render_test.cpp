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

TEST_F(DockPageTest, RendersEachFamilyInBothThemes)
{
    struct kase
    {
        QString serial; // empty: no workspace
        const char* name;
    };
    const kase cases[] = {{kt2_demo, "kt2"}, {rm5_demo, "rm5x"}, {vt7h_demo, "vt7h"}, {QString(), "none"}};
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    Vel_widgets::Vel_color* theme = Vel_widgets::Vel_color::instance();
    for (const kase& k : cases) {
        std::unique_ptr<Workspace> ws;
        if (!k.serial.isEmpty()) {
            ws = make_workspace(k.serial);
            // The device and trigger sections expanded, as a user sets up a run.
            ws_menu_state_t state;
            state.flags.fill(false);
            state.flags[1] = true;
            state.flags[4] = true;
            state.index = 5;
            ws->get_ui()->set_menu_state(state);
        }
        bind(ws.get());
        for (const int t : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
            theme->setTheme(t);
            page().themeChanged();
            const QImage picture = grabPage(page());
            ASSERT_FALSE(picture.isNull());
            // The frame around the start button is the theme's background.
            EXPECT_EQ(picture.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb())
                << k.name << " theme " << t;
            if (!folder.isEmpty()) {
                const QString file = QStringLiteral("%1/dock_%2_%3.png")
                                         .arg(folder, QLatin1String(k.name),
                                              t == Vel_widgets::Vel_color::dark_theme ? QStringLiteral("dark")
                                                                                      : QStringLiteral("light"));
                EXPECT_TRUE(picture.save(file));
            }
        }
        bind(nullptr);
    }
}
