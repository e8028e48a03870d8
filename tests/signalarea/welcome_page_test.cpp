// The welcome page: its five pictures, the text block laid out for the
// page's width, the button's press and click-log line, and the veil of the
// colour theme over the picture.

#include "common/log_capture.h"
#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/signalarea/welcome_page.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

const QString welcome_text = QStringLiteral("Zelvaro is ready. Are you ?");

QImage render_welcome(WelcomePage& page)
{
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    page.render(&image);
    return image;
}

// The mean difference, over a grid of points of the drawn picture, between
// what the page drew and the named picture scaled to the drawn size under
// the light theme's veil; -1 when no picture was drawn.
double picture_difference(const WelcomePage& page, const QImage& drawn)
{
    const QRect picture = page.picture_rect();
    if (picture.isEmpty())
        return -1;
    const QImage source = QPixmap(page.picture_path())
                              .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .toImage();
    const QColor veil = Vel_widgets::Vel_color::getColor(0);
    const int alpha = 197;
    auto blend = [&](int under, int over) { return (under * (255 - alpha) + over * alpha) / 255; };
    double total = 0;
    int points = 0;
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            const QColor want = source.pixelColor(x, y);
            const QColor got = drawn.pixelColor(picture.topLeft() + QPoint(x, y));
            total += std::abs(got.red() - blend(want.red(), veil.red())) +
                     std::abs(got.green() - blend(want.green(), veil.green())) +
                     std::abs(got.blue() - blend(want.blue(), veil.blue()));
            points += 3;
        }
    }
    return total / points;
}

// Restores the colour theme a test changed.
class WelcomeTheme : public ::testing::Test
{
protected:
    void TearDown() override { Vel_widgets::Vel_color::instance()->setTheme(theme); }
    const int theme = Vel_widgets::Vel_color::instance()->getTheme();
};

TEST(WelcomePictures, AllFiveAreInTheResourcesAndEachIsChosen)
{
    WelcomePage first(nullptr); // registers the pictures
    for (int number = 1; number <= 5; ++number) {
        const QPixmap picture(QStringLiteral(":/images/welcome_screen/welcome_screen_%1").arg(number));
        EXPECT_FALSE(picture.isNull()) << number;
        EXPECT_GE(picture.width(), 640) << number;
    }
    std::set<QString> chosen;
    for (int i = 0; i < 400 && chosen.size() < 5; ++i) {
        WelcomePage page(nullptr);
        chosen.insert(page.picture_path());
        page.generateNewPage();
        chosen.insert(page.picture_path());
    }
    std::set<QString> all;
    for (int number = 1; number <= 5; ++number) {
        all.insert(QStringLiteral(":/images/welcome_screen/welcome_screen_%1").arg(number));
    }
    EXPECT_EQ(chosen, all);
}

TEST(WelcomeLayout, ANarrowPageWrapsTheTextAndShrinksThePicture)
{
    struct laid_out
    {
        QRect picture;
        QRect text;
        QRect button;
    };
    auto lay_out = [](int width, int height) {
        WelcomePage page(nullptr);
        page.resize(width, height);
        page.show();
        render_welcome(page);
        return laid_out{page.picture_rect(), page.text_rect(), page.button()->geometry()};
    };
    const QFontMetrics metrics(WelcomePage(nullptr).font());
    const int single = metrics.horizontalAdvance(welcome_text);
    const int line =
        metrics.boundingRect(QRect(0, 0, single, 10000), Qt::TextWordWrap | Qt::AlignCenter, welcome_text)
            .height();

    const laid_out wide = lay_out(1400, 800);
    const laid_out narrow = lay_out(single / 2, 800);
    EXPECT_EQ(wide.text.height(), line) << "one line";
    EXPECT_GT(narrow.text.height(), line) << "wrapped";
    EXPECT_LE(narrow.picture.width(), single / 2);
    EXPECT_LT(narrow.picture.width(), wide.picture.width());
    EXPECT_LT(narrow.picture.height(), wide.picture.height());
    for (const laid_out& each : {wide, narrow}) {
        ASSERT_FALSE(each.picture.isEmpty());
        // The picture keeps its shape; the text lies under it and the button
        // 30 pixels under the text, centred.
        EXPECT_NEAR(each.picture.width() * 540.0 / 960.0, each.picture.height(), 1.5);
        EXPECT_EQ(each.text.top(), each.picture.bottom() + 1);
        EXPECT_EQ(each.button.top(), each.text.bottom() + 1 + 30);
        EXPECT_LE(std::abs(each.button.center().x() - each.text.center().x()), 1);
    }
}

TEST(WelcomeButton, EachPressAsksOnceAndIsLogged)
{
    WelcomePage page(nullptr);
    page.resize(900, 600);
    page.show();
    QSignalSpy asked(&page, &WelcomePage::buttonAddClicked);
    LogCapture log;
    const QString line = QStringLiteral("\"Mainwindow/WelcomePage/Create_Workspace\" clicked");
    for (int press = 1; press <= 2; ++press) {
        QTest::mousePress(page.button(), Qt::LeftButton);
        EXPECT_EQ(asked.count(), press) << "on press";
        QTest::mouseRelease(page.button(), Qt::LeftButton);
        EXPECT_EQ(asked.count(), press) << "not again on release";
        EXPECT_EQ(log.infoLines().count(line), press);
    }
    EXPECT_EQ(page.button()->text(), QStringLiteral("Create Workspace"));
}

// A page shown anew draws the picture it names, whether the reading ahead of
// that picture has ended or not, and the same picture again at another size.
TEST_F(WelcomeTheme, EachNewPageDrawsThePictureItNamesAtEverySize)
{
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    WelcomePage page(nullptr);
    page.resize(1400, 600);
    page.show();
    QString shown = page.picture_path();
    int changes = 0;
    for (int round = 0; round < 60 && changes < 4; ++round) {
        if (round % 2 == 1) {
            // The next picture has been read ahead and handed to the page.
            ASSERT_TRUE(test_wait::until_serving_events(
                [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
            QCoreApplication::processEvents();
        }
        page.generateNewPage();
        changes += page.picture_path() != shown ? 1 : 0;
        shown = page.picture_path();
        for (const QSize size : {QSize(1400, 600), QSize(900, 700), QSize(1400, 600)}) {
            page.resize(size);
            const double difference = picture_difference(page, render_welcome(page));
            EXPECT_GE(difference, 0) << round;
            EXPECT_LT(difference, 2) << round << ' ' << shown.toStdString();
        }
    }
    EXPECT_EQ(changes, 4);
}

// The page's own white under the veil, and the picture's middle pixel as the
// veil blends it: the light theme's background at alpha 197, or black at
// the alpha of the dark background's black component.
TEST_F(WelcomeTheme, TheVeilFollowsTheTheme)
{
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(each);
        const bool dark = each == Vel_widgets::Vel_color::dark_theme;
        const QColor background = Vel_widgets::Vel_color::getColor(0);
        const QColor veil = dark ? QColor(0, 0, 0) : background;
        const int alpha = dark ? background.black() : 197;
        EXPECT_EQ(background.black() >= 126, dark);

        WelcomePage page(nullptr);
        page.resize(1400, 600); // the picture takes the height, with room beside it
        page.show();
        page.themeChanged();
        const QImage image = render_welcome(page);
        const QString name =
            dark ? QStringLiteral("welcome_page_dark") : QStringLiteral("welcome_page_light");
        const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }

        auto blend = [&](int under, int over) { return (under * (255 - alpha) + over * alpha) / 255; };
        auto expect_near = [&](QColor got, QColor under, const char* where) {
            EXPECT_LE(std::abs(got.red() - blend(under.red(), veil.red())), 2) << where << ' ' << dark;
            EXPECT_LE(std::abs(got.green() - blend(under.green(), veil.green())), 2) << where << ' ' << dark;
            EXPECT_LE(std::abs(got.blue() - blend(under.blue(), veil.blue())), 2) << where << ' ' << dark;
        };
        const QRect picture = page.picture_rect();
        ASSERT_GT(picture.left(), 10);
        expect_near(image.pixelColor(5, 5), Qt::white, "page");
        const QImage source = QPixmap(page.picture_path())
                                  .scaled(picture.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .toImage();
        ASSERT_EQ(source.size(), picture.size());
        const QPoint middle(picture.width() / 2, picture.height() / 2);
        expect_near(image.pixelColor(picture.topLeft() + middle), source.pixelColor(middle), "picture");
    }
}

} // namespace
