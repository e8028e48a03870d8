#include "test_helpers.h"

#include "common/picture_file.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

qreal logicalHeight(const QPixmap& pixmap)
{
    return pixmap.height() / pixmap.devicePixelRatio();
}

} // namespace

TEST(MessageBox, EachTypeShowsItsOwnIconFortyPixelsHigh)
{
    QList<QImage> pictures;
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(type);
        Vel_messagebox box(type, QStringLiteral("Rename channels"), QStringLiteral("Rename all channels?"));
        const QPixmap icon = box.iconPixmap();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(logicalHeight(icon), 40);
        EXPECT_GT(icon.width(), 0);
        pictures << icon.toImage();
    }
    // Four different pictures.
    for (int a = 0; a < pictures.size(); ++a) {
        for (int b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << a << " and " << b;
    }
}

TEST(MessageBox, TitleTextAndFont)
{
    Vel_messagebox box(3, QStringLiteral("Rename channels"), QStringLiteral("Rename all channels?"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Rename channels"));
    EXPECT_EQ(box.text(), QStringLiteral("Rename all channels?"));
    EXPECT_EQ(box.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(box.font().pixelSize(), 14);
    EXPECT_EQ(box.parent(), nullptr);
    EXPECT_TRUE(box.buttons().isEmpty());
}

TEST(MessageBox, UnknownTypeShowsNoIcon)
{
    Vel_messagebox box(7, QStringLiteral("Notice"), QStringLiteral("Some text"));
    EXPECT_TRUE(box.iconPixmap().isNull());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Notice"));
    EXPECT_EQ(box.text(), QStringLiteral("Some text"));
}

TEST(MessageBox, DarkThemeColours)
{
    ThemeGuard dark(Vel_color::dark_theme);
    Vel_messagebox box(0, QStringLiteral("Information"), QStringLiteral("Capture finished"));
    box.resize(300, 150);
    const QImage image = renderWidget(&box);
    EXPECT_EQ(pixelAt(image, 2, 2), QColor(0x40, 0x40, 0x40));
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    label->ensurePolished();
    EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(0xff, 0xff, 0xff));
    EXPECT_TRUE(containsColor(image, QColor(0xff, 0xff, 0xff), label->geometry()));
}

TEST(MessageBox, CallersAddKitButtonsAndReadTheClickedOne)
{
    Vel_messagebox box(3, QStringLiteral("Question"), QStringLiteral("Save the workspace?"));
    auto* yes = new Vel_button(&box, Vel_icon_id::check, QStringLiteral("Yes"));
    auto* no = new Vel_button(&box, Vel_icon_id::close, QStringLiteral("No"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(no, QMessageBox::NoRole);
    QTimer::singleShot(0, no, [no] { no->click(); });
    box.exec();
    EXPECT_EQ(box.clickedButton(), no);
}

// Texts of outside origin (file names, scripts, server replies) go into
// boxes as they are: markup in them is shown as written and names nothing
// that gets read. A caller's own markup is kept where it says so.
TEST(MessageBox, TextsArePlainUnlessTheCallerHandsMarkup)
{
    const QString outside = QStringLiteral("This file <img src=R.png>fn <b>x</b> is already open.");
    Vel_messagebox box(Vel_messagebox::Error, QStringLiteral("Open file"), outside);
    box.setInformativeText(outside);
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), outside);

    // Set through QMessageBox itself, the informative text is plain too once shown.
    Vel_messagebox other(Vel_messagebox::Warning, QString(), QStringLiteral("Update"));
    static_cast<QMessageBox&>(other).setInformativeText(QStringLiteral("<i>reply</i>"));
    QTimer::singleShot(0, &other, [&other] { other.reject(); });
    other.exec();
    auto* shown = other.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);

    Vel_messagebox own(Vel_messagebox::Error, QStringLiteral("Save file"), QStringLiteral("Not saved."));
    own.setInformativeText(QStringLiteral("Error <br> The file could not be written."), Qt::RichText);
    own.setTextFormat(Qt::RichText);
    EXPECT_EQ(own.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
              Qt::RichText);
    EXPECT_EQ(own.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->textFormat(), Qt::RichText);
}

// A long text (a path of 200,000 characters with no blank, a script's error
// of many lines) and a title of a letter under 100,000 accents: the box fits
// the screen's available area with its buttons on it, and the whole text is
// in a view that scrolls to its end, laid out a block at a time. An ordinary
// box keeps its label.
TEST(MessageBox, ALongTextAndTitleFitTheScreenWithTheButtonsOnIt)
{
    QString lines;
    for (int i = 1; i <= 400; ++i)
        lines += QStringLiteral("Line %1 of the script's error\n").arg(i);
    lines.chop(1);
    const QString accents = QStringLiteral("a") + QString(100000, QChar(0x0301));
    struct row
    {
        const char* what;
        QString title;
        QString text;
        bool in_view;
        QString shown_title;
    };
    const row rows[] = {
        {"long path", accents, QStringLiteral("/home/user/captures/") + QString(199980, QLatin1Char('x')),
         true, QStringLiteral("a") + QString(marks_per_character, QChar(0x0301)) + QChar(0x2026)},
        {"many lines", QStringLiteral("Script error"), lines, true, QStringLiteral("Script error")},
        {"ordinary", QStringLiteral("Question"), QStringLiteral("Save the workspace?"), false,
         QStringLiteral("Question")},
    };
    for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (theme == Vel_color::light_theme ? " light" : " dark"));
            Vel_messagebox box(Vel_messagebox::Error, r.title, r.text);
            auto* ok = new Vel_button(&box, Vel_icon_id::check, QStringLiteral("Ok"));
            auto* cancel = new Vel_button(&box, Vel_icon_id::close, QStringLiteral("Cancel"));
            box.addButton(ok, QMessageBox::AcceptRole);
            box.addButton(cancel, QMessageBox::RejectRole);
            QRect area;
            QRect frame;
            QList<QRect> buttons;
            QPlainTextEdit* view = nullptr;
            QString viewed;
            bool reaches_end = false;
            QTimer::singleShot(0, &box, [&] {
                area = box.screen()->availableGeometry();
                frame = box.frameGeometry();
                for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
                    buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
                const QString name =
                    QStringLiteral("messagebox_long_%1_%2.png")
                        .arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('_')),
                             theme == Vel_color::light_theme ? QStringLiteral("light")
                                                             : QStringLiteral("dark"));
                box.grab().save(pictureFile(name));
                view = box.findChild<QPlainTextEdit*>(QLatin1String(Vel_messagebox::long_text_view_name));
                if (view != nullptr && view->isVisible()) {
                    viewed = view->toPlainText();
                    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                    const QPoint bottom(0, view->viewport()->height() - 1);
                    reaches_end = view->cursorForPosition(bottom).block() == view->document()->lastBlock();
                }
                cancel->click();
            });
            box.exec();
            EXPECT_EQ(box.windowTitle(), r.shown_title);
            EXPECT_TRUE(area.contains(frame)) << frame.width() << " x " << frame.height();
            for (const QRect& button : buttons) {
                EXPECT_TRUE(area.contains(button));
                EXPECT_TRUE(frame.contains(button));
            }
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->isHidden(), r.in_view);
            EXPECT_EQ(box.text(), r.text);
            if (!r.in_view) {
                EXPECT_EQ(view, nullptr);
                continue;
            }
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(viewed.remove(QLatin1Char('\n')), QString(r.text).remove(QLatin1Char('\n')));
            EXPECT_TRUE(reaches_end) << "scrolled to its end, the view shows the text's last line";
        }
    }
}
