// The boxes the tabs show: the one the Workspace section's "Open" shows for a
// file already open in a tab, where a window frame has room for its whole
// title, and the question a modified tab's close asks, whose buttons show
// whole.

#include "user_actions.h"

#include "common/each_theme.h"
#include "common/picture_file.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QDialogButtonBox>

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <vector>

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

    in_each_theme([&](const QString& theme) {
        const bool light = theme == QStringLiteral("light");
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
    });
}

// The question a modified tab's close asks has a short title ("Zelvaro")
// and three wide buttons: in each theme they show side by side, none over
// another and each as wide as it asks ("Save and close" and "Close without
// save" showed cut, one over the next).
TEST_F(WindowTest, TheSaveQuestionShowsItsButtonsWhole)
{
    MainWindow& w = window();
    const application_name product(QStringLiteral("Zelvaro"));
    in_each_theme([&](const QString& theme) {
        const bool light = theme == QStringLiteral("light");
        auto* ws = new Workspace(kt4_demo, nullptr);
        w.tabBar().onAdd(ws);
        ws->set_modified(true);
        auto* close = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
            w.tabBar().tabWidget()->tabBar()->tabButton(w.tabBar().tabCount() - 1, QTabBar::RightSide));
        ASSERT_NE(close, nullptr);

        struct shown_button
        {
            QString text;
            QRect place;
            int asked = 0;
        };
        std::vector<shown_button> shown;
        modal_answer<QMessageBox> question([&](QMessageBox* box) {
            const auto* row = box->findChild<QDialogButtonBox*>();
            if (row != nullptr) {
                for (QAbstractButton* button : row->buttons())
                    shown.push_back({button->text(), button->geometry(), button->sizeHint().width()});
            }
            box->grab().save(pictureFile(light ? QStringLiteral("save_question_light.png")
                                               : QStringLiteral("save_question_dark.png")));
            click_box_button(box, QStringLiteral("Close without save"));
        });
        const int tabs = w.tabBar().tabCount();
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_EQ(question.count(), 1);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().tabCount() == tabs - 1; }));

        ASSERT_EQ(shown.size(), 3u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i].text.toStdString());
            EXPECT_GE(shown[i].place.width(), shown[i].asked);
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].place.intersects(shown[j].place)) << shown[j].text.toStdString();
        }
    });
}
