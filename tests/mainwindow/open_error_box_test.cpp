// The box the Workspace section's "Open" shows for a file already open in a
// tab: a window frame has room for its whole title.

#include "user_actions.h"

#include "common/picture_file.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// The application's own name for a while, in place of the test program's.
struct application_name
{
    explicit application_name(const QString& name) : kept(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(name);
    }
    ~application_name() { QCoreApplication::setApplicationName(kept); }
    application_name(const application_name&) = delete;
    application_name& operator=(const application_name&) = delete;
    QString kept;
};

} // namespace

// In each theme: beside the title's text, measured in the box's own font,
// the box leaves room for the window's icon and its three buttons, each as
// wide as a title bar is high ("Zelvaro: Open file" showed as "Zelva…n
// file" under a desktop's frame).
TEST_F(WindowTest, TheAlreadyOpenBoxIsWideEnoughForItsTitle)
{
    MainWindow& w = window();
    const application_name product(QStringLiteral("Zelvaro"));
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    const QString file = path(QStringLiteral("kt4 capture.orbel"));
    ASSERT_TRUE(w.tabBar().onSave(file));
    ASSERT_TRUE(file_job_ended(w));
    const int tabs = w.tabBar().tabCount();
    QAbstractButton* open = tools_control<QAbstractButton>(w, QStringLiteral("Open"));
    if (open == nullptr) {
        ASSERT_TRUE(click_section(w, QStringLiteral("Workspace")));
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            open = tools_control<QAbstractButton>(w, QStringLiteral("Open"));
            return open != nullptr && open->isVisible();
        }));
    }

    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int first_theme = colours->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        const bool light = theme == Vel_widgets::Vel_color::light_theme;
        SCOPED_TRACE(light ? "light" : "dark");
        colours->setTheme(theme);
        modal_answer<QFileDialog> chooser([&](QFileDialog* dialog) {
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
        QString title;
        QString informative;
        int room = 0;
        int button = 0;
        modal_answer<QMessageBox> shown([&](QMessageBox* box) {
            title = box->windowTitle();
            informative = box->informativeText();
            const QFontMetrics metrics(box->font());
            room = box->width() - metrics.horizontalAdvance(title);
            button = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
            box->grab().save(pictureFile(light ? QStringLiteral("already_open_box_title_light.png")
                                               : QStringLiteral("already_open_box_title_dark.png")));
            click_box_button(box, QStringLiteral("Close"));
        });
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return shown.count() == 1; }));
        EXPECT_EQ(chooser.count(), 1);
        EXPECT_EQ(title, QStringLiteral("Zelvaro: Open file"));
        EXPECT_EQ(informative, QStringLiteral("This file kt4 capture is already open."));
        EXPECT_GE(room, 4 * button);
        EXPECT_EQ(w.tabBar().tabCount(), tabs);
    }
    colours->setTheme(first_theme);
}
