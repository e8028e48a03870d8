// Names a workspace file brings, built to be pathological, where the view
// and its selectors show them outside the markers' circles: the hint line
// over a marker, the legend's labels, the label editor and the channel
// selector. Each shows what a plain label of its visible characters shows,
// and keeps no more of the name than that.

#include "annotations_fixture.h"
#include "common/each_theme.h"
#include "common/pathological_names.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QPainter>
#include <QTest>

namespace painter_test {
namespace {

const QChar ellipsis(0x2026);

class OutsideNames : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        // A press repaints at once only in a window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        square_capture();
        render();
    }

    // The log marker alone, at a sample, named: its circle shows "L"
    // whatever its name, so only the hint line reads the name.
    void log_marker_named(const QString& name, qint64 sample)
    {
        annotations::marker record;
        record.id = 1;
        record.sample = sample;
        record.name = name.toStdString();
        record.type = annotations::marker_log_view;
        markers().replace_all({record}, -1, 1);
    }

    Workspace_UI& ui() { return *workspace->get_ui(); }
    int label_position() { return ui().index_of_channel(2); }

    // The legend's label line of channel 2 as drawn.
    QImage label_pixels()
    {
        const QImage image = render();
        const int middle = row_middle(2);
        return image.copy(QRect(QPoint(21, middle - 8), QPoint(view->legend_width(), middle + 8)));
    }
};

// The pointer over a marker: the hint line holds "M", what shows of the
// name, a blank and the time, as plain text; a direction control in the
// name reorders nothing of the time.
TEST_F(OutsideNames, TheHintOverAMarkerHoldsWhatShowsOfItsName)
{
    struct row
    {
        const char* what;
        QString name;
        QString shown;
    };
    std::vector<row> rows;
    for (const pathological_names::kind& kind : pathological_names::all()) {
        rows.push_back({kind.what, kind.name, kind.kept + ellipsis});
    }
    rows.push_back({"an unclosed override and markup", QChar(0x202E) + QStringLiteral("<b>12</b>"),
                    QStringLiteral("<b>12</b>")});
    const QString time = TextFormat::formatValue(300 * 4e-8, -1);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        log_marker_named(r.name, 300);
        point_at(static_cast<int>(view->sample_to_x(300)), 200);
        render();
        EXPECT_EQ(view->cursor_hint().text, QStringLiteral("M") + r.shown + QLatin1Char(' ') + time);
    }
}

TEST_F(OutsideNames, ALegendLabelShowsWhatAPlainLabelOfItsVisibleCharactersShows)
{
    point_at(600, 5);
    const int room = view->legend_width() - 21 + 1;
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        ui().set_ch_name(label_position(), kind.name);
        const QImage drawn = label_pixels();
        ui().set_ch_name(label_position(), pathological_names::first_characters(kind.kept, room) + ellipsis);
        EXPECT_TRUE(drawn == label_pixels());
    }
    ui().set_ch_name(label_position(), pathological_names::stacked_marks());
    save_annotations_picture(render(), "legend_label_of_marks");
}

// A letter under many marks: the marks stack high above the letter, and
// what of them is past the label's box is not drawn. The view is the same
// as with the letter alone outside the box, the marks show inside it; in
// both themes (the light one on the printer-friendly light ground).
TEST_F(OutsideNames, ALetterUnderManyMarksDrawsWithinItsLabelsBox)
{
    point_at(600, 5);
    const int middle = row_middle(2);
    const QRect box(QPoint(21, middle - 8), QPoint(view->legend_width(), middle + 8));
    const auto outside_box = [&](QImage image) {
        QPainter blank(&image);
        blank.fillRect(box, Qt::black);
        return image;
    };
    in_each_theme([&](const QString& theme) {
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = theme == QStringLiteral("light");
        settings->setZelvaroSet(set);
        view->themeChanged();
        ui().set_ch_name(label_position(), QStringLiteral("a"));
        const QImage letter = render();
        ui().set_ch_name(label_position(), pathological_names::stacked_marks());
        const QImage marked = render();
        save_annotations_picture(marked, ("legend_label_of_marks_" + theme).toLatin1().constData());
        EXPECT_FALSE(letter.copy(box) == marked.copy(box)) << "no mark shows";
        EXPECT_TRUE(outside_box(letter) == outside_box(marked)) << "marks drawn outside the label's box";
    });
    ZelvaroSet set = settings->getZelvaroSet();
    set.enable_printer_friendly_colors = false;
    settings->setZelvaroSet(set);
    view->themeChanged();
}

// The editor opened on a label holds its beginning, as far as a name shows,
// without the ellipsis: what it holds becomes the label once edited.
TEST_F(OutsideNames, TheLabelEditorHoldsTheBeginningOfALongLabel)
{
    const QPoint label(75, row_middle(2));
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        ui().set_ch_name(label_position(), kind.name);
        point_at(label.x(), label.y());
        render();
        ASSERT_EQ(view->hover_zone(), WorkspacePainter::hover_legend_label);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, label);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, label);
        Vel_widgets::Vel_lineedit* editor = view->rename_editor();
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), kind.kept);
        EXPECT_EQ(ui().get_ch_label(label_position()), kind.name) << "opening the editor renames nothing";
        editor->hide();
    }
}

TEST_F(OutsideNames, TheChannelSelectorListsWhatShowsOfALabel)
{
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        ui().set_ch_name(label_position(), kind.name);
        ComboBoxChannels box(nullptr, workspace.get(), Workspace_UI::all);
        const int entry = box.findData(QVariant::fromValue<qulonglong>(2));
        ASSERT_GE(entry, 0);
        EXPECT_EQ(box.itemText(entry), ui().get_default_ch_name(2) + QLatin1Char(' ') + kind.kept + ellipsis);
    }
}

} // namespace
} // namespace painter_test
