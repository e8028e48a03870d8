// A marker's label is its name without any "M" ("T" and "L" for the trigger
// and log markers), centred on its circle and cut at the circle's edges, as
// drawText draws it; of a long name only its beginning is read, as the
// status line reads it, and an ellipsis ends it. The view lays out only what
// shows, keeps it while the marker keeps its name, within a bound in bytes,
// and gives it back with the workspace; what one paint makes is bounded by
// the view's width, the rest waiting for the next paints. A name made of
// characters that take no room, or of a million different ones, costs no
// more than what its circle shows.

#include "crowded_view_fixture.h"

#include "highlevel/mainwindow/signalarea/char_advances.h"
#include "highlevel/mainwindow/signalarea/label_glyphs.h"
#include "highlevel/mainwindow/signalarea/marker_places.h"
#include "highlevel/mainwindow/signalarea/shown_chars.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include "common/wait_serving_events.h"
#include "features/varnet/vnt_mode.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace painter_test {
namespace {

// `pattern` repeated to `length` bytes.
std::string repeated(const std::string& pattern, std::size_t length)
{
    std::string text;
    while (text.size() < length) {
        text += pattern;
    }
    text.resize(length);
    return text;
}

// Names a file may bring: each of the long ones shows something else at its
// middle than at its start, and some lose their middle's place when their
// "M"s go.
std::vector<std::string> long_names()
{
    const std::string sentence = "Measured edge of the MOSI line after the Chip select went low; ";
    return {
        repeated(sentence, 1000),
        repeated("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 64),
        repeated("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 65),
        std::string(600, 'M') + repeated("0123456789", 300),
        repeated("x", 500) + "Tea" + repeated("y", 500),
        std::string(500, 'M') + "42",
        std::string(2000, 'M'),
        repeated("\xCE\x91\xCE\xB2\xCE\xB3 \xD0\x96\xD0\xB8\xD0\xBB WAVE AV To Ta ", 10000),
        repeated("e\xCC\x81\xC3\xA5 ", 900),
        repeated("tab\there\rand there ", 700),
        repeated("line of text ", 40) + repeated("\nnext line\xE2\x80\xA8"
                                                 "and one more",
                                                 4000),
    };
}

// Markers of those names, the first at sample 100 and each `spacing`
// samples after the one before.
std::vector<annotations::marker> named_markers(const std::vector<std::string>& names, qint64 spacing)
{
    std::vector<annotations::marker> records;
    for (std::size_t i = 0; i < names.size(); ++i) {
        annotations::marker record;
        record.id = static_cast<qint64>(i) + 1;
        record.sample = 100 + static_cast<qint64>(i) * spacing;
        record.name = names[i];
        records.push_back(record);
    }
    return records;
}

// What a paint may lay out for labels, when not what is tested.
constexpr std::size_t any_work = std::numeric_limits<std::size_t>::max() / 2;

// A painter on an image and the font the view draws labels in, for
// LabelGlyphs to lay out and draw with.
struct label_canvas
{
    explicit label_canvas(QSize size) : image(size, QImage::Format_ARGB32_Premultiplied), painter(&image)
    {
        font.setPixelSize(12);
    }

    QImage image;
    QPainter painter;
    QFont font{QStringLiteral("Trebuchet MS")};
};

class MarkerLabels : public CrowdedView
{
protected:
    static constexpr qint64 samples = 20000;
    // Markers 60 pixels apart at one pixel per sample.
    static constexpr qint64 spacing = 60;

    void SetUp() override
    {
        CrowdedView::SetUp();
        square_capture(samples, 1.0);
        markers().replace_all(named_markers(long_names(), spacing), -1, -1);
        show_annotations({});
        bind(10, 1.0);
    }
};

TEST_F(MarkerLabels, ALabelIsTheNameWithoutItsMsHoweverLong)
{
    const int circle_y = view_height - view->rows().bottom_height;
    // Also under the pointer, and with the trigger and log markers among them.
    markers().place_trigger_marker(100 + 11 * spacing);
    markers().place_log_marker(100 + 12 * spacing);
    expect_same_pictures("long names",
                         {QPoint(5, 5), QPoint(static_cast<int>(view->sample_to_x(100)), circle_y)});
    EXPECT_EQ(view->last_frame_counters().marker_labels, static_cast<qint64>(markers().count()));
    for (const bool dark : {false, true}) {
        set_theme(dark);
        save_annotations_picture(render(), dark ? "long_names_dark" : "long_names_light");
    }
}

// A label is kept as long as its marker with its name: what a capture does
// (its trigger marker placed, then replaced by the next capture's), a
// marker added and dropped, and one removed make no other label again.
TEST_F(MarkerLabels, ACaptureAnAddOrARemoveMakesNoOtherLabelAgain)
{
    TriggerSet trigger = workspace->get_device()->get_trigger_set(0);
    trigger.mode = static_cast<quint8>(vnt::mode_t::edge_rising);
    workspace->get_device()->set_trigger_set(trigger, 0);
    render();
    ASSERT_EQ(view->last_frame_counters().marker_labels_made, static_cast<qint64>(markers().count()));
    const int between = static_cast<int>(view->sample_to_x(100 + 7 * spacing + spacing / 2));
    struct step
    {
        const char* what;
        std::function<void()> change;
        // The labels made again: the new marker's.
        qint64 made;
    };
    const std::vector<step> steps = {
        {"a capture's trigger marker",
         [&] { workspace->get_device()->add_trigger_marker(100 + 3 * spacing + 30); }, 1},
        {"the next capture's", [&] { workspace->get_device()->add_trigger_marker(100 + 4 * spacing + 30); },
         1},
        {"a marker added",
         [&] {
             point_at(between, 300);
             view->onMarkerAdd();
         },
         1},
        {"the marker dropped",
         [&] { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(between, 300)); }, 0},
        {"a marker removed",
         [&] {
             view->setMenuTarget(2, -1, WorkspacePainter::no_id);
             view->onMarkerRemove();
         },
         0},
    };
    for (const step& each : steps) {
        each.change();
        render();
        EXPECT_EQ(view->last_frame_counters().marker_labels_made, each.made) << each.what;
        EXPECT_EQ(view->last_frame_counters().marker_labels, static_cast<qint64>(markers().count()))
            << each.what;
    }
    EXPECT_EQ(markers().count(), long_names().size() + 1);
}

// A name is laid out only as far as it reaches into the circle: a name of
// ten thousand characters laid out whole would keep hundreds of kilobytes of
// glyphs.
TEST_F(MarkerLabels, OnlyWhatShowsIsLaidOutAndKept)
{
    std::vector<annotations::marker> records;
    for (qint64 id = 1; id <= 100; ++id) {
        annotations::marker record;
        record.id = id;
        record.sample = id * 150;
        record.name = std::to_string(id) + repeated(" Measured clock edge", 10000);
        records.push_back(record);
    }
    markers().replace_all(records, -1, -1);
    bind(10, 980.0 / samples);
    render();
    bind(10, 1.0);
    render();
    EXPECT_GT(view->marker_label_bytes(), 0u);
    EXPECT_LT(view->marker_label_bytes(), markers().count() * 4096);
}

// What the view keeps of the labels goes with the workspace it showed: when
// the view shows another workspace, or none.
TEST_F(MarkerLabels, NoLabelStaysWithTheViewOnceItsWorkspaceGoes)
{
    render();
    ASSERT_GT(view->marker_label_bytes(), 0u);
    view->workspaceChanged(workspace.get(), nullptr);
    EXPECT_EQ(view->marker_label_bytes(), 0u) << "closed";

    bind(10, 1.0);
    render();
    ASSERT_GT(view->marker_label_bytes(), 0u);
    Workspace other(QStringLiteral("6405732A0001"), nullptr);
    view->workspaceChanged(workspace.get(), &other);
    EXPECT_EQ(view->marker_label_bytes(), 0u) << "another workspace shown";
    view->workspaceChanged(&other, nullptr);
}

// Labels shown over many paints, a few hundred at a time, are kept within
// the bound: those the last paint did not use go first.
TEST(LabelGlyphsBound, WhatIsKeptStaysWithinItsBytes)
{
    label_canvas canvas(QSize(200, 40));
    LabelGlyphs labels;
    std::size_t most_of_a_paint = 0;
    qint64 key = 0;
    for (int paint = 0; paint < 60; ++paint) {
        labels.start(canvas.painter, canvas.font, QSize(20, 20), any_work);
        EXPECT_LE(labels.bytes(), LabelGlyphs::most_bytes + most_of_a_paint) << "paint " << paint;
        const std::size_t before = labels.bytes();
        for (int i = 0; i < 400; ++i, ++key) {
            const QString text = QString::number(key) + QStringLiteral(" Measured edge").repeated(8);
            labels.draw(canvas.painter, QRect(0, 0, 20, 20), labels.keep(key, text), true);
        }
        most_of_a_paint = std::max(most_of_a_paint, labels.bytes() - before);
    }
    EXPECT_GT(most_of_a_paint, 0u);
}

// Characters of the first plane drawn at random, ideographs or letters of
// any script, between two of the same ideograph.
QString random_chars(int count, bool ideographs)
{
    QRandomGenerator random(static_cast<quint32>(count) + (ideographs ? 1 : 2));
    QString chars(QChar(0x4E00));
    while (chars.size() <= count) {
        const QChar c(
            static_cast<ushort>(ideographs ? 0x4E00 + random.bounded(0x5200) : random.bounded(0x10000)));
        if (c.isLetter() && !c.isSurrogate()) {
            chars += c;
        }
    }
    return chars + QChar(0x4E00);
}

// A name made to be costly and what its label shows: the beginning of the
// name as the status line shows it, a few of a letter's marks and
// characters that take no room kept, direction controls left out, an
// ellipsis where the rest is not read.
struct costly_name
{
    const char* kind;
    QString name;
    QString shown;
};

std::vector<costly_name> costly_names()
{
    const QString pair = QString::fromUtf16(u"\u202E\u202C");
    const QString overridden = QString::fromUtf16(u"ab\u202Ecdef\u202Cgh");
    const QString ellipsis(QChar(0x2026));
    const int marks = Vel_widgets::marks_per_character;
    const QString ideographs = random_chars(1000000, true);
    const QString any_letters = random_chars(1000000, false);
    const int read = MarkerPlaces::label_characters;
    return {
        {"zero-width spaces", "ab" + QString(100000, QChar(0x200B)) + "cd",
         "ab" + QString(marks, QChar(0x200B)) + ellipsis},
        {"zero-width spaces only", QString(100000, QChar(0x200B)), QString(marks, QChar(0x200B)) + ellipsis},
        {"a letter and 100,000 accents", "a" + QString(100000, QChar(0x0301)),
         "a" + QString(marks, QChar(0x0301)) + ellipsis},
        {"bidi controls opened and closed", "ab" + pair.repeated(100000) + "cd", "ab" + ellipsis},
        {"an override and 100,000 pairs", overridden + pair.repeated(100000), "abcdefgh" + ellipsis},
        {"random ideographs", ideographs, ideographs.left(read) + ellipsis},
        {"random letters of any script", any_letters, any_letters.left(read) + ellipsis},
    };
}

// The labels one paint cannot make in its share of work (a name a person
// might write, of as many letters as a label lays out whole, in every third
// column) are made by the next paints, which the view asks for: the picture
// then is the one drawn plainly.
TEST_F(CrowdedView, LabelsAPaintCannotMakeAreMadeByTheNextOnes)
{
    square_capture(20000, 1.0);
    QRandomGenerator random(7);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        std::string name;
        while (name.size() < static_cast<std::size_t>(LabelGlyphs::most_whole_chars)) {
            name += static_cast<char>('a' + random.bounded(26));
        }
        names.push_back(name);
    }
    markers().replace_all(named_markers(names, 3), -1, -1);
    show_annotations({});
    bind(10, 1.0);
    render();
    const qint64 first_labels = view->last_frame_counters().marker_labels;
    const auto shown = static_cast<qint64>(view->last_frame_counters().marker_circles);
    EXPECT_GT(first_labels, 0);
    ASSERT_LT(first_labels, shown) << "one paint made them all";
    // The view's own paints, as it shows.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return view->last_frame_counters().marker_labels == shown; }));
    expect_same_picture(QImage::Format_ARGB32, "every label made");
    EXPECT_EQ(view->last_frame_counters().marker_labels_made, 0);
}

class CostlyNames : public CrowdedView
{
protected:
    void SetUp() override
    {
        CrowdedView::SetUp();
        square_capture(2000, 1.0);
        show_annotations({});
    }

    // One marker of each name, 100 pixels apart.
    void name_markers(const std::vector<std::string>& names)
    {
        markers().replace_all(named_markers(names, 100), -1, -1);
    }
};

// Each label shows what a plain label of its shown characters does, and the
// view keeps the labels within the bound.
TEST_F(CostlyNames, ALabelShowsWhatItsShownCharactersWould)
{
    const std::vector<costly_name> costly = costly_names();
    std::vector<std::string> names;
    std::vector<std::string> shown;
    for (const costly_name& each : costly) {
        names.push_back(each.name.toStdString());
        shown.push_back(each.shown.toStdString());
    }
    for (const bool dark : {false, true}) {
        set_theme(dark);
        name_markers(shown);
        const outcome plain = paint(QImage::Format_ARGB32, true);
        name_markers(names);
        const outcome labels = paint(QImage::Format_ARGB32, false);
        for (std::size_t i = 0; i < costly.size(); ++i) {
            const int x = static_cast<int>(view->sample_to_x(100 + static_cast<qint64>(i) * 100));
            const QRect circle(x - 10, view_height - view->rows().bottom_height - 10, 20, 20);
            EXPECT_EQ(plain.image.copy(circle), labels.image.copy(circle))
                << costly[i].kind << (dark ? ", dark" : "");
        }
        EXPECT_EQ(difference(plain.image, labels.image), "") << (dark ? "dark" : "light");
        EXPECT_LE(view->marker_label_bytes(), LabelGlyphs::most_bytes);
        save_annotations_picture(labels.image, dark ? "costly_names_dark" : "costly_names_light");
    }
}

// Whatever its characters, a label takes a bounded number of shapings and
// keeps a few characters' glyphs.
TEST(LabelGlyphsBound, ALabelCostsWhatItsCircleShows)
{
    label_canvas canvas(QSize(20, 20));
    LabelGlyphs labels;
    labels.start(canvas.painter, canvas.font, QSize(20, 20), any_work);
    qint64 key = 0;
    for (const costly_name& each : costly_names()) {
        const std::uint64_t before = labels.shapings();
        const LabelGlyphs::shaped& label = labels.keep(++key, each.name);
        // The font's Latin-1 characters are measured once, beside a text's
        // shapings.
        EXPECT_LE(labels.shapings() - before, std::uint64_t(CharAdvances::most_shapings_per_text + 256))
            << each.kind;
        EXPECT_LE(label.bytes, std::size_t(16) << 10) << each.kind;
    }
}

// Labels of many characters each, all used by one paint (a view far wider
// than a screen): what is kept stays within the bound all the while, the
// labels past it keep their characters only and draw the same.
TEST(LabelGlyphsBound, TheBoundHoldsWithEveryLabelInUse)
{
    label_canvas canvas(QSize(20, 20));
    // Two lines of narrow letters, each with as many accents as a label keeps.
    const QString line =
        (QStringLiteral("i") + QString(ShownChars::most_without_advance, QChar(0x0301))).repeated(80);
    const QString text = line + QLatin1Char('\n') + line;
    LabelGlyphs labels;
    labels.start(canvas.painter, canvas.font, QSize(20, 20), any_work);
    std::vector<const LabelGlyphs::shaped*> in_use;
    for (qint64 key = 0; key < 2000; ++key) {
        in_use.push_back(&labels.keep(key, text));
        ASSERT_LE(labels.bytes(), LabelGlyphs::most_bytes) << "label " << key;
    }
    const auto laid = std::find_if(in_use.begin(), in_use.end(), [](auto label) { return label->laid; });
    const auto unlaid = std::find_if(in_use.begin(), in_use.end(), [](auto label) { return !label->laid; });
    ASSERT_NE(laid, in_use.end());
    ASSERT_NE(unlaid, in_use.end());
    auto drawn = [&](const LabelGlyphs::shaped& label) {
        canvas.image.fill(Qt::white);
        canvas.painter.setPen(Qt::black);
        labels.draw(canvas.painter, QRect(0, 0, 20, 20), label, true);
        return canvas.image.copy();
    };
    QImage blank(canvas.image.size(), canvas.image.format());
    blank.fill(Qt::white);
    EXPECT_NE(drawn(**laid), blank);
    EXPECT_EQ(drawn(**unlaid), drawn(**laid));
}

} // namespace
} // namespace painter_test
