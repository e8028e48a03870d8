// The bubble with each page, drawn offscreen in both themes. With
// ZELVARO_RENDER_DIR set the pictures are written there to be looked at.

#include "editor_fixture.h"

#include <QDir>
#include <QImage>
#include <QStackedWidget>

using namespace editor_test;

namespace {

TEST_F(EditorTest, EveryPageDrawsInBothThemes)
{
    struct row
    {
        QString serial;
        int page;
        const char* name;
    };
    const row rows[] = {
        {kt2_demo, 0, "no_trigger"},     {kt2_demo, 1, "edge"},         {kt2_demo, 2, "logic"},
        {kt2_demo, 3, "pulse"},          {kt2_demo, 5, "bus"},          {kt2_demo, 7, "accessory"},
        {vt7l_demo, 8, "external_vt7g"}, {rm5_demo, 8, "external_rmx"}, {vt7l_demo, 2, "logic_vt7g"}};
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        for (const row& r : rows) {
            auto workspace = make_workspace(r.serial);
            auto editor = open_editor(workspace.get(), 0);
            editor->themeChanged();
            editor->modeList()->setCurrentItem(r.page);
            editor->show();
            QApplication::processEvents();
            const QImage picture = editor->grab().toImage();
            EXPECT_EQ(editor->pages()->currentIndex(), r.page);
            EXPECT_GE(picture.width(), 800);
            EXPECT_GE(picture.height(), 450);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                picture.save(
                    folder +
                    QStringLiteral("/%1_%2.png").arg(QLatin1String(r.name)).arg(theme ? "dark" : "light"));
            }
        }
    }
}

} // namespace
