/*
 * Builds five file message boxes through make_box and checks them against a table of expected
 * titles, opening texts and button labels. Each table row makes its own box, checks its
 * properties, then shows it without a modal loop, grabs it into a picture and hides it again. The
 * troubles boxes also carry a list of what was left out and are drawn a second time in the dark
 * theme. The theme belongs to one shared instance, so it has to be back to light before the next
 * row is built.
 */
#include "highlevel/workspace/workspace_file_boxes.h"

#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

using box = workspace_file_boxes::box;

// Keeps the order of buttons(), so comparing the result with a row checks the order of the labels
// as well as their wording.
QStringList file_box_buttons(const Vel_widgets::Vel_messagebox& message)
{
    QStringList texts;
    for (QAbstractButton* button : message.buttons()) {
        texts << button->text();
    }
    return texts;
}

// Each box's title, text and buttons; rendered offscreen for a look.
TEST(WorkspaceFileBoxes, EachBoxHasItsTitleTextAndButtons)
{
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    struct row
    {
        box which;
        const char* title;
        // Compared with startsWith, so a box may say more after these words and still pass.
        const char* text_start;
        QStringList buttons;
        const char* picture;
    };
    const QStringList close{QStringLiteral("Close")};
    const row rows[] = {
        {box::corrupted_file, "Zelvaro: corrupted file", "The file you're trying to load is corrupted.",
         close, "workspace_corrupted_file_box.png"},
        {box::too_old_file,
         "Zelvaro: too old file",
         "The file you're trying to load is not supported.",
         {QStringLiteral("Close"), QStringLiteral("Check on website")},
         "workspace_too_old_file_box.png"},
        {box::troubles, "Zelvaro: troubles when charging file", "Configurations may not be correctly loaded.",
         close, "workspace_troubles_box.png"},
        {box::troubles_old, "Zelvaro: troubles when charging old file",
         "Configurations may not be correctly loaded.", close, "workspace_troubles_old_box.png"},
        {box::old_product, "Zelvaro: Open file", "Fennic-2 workspaces cannot be openned", close,
         "workspace_old_product_box.png"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.title);
        int website_presses = 0;
        // The troubles boxes say below their text what was left out.
        const bool troubles = r.which == box::troubles || r.which == box::troubles_old;
        const QString left_out = troubles ? QStringLiteral("Left out of the workspace:\n- Trigger steps\n"
                                                           "- Device settings")
                                          : QString();
        // The callback counts into website_presses by reference; the counter is declared first and
        // so outlives the box.
        const auto message = workspace_file_boxes::make_box(
            r.which, [&] { ++website_presses; }, left_out);
        EXPECT_EQ(message->windowTitle(), QString::fromLatin1(r.title));
        EXPECT_TRUE(message->text().startsWith(QString::fromLatin1(r.text_start)));
        EXPECT_EQ(message->informativeText(), left_out);
        EXPECT_EQ(file_box_buttons(*message), r.buttons);
        if (r.which == box::too_old_file) {
            // Index 1 is "Check on website" in this row's button list. The signal is emitted
            // directly, so the count can be read on the next line without serving events.
            emit message->buttons().at(1)->pressed();
            EXPECT_EQ(website_presses, 1);
        }
        message->show();
        // Lets the pending show and layout events run before the box is grabbed.
        QCoreApplication::processEvents();
        const QPixmap picture = message->grab();
        message->hide();
        EXPECT_FALSE(picture.isNull());
        picture.save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(r.picture)));
        if (troubles) {
            // The list of what was left out, in the dark theme as well.
            Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::dark_theme);
            // Built after the theme change, so that the box is made in the dark theme from the
            // start. Nothing presses a button here, hence the empty callback.
            const auto dark = workspace_file_boxes::make_box(r.which, {}, left_out);
            dark->show();
            QCoreApplication::processEvents();
            const QPixmap dark_picture = dark->grab();
            dark->hide();
            // Set back before the expectation, so the next row is drawn in the light theme
            // whatever the outcome here.
            Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
            EXPECT_FALSE(dark_picture.isNull());
            dark_picture.save(QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("dark_") + QString::fromLatin1(r.picture)));
        }
    }
}

} // namespace
