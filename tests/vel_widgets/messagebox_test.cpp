#include "test_helpers.h"

#include "common/each_theme.h"
#include "common/picture_file.h"
#include "common/wait_serving_events.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Vel_widgets;

namespace {

qreal logicalHeight(const QPixmap& pixmap)
{
    return pixmap.height() / pixmap.devicePixelRatio();
}

// Where a box and its buttons were on the screen while it showed.
struct placement
{
    QRect area;
    QRect frame;
    QList<QRect> buttons;
};

// Gives the box Ok and Cancel and runs it: once it shows, `shown` runs
// (it may change the box and wait for it), the box's picture is saved and
// its place taken, then Cancel closes it.
placement runShown(Vel_messagebox& box, const QString& picture, const std::function<void()>& shown)
{
    auto* ok = new Vel_button(&box, Vel_icon_id::check, QStringLiteral("Ok"));
    auto* cancel = new Vel_button(&box, Vel_icon_id::close, QStringLiteral("Cancel"));
    box.addButton(ok, QMessageBox::AcceptRole);
    box.addButton(cancel, QMessageBox::RejectRole);
    placement seen;
    QTimer::singleShot(0, &box, [&] {
        shown();
        seen.area = box.screen()->availableGeometry();
        seen.frame = box.frameGeometry();
        for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
            seen.buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        box.grab().save(pictureFile(picture));
        cancel->click();
    });
    box.exec();
    return seen;
}

// The box within the screen's available area, its buttons on it.
void expectOnScreen(const placement& seen)
{
    EXPECT_TRUE(seen.area.contains(seen.frame)) << seen.frame.width() << " x " << seen.frame.height();
    for (const QRect& button : seen.buttons) {
        EXPECT_TRUE(seen.area.contains(button));
        EXPECT_TRUE(seen.frame.contains(button));
    }
}

// The text of the box's views that show, each as it reads without its line
// breaks.
QStringList viewedTexts(const Vel_messagebox& box)
{
    QStringList texts;
    for (QWidget* view : box.findChildren<QWidget*>(QLatin1String(Vel_messagebox::long_text_view_name))) {
        if (!view->isVisible())
            continue;
        QString text;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view))
            text = plain->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(view))
            text = rich->toPlainText();
        texts << text.remove(QLatin1Char('\n'));
    }
    return texts;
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
            QPlainTextEdit* view = nullptr;
            QString viewed;
            bool reaches_end = false;
            const QString name =
                QStringLiteral("messagebox_long_%1_%2.png")
                    .arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('_')),
                         theme == Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark"));
            const placement seen = runShown(box, name, [&] {
                view = box.findChild<QPlainTextEdit*>(QLatin1String(Vel_messagebox::long_text_view_name));
                if (view != nullptr && view->isVisible()) {
                    viewed = view->toPlainText();
                    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                    const QPoint bottom(0, view->viewport()->height() - 1);
                    reaches_end = view->cursorForPosition(bottom).block() == view->document()->lastBlock();
                }
            });
            EXPECT_EQ(box.windowTitle(), r.shown_title);
            expectOnScreen(seen);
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

// Rich text (text, informative text, Markdown) of hundreds of lines, and
// texts that grow once the box shows (through the box or a QMessageBox
// pointer): the box keeps within the screen with its buttons on it, and the
// whole text reads in a view that scrolls, markup as formatting.
TEST(MessageBox, ARichOrGrowingTextFitsTheScreenWithTheButtonsOnIt)
{
    auto lines = [](int count, const QString& line, const QString& separator) {
        QStringList all;
        for (int i = 1; i <= count; ++i)
            all << line.arg(i);
        return all.join(separator);
    };
    // Far more lines than the screen has room for: a label lays out every
    // one of them.
    const QString rich = lines(600, QStringLiteral("Line %1"), QStringLiteral("<br>"));
    const QString markdown = lines(600, QStringLiteral("Line %1"), QStringLiteral("\n\n"));
    const QString plain = lines(5000, QStringLiteral("Line %1"), QStringLiteral("\n"));
    const QString short_lines = lines(300, QStringLiteral("%1"), QStringLiteral("\n"));
    const QString read = lines(600, QStringLiteral("Line %1"), QString());
    using change = std::function<void(Vel_messagebox&)>;
    struct row
    {
        const char* what;
        change before_show;
        change once_shown;
        QString viewed;
    };
    const change rich_text = [&](Vel_messagebox& box) {
        box.setTextFormat(Qt::RichText);
        box.setText(rich);
    };
    const change rich_informative = [&](Vel_messagebox& box) { box.setInformativeText(rich, Qt::RichText); };
    const change markdown_text = [&](Vel_messagebox& box) {
        box.setTextFormat(Qt::MarkdownText);
        box.setText(markdown);
    };
    const QString plain_read = QString(plain).remove(QLatin1Char('\n'));
    const QString short_read = QString(short_lines).remove(QLatin1Char('\n'));
    const row rows[] = {
        {"rich text", rich_text, {}, read},
        {"rich informative text", rich_informative, {}, read},
        {"markdown text", markdown_text, {}, read},
        {"plain text set once shown", {}, [&](Vel_messagebox& box) { box.setText(plain); }, plain_read},
        {"short lines set once shown",
         {},
         [&](Vel_messagebox& box) { box.setText(short_lines); },
         short_read},
        {"rich text set once shown", {}, rich_text, read},
        {"rich informative text set once shown", {}, rich_informative, read},
        {"short lines set through QMessageBox once shown",
         {},
         [&](Vel_messagebox& box) { static_cast<QMessageBox&>(box).setText(short_lines); },
         short_read},
    };
    in_each_theme([&](const QString& theme) {
        for (const row& r : rows) {
            SCOPED_TRACE(r.what);
            Vel_messagebox box(Vel_messagebox::Error, QStringLiteral("Report"), QStringLiteral("Working..."));
            if (r.before_show)
                r.before_show(box);
            QStringList viewed;
            const QString name =
                QStringLiteral("messagebox_fit_%1_%2.png")
                    .arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('_')), theme);
            const placement seen = runShown(box, name, [&] {
                if (r.once_shown)
                    r.once_shown(box);
                // Fitted as the change is made, or once the box has
                // measured it.
                EXPECT_TRUE(test_wait::until_serving_events([&] {
                    viewed = viewedTexts(box);
                    return viewed.contains(r.viewed);
                })) << viewed.size()
                    << " views";
            });
            expectOnScreen(seen);
        }
    });
}

// The details button QMessageBox makes for a detailed text has the kit's
// button look: its height, font, outline and fill, the accent under the
// pointer. A click on it still shows the details.
TEST(MessageBox, TheDetailsButtonLooksAsTheKitsButtonsAndShowsTheDetails)
{
    in_each_theme([](const QString& theme) {
        Vel_messagebox box(Vel_messagebox::Error, QStringLiteral("Save file"),
                           QStringLiteral("The file could not be written."));
        box.setDetailedText(QStringLiteral("Disk full\nWhile writing the capture"));
        const placement seen = runShown(box, QStringLiteral("messagebox_details_%1.png").arg(theme), [&] {
            QPushButton* details = nullptr;
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QStringLiteral("Show Details..."))
                    details = qobject_cast<QPushButton*>(button);
            }
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(details->height(), button_row::row_height);
            EXPECT_EQ(details->font().family(), kitFont().family());
            EXPECT_EQ(details->font().pixelSize(), kitFont().pixelSize());
            const QPoint fill_point(6, 17); // inside the outline, left of the icon
            const QRect outline_column(1, 10, 1, 15);
            QImage image = renderWidget(details);
            EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()),
                      Vel_color::getColor(Vel_color::Role::Background));
            EXPECT_TRUE(
                containsColor(image, Vel_color::getColor(Vel_color::Role::ButtonText), outline_column));
            setHovered(details, true);
            image = renderWidget(details);
            EXPECT_EQ(pixelAt(image, fill_point.x(), fill_point.y()),
                      Vel_color::getColor(Vel_color::Role::Accent));
            setHovered(details, false);

            const QString shown_label = details->text();
            QTest::mouseClick(details, Qt::LeftButton, Qt::NoModifier, details->rect().center());
            EXPECT_NE(details->text(), shown_label);
            bool details_shown = false;
            for (QTextEdit* text : box.findChildren<QTextEdit*>()) {
                if (text->isVisible() && text->toPlainText().startsWith(QStringLiteral("Disk full")))
                    details_shown = true;
            }
            EXPECT_TRUE(details_shown);
        });
        expectOnScreen(seen);
    });
}
