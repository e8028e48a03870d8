// The "Closing Zelvaro" question, asked when the window closes with an
// unsaved workspace, in the colours of the theme the user has chosen: on a
// plain close, and on the restart that a new display scaling asks for, which
// the user answers in the settings dialog where the new theme was chosen
// with it.

#include "dock_helpers.h"
#include "user_actions.h"

#include "common/picture_file.h"
#include "common/text_ink.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"
#include "highlevel/mainwindow/settings/settings_page_theme.h"
#include "vel_widgets/bubbles/vel_bubblebox_item.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

using namespace window_test;
using Vel_widgets::Vel_color;

namespace {

// The theme's colours the question must show.
struct theme_look
{
    QColor background;
    QColor text;
};

// What the closing question showed.
struct question_seen
{
    QImage picture;
    QColor ground; // behind its text
    QColor ink;    // of its text, the nearest of the themes' text colours
};

// The message boxes that come one after the other while `act` runs, each
// answered as it shows: the restart question with "Yes", the closing
// question looked at and cancelled. Polls through a timer inside the boxes'
// own event loops: no sleep.
class closing_answers
{
public:
    closing_answers(const theme_look& light, const theme_look& dark) : light_(light), dark_(dark)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(5);
    }

    int restart_questions = 0;
    int closing_questions = 0;
    question_seen closing;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        if (box->text().startsWith(QStringLiteral("Display parameters have been changed"))) {
            ++restart_questions;
            click(*box, QStringLiteral("Yes"));
        } else if (box->windowTitle() == QStringLiteral("Closing Zelvaro")) {
            ++closing_questions;
            look_at(*box);
            click(*box, QStringLiteral("Cancel"));
        } else {
            box->reject();
        }
    }

    void look_at(QMessageBox& box)
    {
        closing.picture = box.grab().toImage();
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (!label->text().startsWith(QStringLiteral("If you close Zelvaro now")))
                continue;
            const QRect area(label->mapTo(&box, QPoint()), label->size());
            closing.ground = text_ink::ground(closing.picture, area);
            closing.ink = text_ink::nearest(closing.picture, area, closing.ground, {light_.text, dark_.text});
        }
    }

    static void click(QMessageBox& box, const QString& text)
    {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        box.reject();
    }

    theme_look light_;
    theme_look dark_;
    QTimer poll_;
};

theme_look look_of(int theme)
{
    Vel_color::instance()->setTheme(theme);
    return {Vel_color::getColor(Vel_color::Role::Background), Vel_color::getColor(Vel_color::Role::Text)};
}

// A click delivered from the event loop, as the window system's is: what it
// opens runs its own loop meanwhile.
void click_from_event_loop(QWidget& target)
{
    QPointer<QWidget> guarded(&target);
    QTimer::singleShot(0, &target, [guarded] {
        if (guarded)
            QTest::mouseClick(guarded.data(), Qt::LeftButton);
    });
}

class ClosingQuestionTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        hdpi_ = settings().getHdpiDisplay();
        light_ = look_of(Vel_color::light_theme);
        dark_ = look_of(Vel_color::dark_theme);
        Vel_color::instance()->setTheme(first_theme_);
    }
    void TearDown() override
    {
        settings().setHdpiDisplay(hdpi_);
        Vel_color::instance()->setTheme(first_theme_);
        WindowTest::TearDown();
    }

    // "Settings" of the main menu, its "Display" page, the theme chosen and
    // "Use High DPI scaling" turned over, then "Apply"; the boxes that come
    // are answered by `answers`. False when a step did not come.
    bool apply_theme_and_new_scaling(MainWindow& w, int theme, const closing_answers& answers)
    {
        QTest::mouseClick(w.tabBar().settingsButton(), Qt::LeftButton);
        if (!test_wait::until_serving_events([&] { return w.tabBar().settingBubble().isVisible(); }))
            return false;
        QTest::mouseClick(&w.tabBar().settingBubble().settingsItem(), Qt::LeftButton);
        QPointer<SettingsDialog> dialog = w.findChild<SettingsDialog*>();
        if (dialog.isNull())
            return false;
        for (int i = 0; i < dialog->pageList().count(); ++i) {
            const auto item = dialog->listItem(i);
            if (item->text() == QStringLiteral("Display"))
                QTest::mouseClick(item.get(), Qt::LeftButton);
        }
        SettingsPageTheme& page = dialog->themePage();
        if (dialog->pageStack().currentWidget() != &page)
            return false;
        QTest::mouseClick(theme == Vel_color::light_theme ? &page.lightButton() : &page.darkButton(),
                          Qt::LeftButton);
        QTest::mouseClick(&page.hdpiBox(), Qt::LeftButton);
        if (page.getTheme() != theme || page.getHDPI() == settings().getHdpiDisplay())
            return false;
        click_from_event_loop(dialog->applyButton());
        return test_wait::until_serving_events(
            [&] { return answers.closing_questions > 0 && dialog.isNull(); });
    }

    theme_look light_;
    theme_look dark_;

private:
    const int first_theme_ = Vel_color::instance()->getTheme();
    bool hdpi_ = false;
};

// In each theme the user closes the window with an unsaved workspace, once
// from the window system's close, once by restarting for a new display
// scaling chosen in the settings together with that theme (the other one
// in use until then). The question shows on the theme's background with its
// text in the theme's colour; "Cancel" keeps the window.
TEST_F(ClosingQuestionTest, TheClosingQuestionShowsInTheThemeChosen)
{
    MainWindow& w = window();
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    ASSERT_EQ(w.tabBar().countUnsavedWorkspaces(), 1);
    for (const bool restart : {false, true}) {
        for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
            const QString name =
                QStringLiteral("closing_question_%1_%2")
                    .arg(restart ? QStringLiteral("restart") : QStringLiteral("close"),
                         theme == Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark"));
            SCOPED_TRACE(name.toStdString());
            closing_answers answers(light_, dark_);
            if (restart) {
                Vel_color::instance()->setTheme(1 - theme);
                ASSERT_TRUE(apply_theme_and_new_scaling(w, theme, answers));
                EXPECT_EQ(answers.restart_questions, 1);
                w.setRestartOnClose(false);
            } else {
                Vel_color::instance()->setTheme(theme);
                // The close comes from the window system, through the event loop.
                QTimer::singleShot(0, &w, [&w] { w.close(); });
                ASSERT_TRUE(test_wait::until_serving_events([&] { return answers.closing_questions > 0; }));
            }
            ASSERT_EQ(answers.closing_questions, 1);
            ASSERT_TRUE(w.isVisible()) << "cancelled: the window stays";
            answers.closing.picture.save(pictureFile(name + QStringLiteral(".png")));
            const theme_look& look = theme == Vel_color::light_theme ? light_ : dark_;
            EXPECT_EQ(answers.closing.picture.pixelColor(2, 2).name(), look.background.name());
            EXPECT_EQ(answers.closing.ground.name(), look.background.name());
            EXPECT_EQ(answers.closing.ink.name(), look.text.name());
        }
    }
}

} // namespace
