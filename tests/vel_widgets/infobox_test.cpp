/*
 * Checks an info box, a line edit and a progress bar by what a user would see: their size after a
 * change and the colours in a rendered picture. A test builds the widget inside a plain window,
 * gives it a fixed size, changes its text or state, then reads geometry, signals or single pixels.
 * Expected sizes come from the kit font's metrics and expected colours from the current theme, so
 * no font measurement is written into the tests. Sample points and areas are fixed, so they hold
 * only for the sizes set just before them.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_progressbar.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Vel_widgets;

TEST(InfoBox, OneLineKeepsTheWidthAndFitsTheHeight)
{
    QWidget window;
    Vel_infobox box(&window, QString());
    box.resize(300, 35);
    // Attached after the resize, so the count covers what setText() emits and nothing earlier.
    QSignalSpy adjusted(&box, &Vel_infobox::sizeAdjusted);
    box.setText(QStringLiteral("Sampling rate too low."));
    EXPECT_EQ(adjusted.count(), 1);

    const QFontMetrics metrics(kitFont());
    EXPECT_EQ(box.width(), 300);
    // One line of text plus 20 pixels. Minimum and maximum height are then equal, which pins the
    // height to the text.
    EXPECT_EQ(box.minimumHeight(), metrics.height() - metrics.lineWidth() + 20);
    EXPECT_EQ(box.maximumHeight(), box.minimumHeight());
    EXPECT_EQ(box.height(), box.minimumHeight());
}

TEST(InfoBox, LongTextWrapsIntoMoreLines)
{
    QWidget window;
    Vel_infobox box(&window, QString());
    box.resize(300, 35);
    box.setText(QStringLiteral("The protocol needs a sampling rate of at least four times its bit rate; "
                               "raise the sampling rate or lower the bit rate."));
    const QFontMetrics metrics(kitFont());
    EXPECT_EQ(box.width(), 300);
    // Only a lower bound: how many lines the text breaks into depends on the font, but 300 pixels
    // must give at least two.
    EXPECT_GE(box.height(), 2 * metrics.height() - metrics.lineWidth() + 20);
}

TEST(InfoBox, WordWiderThanTheBoxWidensIt)
{
    QWidget window;
    Vel_infobox box(&window, QString());
    box.resize(120, 35);
    const QString word = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis");
    box.setText(word);
    // Laid out as the box lays out its text.
    const int word_width =
        QFontMetrics(kitFont()).boundingRect(QRect(0, 0, 10000, 1000), Qt::TextWordWrap, word).width();
    // The box keeps 45 pixels of its width free of text, so 120 leaves 75. A word that fitted into
    // those would never force the box wider and the next check would prove nothing.
    ASSERT_GT(word_width, 120 - 45);
    EXPECT_EQ(box.width(), word_width + 45);
    // Never narrows itself again.
    box.setText(QStringLiteral("short"));
    EXPECT_EQ(box.width(), word_width + 45);
}

TEST(InfoBox, PaintsPanelIconAndText)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        // Set before the box is built, so the box and the expected colours below come from the
        // same theme.
        ThemeGuard guard(theme);
        QWidget window;
        Vel_infobox box(&window, QStringLiteral("Info"));
        box.resize(300, 35);
        box.setText(QStringLiteral("Info text"));
        const QImage image = renderWidget(&box);
        const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
        const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        // Row 2 lies above the text, which starts at row 10, so this pixel shows the bare panel.
        EXPECT_EQ(pixelAt(image, 150, 2), accent);
        // The icon inside its square, the text right of x 35.
        const QRect icon_ink =
            inkBounds(image, accent, QRect(0, 0, 34, box.height() - 3).adjusted(3, 3, 0, 0));
        // Built from two corners, both inclusive: 13 by 13 pixels, the same square as QRect(11,
        // 11, 13, 13) in the next check.
        EXPECT_TRUE(QRect(QPoint(11, 11), QPoint(23, 23)).contains(icon_ink));
        EXPECT_TRUE(containsColor(image, on_accent, QRect(11, 11, 13, 13)));
        EXPECT_EQ(textColour(image, QRect(35, 10, 100, box.height() - 20), accent,
                             {on_accent, Vel_color::getColor(Vel_color::Role::Text)})
                      .name()
                      .toStdString(),
                  on_accent.name().toStdString());
    }
}

TEST(LineEdit, ErrorStateTurnsTheTextRed)
{
    QWidget window;
    window.resize(200, 60);
    Vel_lineedit edit(&window, QStringLiteral("IIIII lllll"));
    edit.resize(150, 30);
    window.show();
    EXPECT_EQ(edit.font().pixelSize(), 14);
    const QColor red = Vel_color::getColor(Vel_color::Role::Red);
    // The later checks compare with the literal "#ff0000", so the theme's red has to be exactly
    // that.
    ASSERT_EQ(red, QColor(0xff, 0x00, 0x00));
    // The text's colour, red or the theme's text colour, whatever the font.
    const auto drawnIn = [&] {
        // The background is read from the same picture at x 140, right of the sampled text area (x
        // 4 to 113), so the lambda works in either theme.
        const QImage image = renderWidget(&edit);
        return textColour(image, QRect(4, 4, 110, 22), pixelAt(image, 140, 15),
                          {red, Vel_color::getColor(Vel_color::Role::Text)})
            .name()
            .toStdString();
    };
    // Taken before the dark theme is set below; the last check relies on the first theme being
    // back by then.
    const std::string text = Vel_color::getColor(Vel_color::Role::Text).name().toStdString();

    EXPECT_EQ(drawnIn(), text);
    edit.setError(true);
    EXPECT_TRUE(edit.hasError());
    EXPECT_EQ(drawnIn(), "#ff0000");
    // Selected text has to stay red as well, on the accent colour.
    EXPECT_TRUE(edit.styleSheet().contains(
        QStringLiteral("selection-background-color: %1;selection-color: %2;")
            .arg(Vel_color::getColor(Vel_color::Role::Accent).name(), red.name())));

    // A theme change keeps the state.
    {
        ThemeGuard dark(Vel_color::dark_theme);
        edit.updateColors();
        EXPECT_EQ(drawnIn(), "#ff0000");
    }
    // The edit gets no updateColors() after the dark scope ends, so this call alone has to bring
    // the normal text colour back.
    edit.setError(false);
    EXPECT_EQ(drawnIn(), text);
}

TEST(LineEdit, DisabledShowsTextOnTheDisabledColourInEitherState)
{
    QWidget window;
    Vel_lineedit edit(&window, QStringLiteral("IIIII"));
    edit.resize(150, 30);
    window.show();
    edit.setEnabled(false);
    // The same disabled edit goes through both states, so the second round also covers an error
    // set while it is disabled.
    for (bool error : {false, true}) {
        edit.setError(error);
        const QImage image = renderWidget(&edit);
        const QColor disabled = Vel_color::getColor(Vel_color::Role::Disabled);
        EXPECT_EQ(pixelAt(image, 140, 15), disabled) << error;
        const QColor text = Vel_color::getColor(Vel_color::Role::Text);
        EXPECT_EQ(textColour(image, QRect(4, 4, 110, 22), disabled,
                             {text, Vel_color::getColor(Vel_color::Role::Red)})
                      .name()
                      .toStdString(),
                  text.name().toStdString())
            << error;
    }
}

TEST(KitProgressBar, ShowsThePercentageCentredOnTheBar)
{
    QWidget window;
    Vel_progressbar bar(&window);
    bar.setRange(0, 100);
    bar.setValue(40);
    bar.resize(200, 24);
    EXPECT_EQ(bar.text(), QStringLiteral("40%"));
    EXPECT_EQ(bar.font().pixelSize(), 14);
    const QImage image = renderWidget(&bar);
    // At 40% of 200 pixels the filled part ends near x 80: x 20 is well inside it and x 180 well
    // past it.
    EXPECT_EQ(pixelAt(image, 20, 12), Vel_color::getColor(Vel_color::Role::Accent));
    EXPECT_EQ(pixelAt(image, 180, 12), Vel_color::getColor(Vel_color::Role::Text));
    // The text, in the background colour, is centred on the bar.
    const QColor text_colour = Vel_color::getColor(Vel_color::Role::Background);
    // Starts as a null rectangle; uniting it with the first matching pixel gives that pixel, and
    // it stays null if none matches.
    QRect text_ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Glyph cores: within a few steps of the text colour.
            if (std::abs(p.red() - text_colour.red()) < 40 &&
                std::abs(p.green() - text_colour.green()) < 40 &&
                std::abs(p.blue() - text_colour.blue()) < 40 && p.alpha() == 255)
                text_ink |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(text_ink.isNull());
    // Half of the 200 by 24 bar is (100, 12). The 4 pixels of play allow for glyphs that do not
    // fill their cells evenly.
    EXPECT_NEAR(text_ink.center().x(), 100, 4);
    EXPECT_NEAR(text_ink.center().y(), 12, 4);
}

// A text with a link is drawn as text, not as markup, and a click on the link
// (only there) reports it.
TEST(InfoBox, LinkInTheTextIsShownAndReportedWhenClicked)
{
    QWidget window;
    Vel_infobox box(&window, QString());
    box.resize(300, 35);
    box.setText(QStringLiteral("See <a href=\"https://example.org\">the guide</a>."));
    const QFontMetrics metrics(kitFont());
    EXPECT_EQ(box.height(), box.minimumHeight());
    EXPECT_LT(box.height(), 2 * metrics.height() + 20) << "the markup is not laid out as text";

    QSignalSpy activated(&box, &QLabel::linkActivated);
    // The text starts 10 pixels down, so this is the middle of its first line; x 36 below is just
    // right of the text's left edge at 35.
    const int y = 10 + metrics.height() / 2;
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(36, y));
    EXPECT_EQ(activated.count(), 0) << "\"See\" is no link";
    // Walks right in steps of 4 pixels and stops at the first hit, so the link is found whatever
    // the font's widths and the count cannot pass one by repeated clicks.
    for (int x = 36; x < 290 && activated.isEmpty(); x += 4)
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    // Has to stop the test on failure: first() below needs a recorded signal.
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toString(), QStringLiteral("https://example.org"));
}
