/*
 * Checks the two message boxes that workspace_boxes builds, a yes/no question and an error, by
 * their window titles, their button captions and, for the question, the text. Both tests set the
 * application name before making the box, because the expected titles begin with it, and end by
 * rendering the box to a PNG beside the test binary.
 */
#include "highlevel/workspace/message_boxes.h"

#include "vel_widgets/controls/vel_messagebox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Keeps the order of buttons(), so comparing the result with a list checks the number and order of
// the buttons as well as their captions.
QStringList button_texts(const Vel_widgets::Vel_messagebox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) {
        texts << button->text();
    }
    return texts;
}

// Renders a box offscreen to a picture kept with the build for a look.
void render(Vel_widgets::Vel_messagebox& box, const QString& name)
{
    box.show();
    // Lets the events queued by show() run before the box is grabbed.
    QCoreApplication::processEvents();
    const QPixmap picture = box.grab();
    box.hide();
    EXPECT_FALSE(picture.isNull());
    picture.save(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

TEST(WorkspaceBoxes, QuestionIsAWarningWithYesAndNo)
{
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    const auto box = workspace_boxes::make_yes_no_box(
        QStringLiteral("New device 6403124A0002 detected, would you like to connect it ?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Zelvaro: Warning"));
    EXPECT_EQ(button_texts(*box), (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(box->text().contains(QStringLiteral("6403124A0002")));
    render(*box, QStringLiteral("workspace_yes_no_box.png"));
}

TEST(WorkspaceBoxes, ErrorHasOneOkButton)
{
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    const auto box = workspace_boxes::make_error_box(
        QStringLiteral("D2XX Error : \nFTDI Error (Code error: 4, FT_IO_ERROR)"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Zelvaro: Error"));
    EXPECT_EQ(button_texts(*box), QStringList{QStringLiteral("Ok")});
    render(*box, QStringLiteral("workspace_error_box.png"));
}

} // namespace
