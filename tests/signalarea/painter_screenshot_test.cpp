// Screenshots of the waveform view: the rectangle grabbed, the box that
// offers to save or copy the picture, the written file's format and the
// remembered folder. The tests answer the box themselves and stand in for
// the save dialog's answer.

#include "painter_fixture.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace painter_test {
namespace {

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// A view whose save dialog answers with `answer` and records how it was opened.
class ShotView : public WorkspacePainter
{
public:
    ShotView() : WorkspacePainter(nullptr) {}
    using WorkspacePainter::screenshot;

    // One entry is added for each time the view asks for a file name, so back() is the latest
    // request and an empty list means that no save dialog was wanted.
    struct dialog_call
    {
        QString start_path;
        QString filter;
    };
    QString answer;
    std::vector<dialog_call> dialogs;

protected:
    // Takes the place of the real dialog, so no file dialog opens and the save goes on with the
    // answer at once. An empty answer stands for a cancelled dialog.
    QString screenshotFileName(const QString& start_path, const QString& filter) override
    {
        dialogs.push_back({start_path, filter});
        return answer;
    }
};

// What a message box showed when the test answered it.
struct seen_box
{
    QString title;
    QString text;
    struct button
    {
        QString text;
        QMessageBox::ButtonRole role;
        // Holds no_icon when the button is not a Vel_button, so a plain button fails the icon
        // check instead of crashing the test.
        Vel_widgets::Vel_icon_id icon;
    };
    std::vector<button> buttons;
};

void keep_shot_picture(const QImage& image, const QString& name)
{
    // Pictures are kept for looking at only when the variable names a folder; no expectation
    // depends on them.
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// A 1000 x 600 view over a square wave of period 200 samples on every
// channel, shown on screen so that presses repaint at once.
class PainterScreenshot : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        auto made = std::make_unique<ShotView>();
        // The plain pointer is taken before ownership moves to `view`. It gives access to the
        // members that ShotView adds and stays valid as long as `view` is not replaced.
        shot = made.get();
        view = std::move(made);
        view->resize(1000, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        start_all_low();
        for (std::uint64_t channel = 0; channel < channels(); ++channel) {
            std::vector<std::pair<std::uint64_t, int>> edges;
            for (std::uint64_t s = 100; s < 2000; s += 100) {
                // The level at sample s is (s / 100) % 2: it rises at 100, falls at 200, and so on
                // up to the last edge at 1900, which rises.
                edges.emplace_back(s, static_cast<int>((s / 100) % 2));
            }
            add(channel, edges);
        }
        end_all(2000);
        bind(10, 0.5);
        render();
        // A known text on the clipboard lets a test tell "nothing was copied" from "a picture was
        // copied".
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ASSERT_TRUE(pictures.isValid());
    }

    void TearDown() override
    {
        // The theme belongs to an object shared by the whole program, so it is put back here,
        // where it is reached even if a test stops at an ASSERT.
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        PainterFixture::TearDown();
    }

    // Answers the next message box by the button with this text, after
    // noting what it showed and keeping its picture under `picture_name`.
    std::unique_ptr<modal_answer<QMessageBox>> answer_box(const QString& text, seen_box* seen = nullptr,
                                                          const QString& picture_name = QString())
    {
        // The handler runs after this function has returned, so the texts are captured by value.
        // `seen` is a bare pointer: what it points to must live until the box has been answered.
        return std::make_unique<modal_answer<QMessageBox>>([text, seen, picture_name](QMessageBox* box) {
            if (seen) {
                seen->title = box->windowTitle();
                seen->text = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    auto* vel = qobject_cast<Vel_widgets::Vel_button*>(button);
                    seen->buttons.push_back(
                        {button->text(), box->buttonRole(button),
                         vel ? vel->iconIdentifier() : Vel_widgets::Vel_icon_id::no_icon});
                }
            }
            if (!picture_name.isEmpty()) {
                keep_shot_picture(box->grab().toImage(), picture_name);
            }
            // The click comes last because it closes the box; its texts, roles and picture have to
            // be taken while it is still shown.
            click_box_button(box, text);
        });
    }

    // Takes the picture of these corners and copies it to the clipboard.
    QImage copied(const QPoint& a, const QPoint& b)
    {
        // The answer has to be in place before screenshot() is called, because the box comes up
        // and is answered inside that call. The count and the clipboard are read right after it.
        const auto answer = answer_box(QStringLiteral("Copy to clipboard"));
        shot->screenshot(a, b);
        EXPECT_EQ(answer->count(), 1);
        return QApplication::clipboard()->image();
    }

    QString saved_file(const QString& name) { return pictures.filePath(name); }

    // Takes the picture of the region (10, 20) - (50, 40) and answers
    // "Save as..." with `file_name`; an error box is answered with "Ok".
    // Returns whether an error box came.
    bool save_as(const QString& file_name, seen_box* error = nullptr, const QString& picture_name = QString())
    {
        shot->answer = file_name;
        std::unique_ptr<modal_answer<QMessageBox>> error_answer;
        // Two boxes can follow one another here. The answer to the error box is set up only after
        // the choice box has been clicked, so it cannot take the choice box itself. The captures
        // by reference are good because both boxes are over before this function returns.
        modal_answer<QMessageBox> choice([&](QMessageBox* box) {
            click_box_button(box, QStringLiteral("Save as..."));
            error_answer = answer_box(QStringLiteral("Ok"), error, picture_name);
        });
        shot->screenshot(QPoint(50, 40), QPoint(10, 20));
        EXPECT_EQ(choice.count(), 1);
        // `error_answer` is still null if the choice box never came, so it is tested before its
        // count is read.
        return error_answer && error_answer->count() == 1;
    }

    QString remembered() { return settings->getInitialDir(AppSettings::file_type::screenshot); }

    // Images of different formats never compare equal, and the clipboard or an image file may
    // return another format than the one painted. RGB32 also takes alpha out of the comparison.
    static QImage same_format(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

    // The folder is deleted with the fixture, and each test has its own fixture, so the files of
    // one test are not seen by another.
    QTemporaryDir pictures;
    ShotView* shot = nullptr;
};

TEST_F(PainterScreenshot, TheGrabCoversTheRectangleBetweenItsCorners)
{
    struct Row
    {
        const char* name;
        std::function<void()> take;
        QRect expected;
    };
    // The size is the plain difference of the corners, in either order: 50 - 10 = 40 wide and 40 -
    // 20 = 20 high. F12 therefore gives 999 x 599, one pixel less each way than the 1000 x 600 of
    // onScreenShot.
    const std::vector<Row> rows{
        {"corners (50, 40) and (10, 20)", [this] { shot->screenshot(QPoint(50, 40), QPoint(10, 20)); },
         QRect(10, 20, 40, 20)},
        {"corners (10, 20) and (50, 40)", [this] { shot->screenshot(QPoint(10, 20), QPoint(50, 40)); },
         QRect(10, 20, 40, 20)},
        {"F12", [this] { QTest::keyClick(view.get(), Qt::Key_F12); }, QRect(0, 0, 999, 599)},
        {"onScreenShot", [this] { view->onScreenShot(); }, QRect(0, 0, 1000, 600)},
        {"a region of two clicks",
         [this] {
             // Mode 7 waits for the first corner and mode 8 for the second. The second click takes
             // the picture, with the box answered on the way, and returns to mode 0. Corners (400,
             // 300) and (200, 250) make a region of 200 x 50.
             view->onScreenShotSelect();
             EXPECT_EQ(view->mode(), 7);
             QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
             EXPECT_EQ(view->mode(), 8);
             QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
             EXPECT_EQ(view->mode(), 0);
         },
         QRect(200, 250, 200, 50)},
    };
    for (const Row& row : rows) {
        // Clears the picture of the row before; otherwise a row that copied nothing could pass on
        // an old picture of the same size.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const auto answer = answer_box(QStringLiteral("Copy to clipboard"));
        row.take();
        EXPECT_EQ(answer->count(), 1) << row.name;
        const QImage picture = QApplication::clipboard()->image();
        ASSERT_EQ(picture.size(), row.expected.size()) << row.name;
        // Painted without the region veil: what the view shows there now.
        EXPECT_EQ(same_format(picture), same_format(render().copy(row.expected))) << row.name;
    }
}

// Equal corners give a rectangle of 0 x 0. The box still comes, and Cancel leads to no save
// dialog.
TEST_F(PainterScreenshot, TwoClicksOnOnePointStillOfferTheEmptyPicture)
{
    const auto answer = answer_box(QStringLiteral("Cancel"));
    shot->screenshot(QPoint(30, 30), QPoint(30, 30));
    EXPECT_EQ(answer->count(), 1);
    EXPECT_TRUE(shot->dialogs.empty());
}

TEST_F(PainterScreenshot, BoxOffersSaveCopyAndCancelInBothThemes)
{
    using Vel_widgets::Vel_icon_id;
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        seen_box seen;
        const QString picture_name = theme == Vel_widgets::Vel_color::light_theme
                                         ? QStringLiteral("screenshot_box_light")
                                         : QStringLiteral("screenshot_box_dark");
        const auto cancel = answer_box(QStringLiteral("Cancel"), &seen, picture_name);
        view->onScreenShot();
        ASSERT_EQ(cancel->count(), 1);
        EXPECT_EQ(seen.title, QCoreApplication::applicationName() + QStringLiteral(": Screenshot"));
        EXPECT_EQ(seen.text, QStringLiteral("Screenshot taken, choose action to continue:"));
        // Exactly three buttons, together with finding each of the three expected texts below,
        // rules out an extra or doubled button.
        ASSERT_EQ(seen.buttons.size(), 3u);
        for (const auto& [text, role, icon] : std::vector<seen_box::button>{
                 {QStringLiteral("Save as..."), QMessageBox::YesRole, Vel_icon_id::save},
                 {QStringLiteral("Copy to clipboard"), QMessageBox::ActionRole, Vel_icon_id::clipboard},
                 {QStringLiteral("Cancel"), QMessageBox::NoRole, Vel_icon_id::close}}) {
            // Buttons are looked up by text because their order in a message box depends on the
            // platform. The capture gives `text` a new name because a structured binding cannot be
            // captured directly before C++20.
            const auto found =
                std::find_if(seen.buttons.begin(), seen.buttons.end(),
                             [&wanted = text](const seen_box::button& b) { return b.text == wanted; });
            // Stops the test here, since `found` is dereferenced next.
            ASSERT_NE(found, seen.buttons.end()) << text.toStdString();
            EXPECT_EQ(found->role, role) << text.toStdString();
            EXPECT_EQ(found->icon, icon) << text.toStdString();
        }
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "Cancel copies nothing";
    }

    // Closing the box does nothing either.
    modal_answer<QMessageBox> close([](QMessageBox* box) { box->reject(); });
    view->onScreenShot();
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(shot->dialogs.empty()) << "no save dialog after Cancel or closing";
}

TEST_F(PainterScreenshot, SaveWritesTheFormatOfTheName)
{
    struct Row
    {
        QString name;
        QByteArray format;
    };
    // The ending decides the format, whatever its case. An unknown ending or none gives PNG data,
    // and the file keeps the name it was given: "shot.gif" holds a PNG.
    const std::vector<Row> rows{
        {QStringLiteral("shot.png"), "png"},   {QStringLiteral("shot.jpg"), "jpeg"},
        {QStringLiteral("Shot.JPEG"), "jpeg"}, {QStringLiteral("shot.gif"), "png"},
        {QStringLiteral("shot"), "png"},
    };
    // Painted once before the saves; it is the region that save_as() takes, from (10, 20), 40 wide
    // and 20 high.
    const QImage expected = same_format(render().copy(QRect(10, 20, 40, 20)));
    for (const Row& row : rows) {
        const QString path = saved_file(row.name);
        EXPECT_FALSE(save_as(path)) << row.name.toStdString();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), row.format) << row.name.toStdString();
        const QImage written = reader.read();
        ASSERT_EQ(written.size(), QSize(40, 20)) << row.name.toStdString();
        // JPEG loses detail, so only its format and size can be checked; PNG must give back the
        // same pixels.
        if (row.format == "png") {
            EXPECT_EQ(same_format(written), expected) << row.name.toStdString();
        }
    }
    // The dialog offers only the formats written.
    ASSERT_FALSE(shot->dialogs.empty());
    EXPECT_EQ(shot->dialogs.front().filter, QStringLiteral("PNG(*.png);; JPEG(*.jpg *.jpeg)"));
}

TEST_F(PainterScreenshot, FolderIsRememberedOnlyAfterASuccessfulSave)
{
    // Nothing remembered yet: the dialog starts in the home folder.
    EXPECT_FALSE(save_as(QString()));
    ASSERT_EQ(shot->dialogs.size(), 1u);
    EXPECT_EQ(shot->dialogs.back().start_path, QDir::homePath() + QStringLiteral("/untitled.png"));
    EXPECT_TRUE(QDir(pictures.path()).isEmpty()) << "an empty answer saves nothing";

    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("first")));
    const QString first = saved_file(QStringLiteral("first"));
    EXPECT_FALSE(save_as(first + QStringLiteral("/a.png")));
    EXPECT_EQ(remembered(), first);

    // A write that fails is reported and leaves the remembered folder.
    seen_box error;
    // The folder "missing" is never created, so the write fails, and save_as() returns true for
    // the error box.
    const QString missing = pictures.filePath(QStringLiteral("missing/b.png"));
    EXPECT_TRUE(save_as(missing, &error, QStringLiteral("screenshot_error_box")));
    EXPECT_EQ(shot->dialogs.back().start_path, first + QStringLiteral("/untitled.png"));
    EXPECT_EQ(error.title, QCoreApplication::applicationName() + QStringLiteral(": Screenshot"));
    EXPECT_TRUE(error.text.contains(QDir::toNativeSeparators(missing))) << error.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(remembered(), first);

    // The next save dialog starts in the folder of the last saved picture.
    EXPECT_FALSE(save_as(QString()));
    EXPECT_EQ(shot->dialogs.back().start_path, first + QStringLiteral("/untitled.png"));
}

TEST_F(PainterScreenshot, UnboundViewTakesOnlyTheKeyPicture)
{
    // A null second argument leaves the view without a workspace. onScreenShot() then does
    // nothing, while screenshot() with corners and the F12 key still offer a picture.
    view->workspaceChanged(workspace.get(), nullptr);
    auto none = answer_box(QStringLiteral("Cancel"));
    view->onScreenShot();
    EXPECT_EQ(none->count(), 0) << "no picture of the whole view without a workspace";
    // This answer was never used. It has to go before copied() sets up its own, or it could answer
    // that box with Cancel.
    none.reset();
    const QImage picture = copied(QPoint(0, 0), QPoint(999, 599));
    EXPECT_EQ(picture.size(), QSize(999, 599));
    const auto key = answer_box(QStringLiteral("Cancel"));
    QTest::keyClick(view.get(), Qt::Key_F12);
    EXPECT_EQ(key->count(), 1);
}

} // namespace
} // namespace painter_test
