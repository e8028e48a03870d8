// The bus dialog and the view's bus slots: the dialog opens only for a
// workspace, is laid out but edits nothing, its buttons close it (the eraser
// of an existing bus removes that bus's row), and removing a bus from the
// view resets the grabbed and drop elements.

#include "painter_fixture.h"

#include "common/log_capture.h"
#include "common/wait_until.h"
#include "highlevel/mainwindow/bus/bus_dialog.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace painter_test;
using script_library_test::modal_answer;

namespace {

// The expected debug line in the eraser test spells this number out, so the two have to change
// together.
constexpr int listed_bus = 7;

// Does nothing unless the environment variable names a folder. The result of saving is ignored, so
// a folder that cannot be written does not fail the test.
void keep_bus_picture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

QString expected_title(const char* own)
{
    return QCoreApplication::applicationName() + QStringLiteral(": ") + QString::fromLatin1(own);
}

// Adds one bus row to the painter fixture's workspace on request; tests that need none leave it
// out.
class BusTest : public PainterFixture
{
protected:
    // A bus row in the display list, as a file of another version could hold.
    void list_bus()
    {
        ASSERT_TRUE(workspace->get_ui()->add_element(Element(listed_bus, Element::bus)));
        ASSERT_GE(workspace->get_ui()->index_of_bus(listed_bus), 0);
        // Adding the row must not count as an edit, because the tests later read the saved flag as
        // proof that nothing was changed.
        workspace->set_modified(false);
    }
    bool bus_listed() const { return workspace->get_ui()->index_of_bus(listed_bus) >= 0; }
};

TEST_F(BusTest, AddingWithoutAWorkspaceOpensNothing)
{
    WorkspacePainter unbound(nullptr);
    unbound.show();
    // Rejects whatever dialog appears, so an unexpected one shows up as a count above zero instead
    // of blocking the test.
    modal_answer<QDialog> answer([](QDialog* dialog) { dialog->reject(); });
    unbound.onBusAdd();
    EXPECT_EQ(answer.count(), 0);
    EXPECT_TRUE(unbound.findChildren<BusDialog*>().isEmpty());
}

TEST_F(BusTest, AddingOpensAModalAddBusDialogThatClosesWithoutChanges)
{
    bind(10, 1.0);
    list_bus();
    const QList<Element> before = workspace->get_ui()->get_elements();
    QSignalSpy busses(workspace.get(), &Workspace::bussesUpdated);

    QString title;
    bool modal = false;
    bool eraser_hidden = false;
    bool check_shown = false;
    bool close_shown = false;
    bool add_mode = false;
    QWidget* parent = nullptr;
    QPointer<BusDialog> opened;
    // The slot returns only after the dialog has closed, so its state is read in here and copied
    // to locals for the checks below. Visibility in particular can be judged only while the dialog
    // is up.
    modal_answer<BusDialog> answer([&](BusDialog* dialog) {
        opened = dialog;
        title = dialog->windowTitle();
        modal = dialog->isModal();
        eraser_hidden = !dialog->remove_button()->isVisible();
        check_shown = dialog->valid_button()->isVisible();
        close_shown = dialog->cancel_button()->isVisible();
        add_mode = dialog->add_mode();
        parent = dialog->parentWidget();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    view->onBusAdd();
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(title, expected_title("Add bus"));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(eraser_hidden) << "no eraser for a new bus";
    EXPECT_TRUE(check_shown);
    EXPECT_TRUE(close_shown);
    EXPECT_TRUE(add_mode);
    EXPECT_EQ(parent, view.get());

    EXPECT_EQ(workspace->get_ui()->get_elements(), before);
    EXPECT_TRUE(workspace->get_file_info().saved);
    EXPECT_EQ(busses.count(), 0);
    // The dialog deletes itself on close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deletion is only a posted event until it is delivered; the line above delivers it, and
    // the guarded pointer then turns null.
    EXPECT_TRUE(opened.isNull());
    EXPECT_TRUE(view->findChildren<BusDialog*>().isEmpty());
}

// Every way of closing an existing bus's dialog but the eraser keeps the bus.
TEST_F(BusTest, EveryCloseButTheEraserLeavesTheWorkspaceUnchanged)
{
    list_bus();
    const QList<Element> before = workspace->get_ui()->get_elements();
    QSignalSpy busses(workspace.get(), &Workspace::bussesUpdated);
    struct way
    {
        const char* name;
        std::function<void(BusDialog&)> close;
    };
    // The check button is among them: it closes the dialog without applying anything. The last
    // entry reaches the same button through its keypad Enter shortcut.
    const way ways[] = {
        {"Escape", [](BusDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"window close", [](BusDialog& d) { d.close(); }},
        {"check button", [](BusDialog& d) { QTest::mouseClick(d.valid_button(), Qt::LeftButton); }},
        {"close button", [](BusDialog& d) { QTest::mouseClick(d.cancel_button(), Qt::LeftButton); }},
        {"keypad Enter", [](BusDialog& d) { QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier); }},
    };
    for (const way& each : ways) {
        for (const int id : {BusDialog::new_bus, listed_bus}) {
            // The dialog lives on the stack and is closed before it goes out of scope, so its
            // constructor must not ask for deletion on close. That belongs to the slot that opens
            // the dialog for the view.
            BusDialog dialog(workspace.get(), id, nullptr);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << "the shortcut needs the active window";
            each.close(dialog);
            // A shortcut clicks its button after the button's short press animation.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, test_wait::generous_ms))
                << each.name << " closes the dialog of bus " << id;
            EXPECT_EQ(workspace->get_ui()->get_elements(), before) << each.name << ' ' << id;
            EXPECT_TRUE(workspace->get_file_info().saved) << each.name << ' ' << id;
        }
    }
    // Covers all ten rounds, five ways of closing for each of the two ids.
    EXPECT_EQ(busses.count(), 0);
}

TEST_F(BusTest, TheEraserOfAnExistingBusRemovesItsRow)
{
    list_bus();
    QSignalSpy busses(workspace.get(), &Workspace::bussesUpdated);
    // Capturing has to start before the dialog is built, since the line checked below is logged by
    // its constructor.
    LogCapture log;
    BusDialog dialog(workspace.get(), listed_bus, nullptr);
    EXPECT_TRUE(log.debugLines().contains(QStringLiteral("BUS diablog id 7 7")));
    EXPECT_EQ(dialog.windowTitle(), expected_title("Edit bus"));
    EXPECT_FALSE(dialog.add_mode());
    dialog.show();
    ASSERT_TRUE(dialog.remove_button()->isVisible());
    QTest::mouseClick(dialog.remove_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(bus_listed());
    EXPECT_EQ(busses.count(), 1);

    // A new bus has no row: its eraser slot removes nothing.
    list_bus();
    // Cleared after the row is back in the list, so neither the first removal nor the new row
    // counts towards the check at the end.
    busses.clear();
    BusDialog adding(workspace.get(), BusDialog::new_bus, nullptr);
    // Called directly because the eraser is hidden for a new bus and could not be clicked.
    adding.onRemove();
    EXPECT_TRUE(bus_listed());
    EXPECT_EQ(busses.count(), 0);
}

TEST_F(BusTest, TheDialogIsLaidOutButHoldsNothing)
{
    BusDialog dialog(workspace.get(), BusDialog::new_bus, nullptr);
    EXPECT_EQ(dialog.bus_id(), BusDialog::new_bus);
    EXPECT_EQ(dialog.channel_count(), workspace->get_ui()->get_channels(Workspace_UI::all).size());
    // Keeps the comparison above from passing with zero on both sides.
    EXPECT_GT(dialog.channel_count(), 0);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // Colour 0 of the current theme is the background and colour 1 the text.
    EXPECT_EQ(dialog.styleSheet(), QStringLiteral("background-color: %1;border: none;color: %2;")
                                       .arg(Vel_widgets::Vel_color::getColor(0).name(),
                                            Vel_widgets::Vel_color::getColor(1).name()));
    EXPECT_EQ(dialog.focusPolicy(), Qt::StrongFocus);
    // Qt::Key_Enter is the key on the keypad; the main one is Qt::Key_Return and does not match
    // this shortcut.
    EXPECT_EQ(dialog.valid_button()->shortcut(), QKeySequence(Qt::Key_Enter));
    EXPECT_TRUE(dialog.name_edit()->text().isEmpty());

    // Labels: only "MSB" and "LSB" carry a text; the first label is the
    // 18-pixel title, the others are 14 pixels.
    QStringList texts;
    QList<int> sizes;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
        sizes << label->font().pixelSize();
    }
    // Sorted so that the result does not depend on the order in which the labels are found.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("LSB"), QStringLiteral("MSB")}));
    EXPECT_EQ(sizes.count(18), 1);
    // One label of 18 pixels and all others of 14 leaves no room for a third size.
    EXPECT_EQ(sizes.count(14), sizes.size() - 1);

    const QList<Vel_widgets::Vel_combobox*> boxes = dialog.combo_boxes();
    EXPECT_EQ(boxes.size(), 3);
    for (Vel_widgets::Vel_combobox* box : boxes) {
        EXPECT_EQ(box->count(), 0);
    }
    // The buttons carry icons only, so the identifiers below are what tells them apart.
    for (Vel_widgets::Vel_button* button : dialog.findChildren<Vel_widgets::Vel_button*>()) {
        EXPECT_TRUE(button->text().isEmpty());
    }
    EXPECT_EQ(dialog.remove_button()->iconIdentifier(), Vel_widgets::Vel_icon_id::eraser);
    EXPECT_EQ(dialog.valid_button()->iconIdentifier(), Vel_widgets::Vel_icon_id::check);
    EXPECT_EQ(dialog.cancel_button()->iconIdentifier(), Vel_widgets::Vel_icon_id::close);
    // A combo box choice changes nothing.
    list_bus();
    const QList<Element> before = workspace->get_ui()->get_elements();
    // The slot is called by hand, as the combo boxes are empty and offer nothing to choose.
    dialog.onBusWidthChanged(2);
    EXPECT_EQ(workspace->get_ui()->get_elements(), before);
}

TEST_F(BusTest, RendersInBothThemes)
{
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    // The colour object is shared by the whole program, so the theme found here is put back at the
    // end.
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        // No bus row is listed in this test; the id alone is enough to build and draw the dialog
        // in its edit form.
        for (const int id : {BusDialog::new_bus, listed_bus}) {
            BusDialog dialog(workspace.get(), id, nullptr);
            dialog.show();
            QImage image(dialog.size(), QImage::Format_ARGB32);
            dialog.render(&image);
            const bool dark = each == Vel_widgets::Vel_color::dark_theme;
            keep_bus_picture(image, QStringLiteral("bus_dialog_%1_%2")
                                        .arg(id == listed_bus ? "edit" : "add", dark ? "dark" : "light"));
            // A pixel near the corner shows the background. Lightness runs from 0 to 255, so below
            // 128 means dark and the light theme has to give 128 or more.
            EXPECT_EQ(image.pixelColor(2, 2).lightness() < 128, dark);
        }
    }
    colours->setTheme(theme);
}

TEST_F(BusTest, RemovingWithoutAChosenBusDoesNothing)
{
    list_bus();
    bind(10, 1.0);
    render();
    const Element grabbed = workspace->get_ui()->get_elements().at(workspace->get_ui()->index_of_channel(3));
    view->setPressedElement(grabbed, 0);
    const QList<Element> before = workspace->get_ui()->get_elements();
    QSignalSpy busses(workspace.get(), &Workspace::bussesUpdated);
    // The last argument is the chosen bus; no_id there means that the menu was opened over none.
    view->setMenuTarget(-1, -1, WorkspacePainter::no_id, WorkspacePainter::no_id);
    view->onBusRemove();
    EXPECT_EQ(workspace->get_ui()->get_elements(), before);
    // A removal would release the grabbed row, so it has to be still held when nothing was
    // removed.
    EXPECT_EQ(view->press_element(), grabbed);
    EXPECT_TRUE(workspace->get_file_info().saved);
    EXPECT_EQ(busses.count(), 0);
    // An empty element ends the grab.
    view->setPressedElement(Element(), 0);

    // Without a workspace a chosen bus is not removed either.
    WorkspacePainter unbound(nullptr);
    // The id is that of the row in the fixture's workspace, which this view is not bound to, so
    // the row has to stay.
    unbound.setMenuTarget(-1, -1, WorkspacePainter::no_id, listed_bus);
    unbound.onBusRemove();
    EXPECT_TRUE(bus_listed());
}

TEST_F(BusTest, RemovingAChosenBusDropsItsRowAndReleasesTheGrabbedRow)
{
    list_bus();
    bind(10, 1.0);
    render();
    // A row grabbed in the legend and moved over channel 1: both the grabbed
    // and the drop element are set.
    const int top1 = view->channel_top(1);
    // The distance between the tops of two neighbouring rows, used below to place the pointer.
    const int pitch = view->channel_top(2) - top1;
    ASSERT_GT(pitch, 0);
    view->setPressedElement(workspace->get_ui()->get_elements().at(workspace->get_ui()->index_of_channel(5)),
                            0);
    // Ten pixels above the middle of the row: with a pitch of 60 the pointer is 20 pixels below
    // the top of channel 1, still in its upper half.
    point_at(500, top1 + pitch / 2 - 10);
    render();
    // Both elements have to be set at this point, or the comparisons with an empty element further
    // down would pass without any reset.
    ASSERT_NE(view->drop_element(), Element());
    ASSERT_NE(view->press_element(), Element());

    QSignalSpy busses(workspace.get(), &Workspace::bussesUpdated);
    view->setMenuTarget(-1, -1, WorkspacePainter::no_id, listed_bus);
    view->onBusRemove();
    EXPECT_FALSE(bus_listed());
    EXPECT_EQ(busses.count(), 1);
    EXPECT_EQ(view->press_element(), Element());
    EXPECT_EQ(view->drop_element(), Element());
    // The hover state is cleared along with the grab, as it may refer to a row that has moved or
    // gone.
    EXPECT_EQ(view->hover_channel(), WorkspacePainter::no_id);
    EXPECT_EQ(view->hover_zone(), 0);
    EXPECT_TRUE(view->is_unlocked());
    // One more paint, so that drawing without the removed row is exercised too.
    render();
}

} // namespace
