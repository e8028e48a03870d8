#include "test_helpers.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QLabel>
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
