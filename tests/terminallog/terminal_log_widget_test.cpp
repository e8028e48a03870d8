// The terminal widget over a real document: painting by level, scrolling
// rules, selection and copy, link and sample clicks, per-document state.

#include "highlevel/mainwindow/logview/terminal_log.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include "common/signal_counter.h"
#include "common/text_ink.h"
#include "common/wait_serving_events.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using Vel_widgets::Vel_color;

namespace {

// Puts a real widget on screen over a document without context prefixes. Tests add rows, call
// show() to attach the document, send events straight to the widget and read the result from its
// state or its picture.
class TerminalLogWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<TerminalLog>(nullptr);
        // A fixed-pitch font gives each column the same width, which cell() relies on. The pixel
        // size keeps the metrics independent of the screen's resolution.
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(14);
        view->setFont(font);
        view->resize(420, 220);
        view->show();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return view->isVisible(); }));
        // The batching thread would announce rows later, in the middle of a
        // test's own steps; the tests announce them themselves.
        doc.set_follow_newest(false);
    }
    void TearDown() override
    {
        // The view goes while the document it shows still exists.
        view.reset();
        // The theme belongs to a shared instance, so a test that switched to dark would otherwise
        // hand it on to the next one.
        Vel_color::instance()->setTheme(Vel_color::light_theme);
    }

    // Builds the row itself instead of going through append(), so no "[ctx]" is put in front and
    // column 0 is the first letter of the text. A sample of -1 and an empty link stand for none.
    void add(const QString& text, source_t level = SRC_DEBUG_MSG, qint64 sample = -1,
             const QString& link = {})
    {
        TerminalLogDataRow row(text, level, sample);
        row.set_source(link);
        doc.append_row(row);
    }
    // The numbering starts at 0 on each call, so filling twice repeats texts.
    void fill(int rows)
    {
        for (int i = 0; i < rows; ++i)
            add(QStringLiteral("row %1").arg(i));
    }
    void show(TerminalLogDocument* d)
    {
        // Rows added earlier have not been announced to this view, so adjust() brings the scroll
        // bars up to date before a test looks at them.
        view->setDocument(d);
        view->adjust();
    }

    // The centre of a cell in viewport coordinates (no horizontal scroll).
    QPoint cell(int visibleRow, int column) const
    {
        // visibleRow counts from the top of the viewport, not of the log: with the scroll bar at
        // 30, cell(1, 2) lies in document row 31.
        return QPoint(TerminalLog::left_margin + column * view->cellWidth() + view->cellWidth() / 2,
                      visibleRow * view->lineHeight() + view->lineHeight() / 2 + 2);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Follows Qt's convention: a release no longer lists its button as held, and a move names
        // no button but lists the held ones. A move sent here reports the button as held even
        // after a release, so the view must keep track of the drag itself.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // Mouse events go to the viewport, where a scroll area receives them, while keys go to the
        // view. sendEvent() delivers at once, so the effect can be checked on the next line.
        QApplication::sendEvent(view->viewport(), &e);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(view.get(), &e);
    }
    // Grabbing renders the viewport afresh, without the scroll bars around it.
    QImage image() const { return view->viewport()->grab().toImage(); }

    // A visible row's band.
    QRect band(int visibleRow) const
    {
        // The top two pixels are left out, so neighbouring bands never overlap: row 0 covers 2 to
        // lh - 1, and row 1 starts at lh + 2.
        const int lh = view->lineHeight();
        return QRect(0, visibleRow * lh + 2, view->viewport()->width(), lh - 2);
    }

    // Declared before the view, so it is destroyed after it.
    TerminalLogDocument doc;
    std::unique_ptr<TerminalLog> view;
};

} // namespace

TEST_F(TerminalLogWidget, WithoutRowsItPaintsNothingAndRangesAreEmpty)
{
    // The cast gives both list entries the same type, which the braces need to form a list.
    for (TerminalLogDocument* d : {static_cast<TerminalLogDocument*>(nullptr), &doc}) {
        SCOPED_TRACE(d == nullptr ? "no document" : "empty document");
        show(d);
        EXPECT_EQ(view->verticalScrollBar()->minimum(), 0);
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->minimum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        const QImage img = image();
        // Nothing is painted without rows, so the middle pixel shows the plain background.
        const QColor background = img.pixelColor(img.width() / 2, img.height() / 2);
        EXPECT_EQ(text_ink::amount(img, band(0), background), 0);
        // Without a document the view answers with the origin, while an empty document reports its
        // own "no selection".
        EXPECT_EQ(view->getSelectionBegin(), d == nullptr ? CursorPos(0, 0) : CursorPos(-1, -1));
        // Keys and presses without rows change nothing and do not crash.
        key(Qt::Key_A, Qt::ControlModifier);
        mouse(QEvent::MouseButtonPress, cell(0, 0));
        mouse(QEvent::MouseButtonRelease, cell(0, 0));
    }
}

TEST_F(TerminalLogWidget, RowsTakeTheColourAndWeightOfTheirLevel)
{
    // Upright strokes leave many pixels in the full text colour, which makes the nearest colour
    // clear despite smoothed edges.
    const QString text = QStringLiteral("||||HHHH||||HHHH");
    add(text, SRC_DEBUG_MSG);
    add(text, SRC_WARNING_MSG);
    add(text, SRC_CRITICAL_MSG);
    struct row
    {
        int theme;
        QColor normal;
        QColor error;
    };
    for (const row& r : {row{Vel_color::light_theme, Qt::black, QColor(0xff, 0x00, 0x00)},
                         row{Vel_color::dark_theme, Qt::white, QColor(0xff, 0x50, 0x50)}}) {
        SCOPED_TRACE(r.theme);
        Vel_color::instance()->setTheme(r.theme);
        // The view is told about the new theme before it is shown and grabbed.
        view->updateColors();
        show(&doc);
        const QImage img = image();
        const QColor background = view->viewport()->palette().color(QPalette::Base);
        // The warning colour is the same in both themes, so it is not part of the table.
        const QColor warning(0xff, 0x66, 0x00);
        // The row's ink is matched against the three candidates, so a small shade from smoothing
        // does not matter but a swapped level does.
        for (const auto& [visibleRow, colour] : {std::pair{0, r.normal}, {1, warning}, {2, r.error}})
            EXPECT_EQ(text_ink::nearest(img, band(visibleRow), background, {r.normal, warning, r.error})
                          .name()
                          .toStdString(),
                      colour.name().toStdString())
                << "row " << visibleRow;
        // Bold: the same text lays more ink than the normal row.
        EXPECT_GT(text_ink::amount(img, band(2), background), text_ink::amount(img, band(0), background));
        // When the variable names a directory, each theme's picture is saved there as
        // terminal_light.png or terminal_dark.png. Unset, nothing is written.
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty())
            view->grab().save(
                QString::fromLocal8Bit(out) +
                QStringLiteral("/terminal_%1.png").arg(r.theme == Vel_color::light_theme ? "light" : "dark"));
    }
}

TEST_F(TerminalLogWidget, KeysNeverScrollTheWheelDoes)
{
    fill(300);
    show(&doc);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Starting away from both ends leaves room for a key to move the bar either way.
    bar->setValue(50);
    for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home,
                  Qt::Key_Right}) {
        SCOPED_TRACE(k);
        key(k);
        EXPECT_EQ(bar->value(), 50);
        EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    }
    const QPoint at = cell(1, 1);
    // An angle of -120 is one notch towards the user, which scrolls down.
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    // How far a notch goes depends on the system's setting, so just the direction is checked.
    EXPECT_GT(bar->value(), 50);
    // The scroll value lands in the document, which keeps it for the view.
    EXPECT_EQ(doc.vertical_value(), bar->value());
}

TEST_F(TerminalLogWidget, DragAcrossTwoRowsCopiesTailAndHead)
{
    add(QStringLiteral("hello world"));
    add(QStringLiteral("second row"));
    show(&doc);
    // Column 6 of "hello world" is the "w". The drag ends on column 3 of the next row, which is
    // included, so the copy is "world" and "seco".
    mouse(QEvent::MouseButtonPress, cell(0, 6));
    mouse(QEvent::MouseMove, cell(1, 3));
    mouse(QEvent::MouseButtonRelease, cell(1, 3));
    EXPECT_EQ(view->getSelectionBegin(), CursorPos(0, 6));
    EXPECT_EQ(view->getSelectionEnd(), CursorPos(1, 3));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("world\nseco"));
    // Moving after the release selects nothing more.
    mouse(QEvent::MouseMove, cell(1, 8));
    EXPECT_EQ(view->getSelectionEnd(), CursorPos(1, 3));

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello world\nsecond row"));

    // Left of the text the column is negative: no selection starts.
    doc.resetSelection(CursorPos(-1, -1));
    // More than a whole cell left of the margin: the distance is -(width + 1), which stays below
    // zero even when an integer division rounds towards zero. A pixel or two would round to column
    // 0.
    mouse(QEvent::MouseButtonPress, QPoint(TerminalLog::left_margin - view->cellWidth() - 1, cell(0, 0).y()));
    mouse(QEvent::MouseMove, cell(1, 2));
    EXPECT_EQ(view->getSelectionBegin(), CursorPos(-1, -1));
}

TEST_F(TerminalLogWidget, ClicksOnLinkAndSampleRows)
{
    // Carries a link and a sample. The link wins, so a click on it reports no sample.
    add(QStringLiteral("link and sample"), SRC_DEBUG_MSG, 77, QStringLiteral("1234"));
    add(QStringLiteral("sample only"), SRC_DEBUG_MSG, 55);
    // Has a sample but no text, hence nothing that could be clicked.
    add(QString(), SRC_DEBUG_MSG, 66);
    add(QStringLiteral("plain"));
    show(&doc);
    QSignalSpy links(view.get(), &TerminalLog::linkClicked);
    QSignalSpy samples(view.get(), &TerminalLog::sampleClicked);

    // A place to click and how many signals of each kind a press and release there should give.
    struct row
    {
        const char* what;
        QPoint at;
        int links;
        int samples;
    };
    const row rows[] = {
        {"link row", cell(0, 2), 1, 0},
        {"sample row", cell(1, 2), 0, 1},
        {"sample row without text", cell(2, 0), 0, 0},
        {"plain row", cell(3, 1), 0, 0},
        {"right of the sample row's text", cell(1, 30), 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The spies add up over their lifetime, so each case starts from zero.
        links.clear();
        samples.clear();
        mouse(QEvent::MouseButtonPress, r.at);
        mouse(QEvent::MouseButtonRelease, r.at);
        EXPECT_EQ(links.size(), r.links);
        EXPECT_EQ(samples.size(), r.samples);
    }
    mouse(QEvent::MouseButtonPress, cell(0, 2));
    // The signal comes with the press, before any release.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("1234"));
    mouse(QEvent::MouseButtonRelease, cell(0, 2));
    mouse(QEvent::MouseButtonPress, cell(1, 2));
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples.at(0).at(0).toLongLong(), 55);
    mouse(QEvent::MouseButtonRelease, cell(1, 2));

    // The hover state of a paint follows the mouse: a pointing hand over
    // the link, an arrow elsewhere.
    mouse(QEvent::MouseMove, cell(0, 3));
    // repaint() paints at once, where update() would leave it to the event loop and the old hover
    // state would still be read.
    view->viewport()->repaint();
    EXPECT_EQ(view->hoveredLink(), QStringLiteral("1234"));
    EXPECT_EQ(view->hoveredSample(), -1);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseMove, cell(2, 0));
    view->viewport()->repaint();
    EXPECT_TRUE(view->hoveredLink().isEmpty());
    EXPECT_EQ(view->hoveredSample(), -1);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TerminalLogWidget, RowsArrivingWhileTheSliderIsHeldDoNotMoveIt)
{
    // Turns the batching thread back on, since its jumps are what this test is about.
    doc.set_follow_newest(true);
    fill(100);
    show(&doc);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(10);
    // Puts the bar in the state it has while a user drags the slider.
    bar->setSliderDown(true);
    {
        signal_counter jumps(&doc, &TerminalLogDocument::jumpToBottom);
        fill(50);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return jumps.count() > 0; }));
        // Serves what is still queued, so a jump that wrongly moved the bar would have done so by
        // now.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), 10);
    // The range grew with the rows; only the value stayed.
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 150);

    bar->setSliderDown(false);
    signal_counter jumps(&doc, &TerminalLogDocument::jumpToBottom);
    add(QStringLiteral("newest"));
    // The jump signal alone is not enough, since the bar moves when the view handles it.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return jumps.count() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_GT(bar->value(), 10);
}

TEST_F(TerminalLogWidget, EachDocumentKeepsItsScrollAndShowingItClearsTheSelection)
{
    fill(200);
    TerminalLogDocument other;
    // Keeps its batching thread from jumping to the end, so the scroll value starts at 0.
    other.set_follow_newest(false);
    for (int i = 0; i < 150; ++i)
        other.append(QStringLiteral("other %1").arg(i), QStringLiteral("x"), -1, QtDebugMsg);

    show(&doc);
    view->verticalScrollBar()->setValue(30);
    mouse(QEvent::MouseButtonPress, cell(0, 1));
    mouse(QEvent::MouseMove, cell(1, 2));
    mouse(QEvent::MouseButtonRelease, cell(1, 2));
    // The second visible row at scroll value 30 is document row 31.
    ASSERT_EQ(view->getSelectionEnd(), CursorPos(31, 2));

    show(&other);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    view->verticalScrollBar()->setValue(70);

    show(&doc);
    EXPECT_EQ(view->verticalScrollBar()->value(), 30);
    EXPECT_EQ(view->getSelectionBegin(), CursorPos(-1, -1));
    EXPECT_EQ(view->getSelectionEnd(), CursorPos(-1, -1));
    EXPECT_TRUE(doc.getSelection().isEmpty());
    show(&other);
    EXPECT_EQ(view->verticalScrollBar()->value(), 70);
    // The other document is local to this test and goes before the view does, so the view has to
    // let go of it here.
    view->setDocument(nullptr);
}

TEST_F(TerminalLogWidget, APaintWalksOnlyTheVisibleRows)
{
    fill(5000);
    show(&doc);
    view->verticalScrollBar()->setValue(2500);
    view->viewport()->repaint();
    // Counts the rows that fit whole. With a height of 200 and a line height of 17, 182 / 17 gives
    // 10, plus 1 makes 11; a row cut off at the bottom does not count.
    const int fit = (view->viewport()->height() - 1 - view->lineHeight()) / view->lineHeight() + 1;
    EXPECT_EQ(view->paintedRows(), fit);
}

TEST_F(TerminalLogWidget, TheRightButtonEndsTheDragAndOffersTheLogCommands)
{
    add(QStringLiteral("first row"));
    add(QStringLiteral("second row"));
    show(&doc);
    mouse(QEvent::MouseButtonPress, cell(0, 1));
    // The left button is never released, so the right press alone has to end the drag.
    mouse(QEvent::MouseButtonPress, cell(0, 3), Qt::RightButton);
    // The drag ended with the right press: moving selects nothing more.
    mouse(QEvent::MouseMove, cell(1, 4));
    EXPECT_EQ(view->getSelectionEnd(), CursorPos(0, 1));

    QMenu* menu = nullptr;
    // The menu opens without blocking the press that asked for it, so it is looked up among the
    // view's children once it is visible.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        menu = view->findChild<QMenu*>();
        return menu != nullptr && menu->isVisible();
    }));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Save all"), QStringLiteral("Copy to clipboard"),
                                  QStringLiteral("Clear log")}));
    // Index 2 is "Clear log", which the comparison of the texts above has just confirmed.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(doc.row_count(), 0);
    menu->close();
    // The menu deletes itself once closed.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        // Plain event processing may hold back deletions asked for with deleteLater(), so they are
        // sent explicitly. From here on the menu pointer must not be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChild<QMenu*>() == nullptr;
    }));
}
