// The watch on the application's modal windows, and the tab closes that
// wait for it: settled only once no modal window shows and the code that
// opened one has got back from its exec().

#include "tabbar_fixture.h"

#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/tabbar/modal_windows_watch.h"
#include "script_library/modal_helper.h"

#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

namespace tabbar_test {
namespace {

using script_library_test::modal_answer;

// What the watch said once a dialog had been accepted, while the dialog's
// loop served the events of its last pass (its exec() not returned yet).
struct after_accept
{
    bool seen = false;
    bool settled = true;
    int announced = -1;
};

// Accepts the dialog that shows, then serves events as its loop's last
// pass does.
void accept_and_look(ModalWindowsWatch& watch, QSignalSpy& announced, after_accept& look)
{
    QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    look.seen = true;
    look.settled = watch.settled();
    look.announced = announced.count();
}

} // namespace

TEST(ModalWindowsWatch, SettlesOnlyOnceTheOpenersExecHasReturned)
{
    ModalWindowsWatch watch(nullptr);
    QSignalSpy announced(&watch, &ModalWindowsWatch::settledAgain);
    EXPECT_TRUE(watch.settled());

    // An outer dialog, and a message box opened from it.
    QDialog outer;
    after_accept inner_look;
    after_accept outer_look;
    bool unsettled_while_open = false;
    modal_answer<QDialog> in_outer([&](QDialog*) {
        unsettled_while_open = !watch.settled();
        watch.notifyWhenSettled();
        modal_answer<QMessageBox> in_box(
            [&](QMessageBox*) { accept_and_look(watch, announced, inner_look); });
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Text"),
                        QMessageBox::Ok, &outer);
        box.exec();
        accept_and_look(watch, announced, outer_look);
    });
    outer.exec();

    EXPECT_TRUE(unsettled_while_open);
    ASSERT_TRUE(inner_look.seen);
    EXPECT_FALSE(inner_look.settled) << "the outer dialog still shows";
    EXPECT_EQ(inner_look.announced, 0);
    ASSERT_TRUE(outer_look.seen);
    EXPECT_FALSE(outer_look.settled) << "hidden, but its exec() has not returned";
    EXPECT_EQ(outer_look.announced, 0);
    // Back here, from the next pass on.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return announced.count() == 1; }));
    EXPECT_TRUE(watch.settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.count(), 1) << "announced once for one request";
}

// A dialog run before the application's event loop runs (at start-up) and
// kept afterwards holds nothing in that loop, though the loop runs at the
// level the dialog's own loop ran at.
TEST(ModalWindowsWatch, ADialogRunBeforeTheEventLoopHoldsNothingInIt)
{
    ModalWindowsWatch watch(nullptr);
    QDialog kept;
    {
        modal_answer<QDialog> answer([](QDialog* dialog) { dialog->accept(); });
        kept.exec();
        ASSERT_EQ(answer.count(), 1);
    }

    QSignalSpy announced(&watch, &ModalWindowsWatch::settledAgain);
    bool settled_in_loop = false;
    QEventLoop loop;
    QObject::connect(&watch, &ModalWindowsWatch::settledAgain, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        settled_in_loop = watch.settled();
        watch.notifyWhenSettled();
    });
    QTimer::singleShot(test_wait::generous_ms, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(settled_in_loop);
    EXPECT_EQ(announced.count(), 1);
}

TEST(ModalWindowsWatch, ModelessWindowsAndShownModalOnesGoneAreNoHold)
{
    struct window_case
    {
        const char* name;
        std::function<void(std::unique_ptr<QDialog>&)> act;
        bool settled;
    };
    const window_case cases[] = {
        {"modeless, showing", [](std::unique_ptr<QDialog>& dialog) { dialog->show(); }, true},
        {"modal, showing",
         [](std::unique_ptr<QDialog>& dialog) {
             dialog->setModal(true);
             dialog->show();
         },
         false},
        {"modal, shown and hidden without exec()",
         [](std::unique_ptr<QDialog>& dialog) {
             dialog->setModal(true);
             dialog->show();
             dialog->hide();
         },
         true},
        {"modal, destroyed while shown",
         [](std::unique_ptr<QDialog>& dialog) {
             dialog->setModal(true);
             dialog->show();
             dialog.reset();
         },
         true},
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalWindowsWatch watch(nullptr);
        auto dialog = std::make_unique<QDialog>();
        c.act(dialog);
        EXPECT_EQ(watch.settled(), c.settled);
    }
}

// A close asked while a save of the workspace runs is carried out as asked
// when the save ends, which is while a dialog is open that changes the
// workspace: the save question comes only once the dialog has closed and
// the code that opened it is done, and then the tab goes.
TEST_F(TabBarTest, AnAskedCloseWaitsForTheDialogOpenWhenItsSaveEnds)
{
    const QPointer<Workspace> closing = add(QStringLiteral("first"));
    const QString file = path(QStringLiteral("asked.orbel"));
    ASSERT_TRUE(finished(*bar, [&] { return bar->onSave(file); }));
    ASSERT_TRUE(bar->onSave(file));
    bar->answers = {1};
    EXPECT_FALSE(bar->tabClose(0));

    QDialog dialog;
    bool open_through = false;
    modal_answer<QDialog> in_dialog([&](QDialog* shown) {
        const bool ended = test_wait::until_serving_events([&] { return !bar->isFileBusy(); });
        EXPECT_TRUE(ended);
        open_through = ended && !closing.isNull() && bar->tabCount() == 1 && bar->questions.isEmpty();
        if (!closing.isNull())
            closing->set_modified(true);
        shown->accept();
    });
    dialog.exec();
    EXPECT_TRUE(open_through) << "closed, or asked, under the dialog";
    ASSERT_FALSE(closing.isNull()) << "closed before the dialog's opener got back";
    EXPECT_TRUE(bar->questions.isEmpty());

    EXPECT_TRUE(test_wait::until_serving_events([&] { return closing.isNull(); }));
    EXPECT_EQ(bar->questions.size(), 1);
    EXPECT_EQ(bar->tabCount(), 0);
}

} // namespace tabbar_test
