// A marker's label is its name without any "M" ("T" and "L" for the trigger
// and log markers), centred on its circle and cut at the circle's edges, as
// drawText draws it, however long the name: a name of thousands of
// characters shows the few at its middle. The view lays out only those,
// keeps what it laid out within a bound in bytes, and gives it back with the
// workspace.

#include "crowded_view_fixture.h"

#include "highlevel/mainwindow/signalarea/label_glyphs.h"

#include <QPainter>

#include <algorithm>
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
        std::vector<annotations::marker> records;
        const std::vector<std::string> names = long_names();
        for (std::size_t i = 0; i < names.size(); ++i) {
            annotations::marker record;
            record.id = static_cast<qint64>(i) + 1;
            record.sample = 100 + static_cast<qint64>(i) * spacing;
            record.name = names[i];
            records.push_back(record);
        }
        markers().replace_all(records, -1, -1);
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
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPixelSize(12);
    LabelGlyphs labels;
    std::size_t most_of_a_paint = 0;
    qint64 key = 0;
    for (int paint = 0; paint < 60; ++paint) {
        labels.start(painter, font, QSize(20, 20), 1);
        EXPECT_LE(labels.bytes(), LabelGlyphs::most_bytes + most_of_a_paint) << "paint " << paint;
        const std::size_t before = labels.bytes();
        for (int i = 0; i < 400; ++i, ++key) {
            const QString text = QString::number(key) + QStringLiteral(" Measured edge").repeated(8);
            labels.draw(painter, QRect(0, 0, 20, 20), labels.keep(key, text), true);
        }
        most_of_a_paint = std::max(most_of_a_paint, labels.bytes() - before);
    }
    EXPECT_GT(most_of_a_paint, 0u);
    // Another generation: the keys may name other texts.
    labels.start(painter, font, QSize(20, 20), 2);
    EXPECT_EQ(labels.kept_count(), 0u);
    EXPECT_EQ(labels.kept(key - 1), nullptr);
}

} // namespace
} // namespace painter_test
