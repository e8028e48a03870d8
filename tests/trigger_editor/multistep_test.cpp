// The multi-step editor as the user handles it: its columns, the step list
// with the legend, the drag payload, the trash and the page's "Delete all
// steps", driven by mouse and keys.

#include "editor_fixture.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_checkbox.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetdragpayload.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteplegend.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteptrash.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"
#include "hw/rm5/config.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace editor_test;

namespace {

namespace cond = vnt::cond;

// Exercises the sequence editor with mouse, key and drag events, then reads back the step model,
// the columns and the signals. Most tests use an area built over plain numbered channels without a
// workspace; load() replaces the model's steps and has the list show them. Columns are numbered
// like the steps, followed by one add column, so the list count is the step count plus one. The
// later tests feed drag payloads to a trash, first alone and then connected to the area. The last
// ones run the page and the whole editor on demo workspaces.
vnt::step_t event_of(std::initializer_list<std::pair<trs::ich, std::uint8_t>> codes)
{
    vnt::step_t step = VarnetStepsData::newEventStep();
    for (const auto& [channel, code] : codes)
        step.conditions[channel] = code;
    return step;
}

vnt::step_t delay_of(double t_min, double t_max)
{
    // Both times are in seconds, so 1e-3 is 1 ms. The flags stay as newDelayStep sets them, which
    // leaves both bounds in force.
    vnt::step_t step = VarnetStepsData::newDelayStep();
    step.t_min = t_min;
    step.t_max = t_max;
    return step;
}

// The texts of a menu's entries, separators left out.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Clicks an entry of an open menu with the mouse.
void choose_entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            // actionGeometry is in the menu's own coordinates, as mouseClick expects, but it is
            // meaningful only once the menu is laid out, hence the need for an open menu.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // Leaves right after the click, because the chosen action can change the very columns
            // the menu belongs to.
            return;
        }
    }
    // A failure that does not stop the test: the caller goes on, and its own checks then fail too.
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// A steps area over a model of n channels, shown.
class StepsArea : public EditorTest
{
protected:
    // Four channels suit most tests; one that needs another number calls make() again.
    void SetUp() override { make(4); }

    void make(int channels)
    {
        // The assignment destroys the previous area, so pointers taken earlier from model(),
        // list() or column() are no longer valid after make().
        area = std::make_unique<VarnetStepsWidget>(nullptr);
        QList<trs::ich> numbers;
        QList<VarnetStepsData::color_pair> colours;
        QStringList labels;
        for (int c = 0; c < channels; ++c) {
            numbers << trs::ich(c);
            // Hues are 40 apart, so eight channels end at 280. Qt takes hues up to 359, which
            // allows nine channels; a tenth would ask for 360.
            colours << VarnetStepsData::color_pair{QColor::fromHsv(40 * c, 200, 230),
                                                   QColor::fromHsv(40 * c, 200, 130)};
            labels << QStringLiteral("CH %1").arg(c + 1);
        }
        // The channels go in first, since the list and the legend are then filled from the model.
        model()->setChannels(numbers, colours, labels);
        list()->setData(model());
        area->legend()->refresh(model());
        // With four channels the area is 190 high, against 170 for the list and 150 for a column.
        area->resize(700, 25 * channels + 90);
        area->show();
        QApplication::processEvents();
    }

    void load(const std::vector<vnt::step_t>& steps)
    {
        // Replacing the steps in the model is not enough for the tests: setData then makes the
        // list follow them, and the events are served before columns are used.
        model()->setSteps(steps);
        list()->setData(model());
        QApplication::processEvents();
    }

    VarnetStepsData* model() const { return area->model(); }
    VarnetStepsListWidget* list() const { return area->list(); }
    VarnetStepWidget* column(int k) const { return list()->column(k); }

    void click_cell(int k, int row, std::optional<QPoint> at = {})
    {
        VarnetStepWidget* c = column(k);
        // Without a point, the centre of the cell is clicked. A given point is in column
        // coordinates and may lie outside the cell, which is how the edges are probed.
        QTest::mouseClick(c, Qt::LeftButton, {}, at.value_or(c->cellRect(row).center()));
    }

    QMenu* open_menu(int k)
    {
        VarnetStepWidget* c = column(k);
        // The click returns while the menu is still open, so the caller can read or click it.
        // Tests that use the pointer directly check it for null first.
        QTest::mouseClick(c, Qt::RightButton, {}, c->cellRect(0).center());
        return c->stepMenu();
    }

    std::unique_ptr<VarnetStepsWidget> area;
};

TEST_F(StepsArea, ColumnsAndListAreSizedByTheChannelCount)
{
    for (const int n : {2, 4, 8}) {
        SCOPED_TRACE(n);
        make(n);
        // Channels 0 and 1 are the ones used, so the same steps fit the smallest case of two
        // channels.
        load({event_of({{0, cond::rising}}), delay_of(0, 1e-3), event_of({{1, cond::falling}})});
        EXPECT_EQ(list()->count(), 4);
        // For two channels the list and the legend are 120 high and a column is 100; each further
        // channel adds 25.
        EXPECT_EQ(list()->height(), 25 * n + 70);
        EXPECT_EQ(area->legend()->height(), 25 * n + 70);
        EXPECT_EQ(area->legend()->width(), 100);
        const VarnetStepWidget* legend = area->legend()->column();
        // -1 keeps the legend's column apart from the steps, whose indexes start at 0.
        EXPECT_EQ(legend->index(), -1);
        EXPECT_EQ(legend->width(), 100);
        EXPECT_EQ(legend->height(), 25 * n + 50);
        // Event, delay, event and add column: a delay is wider, as it holds the time editors.
        const int widths[] = {50, 110, 50, 50};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(column(k)->index(), k);
            EXPECT_EQ(column(k)->width(), widths[k]) << "column " << k;
            EXPECT_EQ(column(k)->height(), 25 * n + 50) << "column " << k;
        }
        // Only a delay column shows its time editors.
        EXPECT_TRUE(column(1)->minEdit()->isVisible());
        EXPECT_FALSE(column(0)->minEdit()->isVisible());
        EXPECT_FALSE(column(3)->minEdit()->isVisible());
    }
}

TEST_F(StepsArea, ACellClickCyclesItsChannelsEvent)
{
    load({event_of({})});
    QSignalSpy refresh(column(0), &VarnetStepWidget::needRefreshUiAfter);
    // Five clicks from an empty cell visit four events and return to "don't care", so a sixth
    // would start again at high.
    const std::uint8_t cycle[] = {cond::high, cond::low, cond::rising, cond::falling, cond::dont_care};
    for (const std::uint8_t expected : cycle) {
        click_cell(0, 2);
        EXPECT_EQ(model()->getStep(0).conditions[2], expected);
    }
    ASSERT_EQ(refresh.count(), 5);
    // The value sent lies below the index of any step column.
    EXPECT_EQ(refresh.front().at(0).toInt(), -1);
    // The neighbouring row keeps its event: a click changes its own channel.
    EXPECT_EQ(model()->getStep(0).conditions[1], cond::dont_care);

    // The cell of row r spans x 14 to width - 5 and y 32 + 25 r, 21 high.
    struct row
    {
        QPoint at;
        bool cycles;
    };
    // For row 3 of a 50 wide column the cell covers x 14 to 45 and y 107 to 127. The first two
    // points are opposite corners inside it; the others miss it by one pixel to the left, to the
    // right and below.
    const row rows[] = {{{14, 32 + 25 * 3}, true},
                        {{45, 32 + 25 * 3 + 20}, true},
                        {{13, 32 + 25 * 3}, false},
                        {{46, 32 + 25 * 3}, false},
                        {{30, 32 + 25 * 3 + 21}, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.at.x() << "," << r.at.y());
        // Loading again puts the cell back to "don't care", so a hit always shows as high, the
        // first event of the cycle.
        load({event_of({})});
        click_cell(0, 3, r.at);
        EXPECT_EQ(model()->getStep(0).conditions[3], r.cycles ? cond::high : cond::dont_care);
    }
}

TEST_F(StepsArea, StepMenuOffersWhatFitsTheStep)
{
    const QString before = QStringLiteral("Add times constraint before");
    const QString after = QStringLiteral("Add times constraint after");
    const QStringList always{QStringLiteral("Add step before"), QStringLiteral("Add step after"),
                             QStringLiteral("Delete this step")};
    struct row
    {
        const char* name;
        std::vector<vnt::step_t> steps;
        int step;
        bool has_before;
        bool has_after;
    };
    const vnt::step_t e = event_of({{0, cond::rising}});
    // A constraint is offered on a side where another event step follows directly. In {e, e,
    // delay, e}, step 1 has an event before it and a delay after it, so "before" alone is offered.
    // The ends of the sequence and the delay steps themselves offer none, which keeps two delays
    // from standing side by side.
    const row rows[] = {
        {"first of three", {e, e, e}, 0, false, true},
        {"middle of three", {e, e, e}, 1, true, true},
        {"last of three", {e, e, e}, 2, true, false},
        {"before a delay step", {e, e, delay_of(0, 1e-3), e}, 1, true, false},
        {"after a delay step", {e, delay_of(0, 1e-3), e, e}, 2, false, true},
        {"a delay step", {e, delay_of(0, 1e-3), e}, 1, false, false},
        {"alone", {e}, 0, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load(r.steps);
        QMenu* menu = open_menu(r.step);
        ASSERT_NE(menu, nullptr);
        const QStringList texts = entries(menu);
        for (const QString& text : always)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        EXPECT_EQ(texts.contains(before), r.has_before);
        EXPECT_EQ(texts.contains(after), r.has_after);
        // The menu is closed and the events served before the next row replaces the columns it was
        // opened from.
        menu->close();
        QApplication::processEvents();
    }

    // The menu symbol at the bottom of a step column opens the same menu.
    load({e, e, e});
    VarnetStepWidget* middle = column(1);
    // This is a left click, unlike the right click in open_menu().
    QTest::mouseClick(middle, Qt::LeftButton, {}, middle->menuZone().center());
    ASSERT_NE(middle->stepMenu(), nullptr);
    EXPECT_TRUE(entries(middle->stepMenu()).contains(before));
    middle->stepMenu()->close();
}

TEST_F(StepsArea, StateModeOffersNoTimeConstraint)
{
    auto workspace = make_workspace(rm5_demo);
    rm5::config_t config = workspace->get_device()->get_rm5x_config();
    // The clock setting and the steps have to be in the device before initialize() reads them.
    config.ext_clock = 1;
    workspace->get_device()->set_rm5x_config(config);
    TriggerSet set = workspace->get_device()->get_trigger_set(0);
    const vnt::step_t e = event_of({{0, cond::rising}});
    // Three event steps, so that the middle one would be offered both constraints outside state
    // mode, as the previous test shows.
    set.steps = {e, e, e};
    workspace->get_device()->set_trigger_set(set, 0);
    area->initialize(workspace.get(), 0);
    QApplication::processEvents();
    ASSERT_TRUE(model()->isStateMode());
    // The three stored steps and the add column: initialize() has replaced what the fixture put
    // into the area.
    ASSERT_EQ(list()->count(), 4);
    QMenu* menu = open_menu(1);
    ASSERT_NE(menu, nullptr);
    // The whole list is compared, so a further entry or another order fails as well.
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Add step before"), QStringLiteral("Add step after"),
                                          QStringLiteral("Delete this step")}));
    menu->close();
}

TEST_F(StepsArea, DeletingAnEventStepTakesTheDelayStepAfterIt)
{
    const vnt::step_t rising = event_of({{0, cond::rising}});
    const vnt::step_t falling = event_of({{1, cond::falling}});
    const vnt::step_t high = event_of({{2, cond::high}});
    struct row
    {
        const char* name;
        int step;
        std::vector<std::uint8_t> left; // the code of channel 0, 1 or 2 that marks each step left
    };
    // rising, delay, falling, delay, high
    const row rows[] = {
        {"event step followed by a delay step", 2, {cond::rising, 0xD, cond::high}},
        {"a delay step alone", 1, {cond::rising, cond::falling, 0xD, cond::high}},
        {"last event step", 4, {cond::rising, 0xD, cond::falling, 0xD}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load({rising, delay_of(0, 1e-3), falling, delay_of(0, 1e-3), high});
        choose_entry(open_menu(r.step), QStringLiteral("Delete this step"));
        QApplication::processEvents();
        ASSERT_EQ(model()->stepCount(), static_cast<int>(r.left.size()));
        EXPECT_EQ(list()->count(), model()->stepCount() + 1);
        for (int k = 0; k < model()->stepCount(); ++k) {
            const vnt::step_t s = model()->getStep(k);
            // 0xD is this table's own mark for a delay step; the other values are event codes to
            // look for.
            if (r.left[static_cast<std::size_t>(k)] == 0xD) {
                EXPECT_TRUE(s.is_delay) << k;
            } else {
                EXPECT_FALSE(s.is_delay) << k;
                const std::uint8_t code = r.left[static_cast<std::size_t>(k)];
                // The three events sit on different channels, so the code is looked for on
                // channels 0 to 2.
                EXPECT_TRUE(s.conditions[0] == code || s.conditions[1] == code || s.conditions[2] == code)
                    << k;
            }
        }
        EXPECT_EQ(column(model()->stepCount())->width(), 50); // the add column
    }
}

// A step drawn on its column: the body at a point no band or symbol covers.
QColor body_colour(VarnetStepWidget* column)
{
    // The cell of row 0 ends at y 52 and the next begins at 57, so y 55 lies in the gap between
    // them; x 13 is one pixel left of the cells.
    return column->grab().toImage().pixelColor(13, 32 + 21 + 2);
}

TEST_F(StepsArea, InvalidStepIsDrawnRedWithTheModelsError)
{
    // Step 0 has edges on two channels and the delay at 2 has no step after it, so both are
    // invalid; step 1, with a single level, is valid.
    load({event_of({{0, cond::rising}, {1, cond::falling}}), event_of({{0, cond::high}}), delay_of(0, 1e-3)});
    struct row
    {
        int step;
        bool valid;
    };
    for (const row& r : {row{0, false}, row{1, true}, row{2, false}}) {
        SCOPED_TRACE(r.step);
        VarnetStepWidget* c = column(r.step);
        const QColor body = body_colour(c);
        if (r.valid) {
            EXPECT_EQ(body, VarnetStepWidget::body_white);
            EXPECT_TRUE(c->toolTip().isEmpty());
        } else {
            EXPECT_EQ(body, VarnetStepWidget::invalid_red);
            EXPECT_FALSE(model()->stepError(r.step).isEmpty());
            // The tool tip has to be the model's own message, so the column and the model cannot
            // give different reasons.
            EXPECT_EQ(c->toolTip(), model()->stepError(r.step));
        }
    }
    // A fix is seen at the next drawing.
    model()->setEvent(0, cond::high, 1);
    EXPECT_EQ(body_colour(column(0)), VarnetStepWidget::body_white);
    EXPECT_TRUE(column(0)->toolTip().isEmpty());
}

TEST_F(StepsArea, EqualBoundsPutTheEditedFieldInError)
{
    load({event_of({{0, cond::rising}}), delay_of(1e-6, 2e-6), event_of({{1, cond::falling}})});
    VarnetStepWidget* c = column(1);
    ASSERT_TRUE(c->minCheck()->isChecked());
    ASSERT_TRUE(c->maxCheck()->isChecked());
    EXPECT_FALSE(c->minEdit()->hasError());
    EXPECT_FALSE(c->maxEdit()->hasError());

    struct row
    {
        const char* name;
        bool edit_max;
        const char* text;
        bool min_error;
        bool max_error;
    };
    // The rows build on each other, starting from 1 us to 2 us. The maximum becomes 1 us and is
    // marked, the minimum 0.5 us clears that, the minimum 1 us is marked in its turn, and the
    // maximum 3 us clears it again. Changing their order changes the expected errors.
    const row rows[] = {
        {"max typed equal to min", true, "1 us", false, true},
        {"min typed below max", false, "0.5 us", false, false},
        {"min typed equal to max", false, "1us", true, false},
        {"max typed above min", true, "3 us", false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        VelTimeEdit* edit = r.edit_max ? c->maxEdit() : c->minEdit();
        // The old text has to go first, or the typed keys would be added to it. The errors are
        // compared after the last key, not in between.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(r.text));
        EXPECT_EQ(c->minEdit()->hasError(), r.min_error);
        EXPECT_EQ(c->maxEdit()->hasError(), r.max_error);
    }
    // Compared as floats, because typed times pass through single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(model()->getStep(1).t_max), 3e-6f);
    EXPECT_FLOAT_EQ(static_cast<float>(model()->getStep(1).t_min), 1e-6f);

    // Unchecking a bound lifts it and the error it caused.
    c->minEdit()->clear();
    // Both bounds become 0. The maximum is typed last, so it carries the error, and lifting it
    // leaves a valid step with a minimum alone.
    QTest::keyClicks(c->minEdit(), QStringLiteral("0"));
    c->maxEdit()->clear();
    QTest::keyClicks(c->maxEdit(), QStringLiteral("0"));
    EXPECT_TRUE(c->maxEdit()->hasError());
    QTest::mouseClick(c->maxCheck(), Qt::LeftButton);
    EXPECT_TRUE(model()->getStep(1).no_max);
    EXPECT_FALSE(c->maxEdit()->isEnabled());
    EXPECT_FALSE(c->maxEdit()->hasError());
    EXPECT_FALSE(c->minEdit()->hasError());
    EXPECT_TRUE(model()->isStepValid(1));
}

TEST_F(StepsArea, ThePlusOfTheAddColumnAppendsAStep)
{
    // Without steps the list still has its add column, which then has index 0.
    load({});
    ASSERT_EQ(list()->count(), 1);
    VarnetStepWidget* add = column(0);
    EXPECT_EQ(add->index(), 0);
    for (int k = 1; k <= 12; ++k) {
        // The add column moves right with each new step: before click k it is column k - 1,
        // afterwards it is column k.
        VarnetStepWidget* plus = column(k - 1);
        QTest::mouseClick(plus, Qt::LeftButton, {}, plus->plusZone().center());
        ASSERT_EQ(model()->stepCount(), k);
        ASSERT_EQ(list()->count(), k + 1);
        EXPECT_EQ(column(k)->index(), k);
    }
    EXPECT_EQ(model()->getStep(0).conditions, VarnetStepsData::newEventStep().conditions);
    EXPECT_FALSE(model()->getStep(0).is_delay);
    // The add column becomes the current row and is scrolled into view, so it can be clicked again
    // without scrolling by hand.
    EXPECT_EQ(list()->currentRow(), list()->count() - 1);
    QApplication::processEvents();
    // Twelve steps and the add column take 13 times 50, that is 650 pixels, more than the 600 that
    // the 700 wide area has left beside the 100 wide legend.
    EXPECT_GT(list()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(list()->horizontalScrollBar()->value(), list()->horizontalScrollBar()->maximum());

    // Under the pointer the plus darkens and the cursor turns into a hand.
    VarnetStepWidget* last = column(12);
    // The middle of the plus, computed from the body, which begins at x 10: for a column 50 wide
    // and 150 high this is the point 29, 74.
    const QPoint centre = QRect(QPoint(10, 0), QPoint(last->width() - 1, last->height() - 1)).center();
    struct hover_row
    {
        QPoint at;
        int bits;
        QColor plus;
        Qt::CursorShape cursor;
    };
    const hover_row hovers[] = {
        {last->plusZone().center(), VarnetStepWidget::hover_plus, VarnetStepWidget::plus_hover,
         Qt::PointingHandCursor},
        {QPoint(30, 10), 0, VarnetStepWidget::frame_grey, Qt::ArrowCursor},
    };
    // The order matters: the second move leaves the plus, so it also shows that the highlight and
    // the hand cursor go away again.
    for (const hover_row& h : hovers) {
        QTest::mouseMove(last, h.at);
        const QImage picture = last->grab().toImage();
        EXPECT_EQ(last->hover(), h.bits);
        EXPECT_EQ(picture.pixelColor(centre), h.plus);
        EXPECT_EQ(last->cursor().shape(), h.cursor);
    }

    // A click outside the plus zone (the band above the body) adds nothing.
    QTest::mouseClick(column(12), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(model()->stepCount(), 12);
}

TEST_F(StepsArea, DeletingTheFirstOfThreeLeavesThreeColumns)
{
    load({event_of({{0, cond::high}}), event_of({{1, cond::low}}), event_of({{2, cond::rising}})});
    // Calls the slot that the trash is connected to in a later test, without a menu or a drag.
    area->onRemoveStep(0);
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(model()->getStep(0).conditions[1], cond::low);
    EXPECT_EQ(column(0)->index(), 0);
    EXPECT_EQ(column(2)->index(), 2); // the add column now
    EXPECT_EQ(column(2)->width(), 50);
    // Out of range: nothing.
    area->onRemoveStep(2);
    area->onRemoveStep(-1);
    EXPECT_EQ(list()->count(), 3);
}

TEST_F(StepsArea, RefreshAfterADeletionStartsWhereAColumnChanges)
{
    const vnt::step_t rising = event_of({{0, cond::rising}});
    const vnt::step_t falling = event_of({{1, cond::falling}});
    const vnt::step_t high = event_of({{2, cond::high}});
    const vnt::step_t delay = delay_of(0, 1e-3);
    struct row
    {
        const char* name;
        std::vector<vnt::step_t> steps;
        int removed;
        int refresh_from;
        bool delay_valid_after;
    };
    // The signal names an earlier column when the removal changes the delay before the removed
    // step. With another edge moving into place 2, the delay stays valid and 1 is sent; with a
    // level there, the delay becomes invalid and 0 is sent, so that its column is drawn anew.
    const row rows[] = {
        {"edge after the delay stays", {rising, delay, falling, falling}, 2, 1, true},
        {"no edge after the delay", {rising, delay, falling, high}, 2, 0, false},
        {"delay step after", {rising, delay, falling, delay, rising}, 2, 0, false},
        {"no delay before", {rising, falling, high}, 1, 0, true},
        {"the last step", {rising, high, falling}, 2, 1, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load(r.steps);
        // The spy is made after load(), so that signals from filling the list do not count.
        QSignalSpy refresh(list(), &VarnetStepsListWidget::refreshRowsAfter);
        // Calls the list directly, not through the step menu as the earlier deletion test does.
        list()->deleteStep(r.removed);
        ASSERT_EQ(refresh.count(), 1);
        EXPECT_EQ(refresh.front().at(0).toInt(), r.refresh_from);
        // Two rows have no delay at index 1 and skip this check. In the others the delay keeps its
        // index, since the removed step comes after it.
        if (r.steps[1].is_delay) {
            EXPECT_EQ(model()->isStepValid(1), r.delay_valid_after);
        }
        EXPECT_EQ(list()->count(), model()->stepCount() + 1);
    }
    // The delay column turns red at once.
    load({rising, delay, falling, high});
    list()->deleteStep(2);
    EXPECT_EQ(body_colour(column(1)), VarnetStepWidget::invalid_red);
}

TEST_F(StepsArea, StepMenuEntriesInsertSteps)
{
    const vnt::step_t rising = event_of({{0, cond::rising}});
    const vnt::step_t falling = event_of({{1, cond::falling}});
    struct row
    {
        const char* entry;
        int step;
        int at;
        bool delay;
    };
    // "Add step before" puts the new step at the clicked index and "after" at the next one. A
    // constraint before step 1 and one after step 0 end up in the same gap, at index 1.
    const row rows[] = {{"Add step before", 1, 1, false},
                        {"Add step after", 1, 2, false},
                        {"Add times constraint before", 1, 1, true},
                        {"Add times constraint after", 0, 1, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        // Two edges in a row, so that a delay put between them is valid from the start.
        load({rising, falling});
        choose_entry(open_menu(r.step), QString::fromLatin1(r.entry));
        QApplication::processEvents();
        ASSERT_EQ(model()->stepCount(), 3);
        ASSERT_EQ(list()->count(), 4);
        const vnt::step_t added = model()->getStep(r.at);
        EXPECT_EQ(added.is_delay, r.delay);
        EXPECT_EQ(column(r.at)->width(), r.delay ? 110 : 50);
        if (r.delay) {
            EXPECT_TRUE(model()->isStepValid(r.at));
            EXPECT_TRUE(column(r.at)->minCheck()->isChecked());
            // A new delay has an upper bound of 1 ms, shown as formatTime writes it.
            EXPECT_EQ(column(r.at)->maxEdit()->text(), VelTimeEdit::formatTime(1e-3, time_format_t::seconds));
        }
    }
}

TEST(DragPayload, WireFormIsNineBigEndianBytes)
{
    const QByteArray step3 = VarnetDragPayload::forStep(3).toBytes();
    // One byte for the kind, four for the step and four for the event, highest byte first: kind 0,
    // step 3, and event -1 as ff ff ff ff.
    EXPECT_EQ(step3.toHex(' '), QByteArray("00 00 00 00 03 ff ff ff ff"));
    std::unique_ptr<QMimeData> mime(VarnetStepsListWidget::stepMimeData(3));
    EXPECT_EQ(mime->data(QStringLiteral("Zelvaro/varnetstep")), step3);

    // Values chosen at the limits: 70000 does not fit in 16 bits, 127 is the largest signed byte,
    // and the negative ones show that the sign survives in all three fields.
    const VarnetDragPayload rows[] = {{0, 3, -1}, {-2, 70000, 5}, {5, 0, 63}, {127, -1, -128}};
    for (const VarnetDragPayload& p : rows) {
        const QByteArray bytes = p.toBytes();
        ASSERT_EQ(bytes.size(), 9);
        const std::optional<VarnetDragPayload> back = VarnetDragPayload::fromBytes(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, p.kind);
        EXPECT_EQ(back->step, p.step);
        EXPECT_EQ(back->event, p.event);
    }
}

// Offers a payload to the trash as a drag would: enter, then drop.
struct trash_answer
{
    bool enter_accepted;
    bool drop_accepted;
};

trash_answer offer(VarnetStepTrash& trash, const QString& type, const VarnetDragPayload& payload)
{
    QMimeData mime;
    mime.setData(type, payload.toBytes());
    QDragEnterEvent enter(QPoint(75, 75), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Clears the flag beforehand, so that an accepted event later on can be put down to the trash.
    enter.ignore();
    QApplication::sendEvent(&trash, &enter);
    QDropEvent drop(QPointF(75, 75), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    // Qt gives a drop to a widget that accepted the enter before it, so after a refusal this one
    // stays ignored.
    QApplication::sendEvent(&trash, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

TEST_F(StepsArea, TrashTakesStepsAndRemovableEvents)
{
    VarnetStepTrash trash(nullptr);
    EXPECT_EQ(trash.size(), QSize(150, 150));
    EXPECT_TRUE(trash.acceptDrops());
    const QString step_type = QStringLiteral("Zelvaro/varnetstep");
    const QString event_type = QStringLiteral("Zelvaro/varnetevent");
    struct row
    {
        const char* name;
        QString type;
        VarnetDragPayload payload;
        bool taken;
    };
    // A step needs a number of at least 0. An event needs a kind from 2 to 5 as well as a step and
    // a channel that are not negative; kinds 1 and 6 test both sides of that range.
    const row rows[] = {
        {"step 0", step_type, {0, 0, -1}, true},
        {"negative step", step_type, {0, -1, -1}, false},
        {"event kind 1", event_type, {1, 0, 2}, false},
        {"event kind 2", event_type, {2, 0, 2}, true},
        {"event kind 5", event_type, {5, 0, 2}, true},
        {"event kind 6", event_type, {6, 0, 2}, false},
        {"event without channel", event_type, {4, 0, -1}, false},
        {"event of a negative step", event_type, {4, -1, 2}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // New spies for each row, so the counts below begin at zero.
        QSignalSpy steps(&trash, &VarnetStepTrash::remove_step);
        QSignalSpy events(&trash, &VarnetStepTrash::remove_event);
        const trash_answer answer = offer(trash, r.type, r.payload);
        EXPECT_EQ(answer.enter_accepted, r.taken);
        // A refused drag never gets to drop.
        EXPECT_EQ(answer.drop_accepted, r.taken);
        // The sum of both signals is compared, so a payload that is taken must cause exactly one
        // removal in total.
        EXPECT_EQ(steps.count() + events.count(), r.taken ? 1 : 0);
        // Whatever the drag showed on entering, the drop checks its own payload.
        QMimeData entering;
        // Entering with step 0 is accepted in every row, so the drop reaches the trash even when
        // its payload is one to refuse.
        entering.setData(step_type, VarnetDragPayload::forStep(0).toBytes());
        QDragEnterEvent enter(QPoint(75, 75), Qt::MoveAction, &entering, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&trash, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QMimeData dropped;
        dropped.setData(r.type, r.payload.toBytes());
        QDropEvent drop(QPointF(75, 75), Qt::MoveAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&trash, &drop);
        // Acceptance says nothing about a removal here: the drop is accepted in every row, while
        // the count rises from 1 to 2 for payloads that are taken and stays 0 for the rest.
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(steps.count() + events.count(), r.taken ? 2 : 0);
    }
    // The bytes name step 0 and would be taken under the step type, so the refusal is due to the
    // type.
    const trash_answer other = offer(trash, QStringLiteral("text/plain"), {0, 0, -1});
    EXPECT_FALSE(other.enter_accepted);
    EXPECT_FALSE(other.drop_accepted);

    // Wired to the steps area, the trash removes what is dropped on it.
    load({event_of({{0, cond::rising}, {2, cond::high}}), event_of({{1, cond::falling}})});
    // Connected only now, so the removals signalled by the table above could not touch the area.
    QObject::connect(&trash, &VarnetStepTrash::remove_step, area.get(), &VarnetStepsWidget::onRemoveStep);
    QObject::connect(&trash, &VarnetStepTrash::remove_event, area.get(), &VarnetStepsWidget::onRemoveEvent);
    // Kind 2, step 0, channel 2: the high level goes back to "don't care", while the rising edge
    // on channel 0 of the same step stays.
    offer(trash, event_type, {2, 0, 2});
    EXPECT_EQ(model()->getStep(0).conditions[2], cond::dont_care);
    EXPECT_EQ(model()->getStep(0).conditions[0], cond::rising);
    offer(trash, step_type, {0, 0, -1});
    ASSERT_EQ(model()->stepCount(), 1);
    // The second step has moved up to index 0.
    EXPECT_EQ(model()->getStep(0).conditions[1], cond::falling);
    EXPECT_EQ(list()->count(), 2);
}

// A drag of another program under the step type: whatever it holds, only
// the nine bytes of a payload name a step (a short one used to read as step 0).
TEST_F(StepsArea, TrashRefusesPayloadsThatAreNotNineBytes)
{
    load({event_of({{0, cond::rising}}), event_of({{1, cond::falling}})});
    VarnetStepTrash trash(nullptr);
    QObject::connect(&trash, &VarnetStepTrash::remove_step, area.get(), &VarnetStepsWidget::onRemoveStep);
    QObject::connect(&trash, &VarnetStepTrash::remove_event, area.get(), &VarnetStepsWidget::onRemoveEvent);
    // A valid payload, cut to eight bytes or extended to ten below, so that the length is all that
    // is wrong with it.
    const QByteArray step0 = VarnetDragPayload::forStep(0).toBytes();
    const std::pair<QString, QByteArray> foreign[] = {
        {QStringLiteral("Zelvaro/varnetstep"), QByteArray()},
        {QStringLiteral("Zelvaro/varnetstep"), QByteArray(1, '\0')},
        {QStringLiteral("Zelvaro/varnetstep"), step0.left(8)},
        {QStringLiteral("Zelvaro/varnetstep"), step0 + QByteArray(1, '\0')},
        {QStringLiteral("Zelvaro/varnetevent"), QByteArray::fromHex("0200000000")},
    };
    for (const auto& [type, bytes] : foreign) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_FALSE(VarnetDragPayload::fromBytes(bytes));
        // Both signals are watched, because the table mixes the two types.
        QSignalSpy steps(&trash, &VarnetStepTrash::remove_step);
        QSignalSpy events(&trash, &VarnetStepTrash::remove_event);
        QMimeData mime;
        mime.setData(type, bytes);
        QDragEnterEvent enter(QPoint(75, 75), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&trash, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(75, 75), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&trash, &drop);
        EXPECT_EQ(steps.count() + events.count(), 0);
    }
    // The trash is connected to the area throughout, so a signal sent for step 0 would have left
    // fewer steps.
    EXPECT_EQ(model()->stepCount(), 2);
}

// The page tests build their own widgets on a workspace, so they do without the area of the other
// fixture.
class MultiStepPage : public EditorTest
{
};

TEST_F(MultiStepPage, DeleteAllStepsEmptiesANonEmptySequence)
{
    auto workspace = make_workspace(kt2_demo);
    TriggerSet set = workspace->get_device()->get_trigger_set(0);
    set.steps = {event_of({{0, cond::rising}}), delay_of(0, 1e-3), event_of({{1, cond::falling}})};
    // Stored before the page is initialised, because initialize() takes the slot's steps as its
    // starting point.
    workspace->get_device()->set_trigger_set(set, 0);

    PageVarnetMultiStep page(nullptr);
    EXPECT_EQ(page.accessibleName(), QStringLiteral("PageVarnetMultiStep"));
    page.show();
    page.initialize(workspace.get());
    ASSERT_EQ(page.steps().size(), 3u);
    EXPECT_TRUE(page.steps_are_valid());
    EXPECT_FALSE(page.steps_is_empty());
    VarnetStepsListWidget* list = page.stepsArea()->list();
    EXPECT_EQ(list->count(), 4);

    QSignalSpy report(&page, &PageVarnetMultiStep::report);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(page.steps_is_empty());
    // An empty sequence counts as valid on the page; it is the editor's OK that also asks for at
    // least one step.
    EXPECT_TRUE(page.steps_are_valid());
    EXPECT_EQ(list->count(), 1);
    EXPECT_GE(report.count(), 1);

    report.clear();
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    // With nothing left to delete, the button changes nothing and reports nothing.
    EXPECT_EQ(report.count(), 0);
    EXPECT_EQ(list->count(), 1);
    // Nothing reaches the slot before the editor's OK.
    EXPECT_EQ(workspace->get_device()->get_trigger_set(0).steps.size(), 3u);
}

// OK follows the sequence: enabled only for a valid, non-empty one.
TEST_F(MultiStepPage, OkFollowsTheSequence)
{
    auto workspace = make_workspace(kt2_demo);
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 4), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 4);
    // The demo slot starts without steps, so there is nothing to confirm yet.
    EXPECT_FALSE(editor->okButton()->isEnabled());
    VarnetStepsWidget* area = editor->multiStepPage()->stepsArea();
    VarnetStepWidget* add = area->list()->column(0);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->plusZone().center());
    // One new step is enough, even before an event has been chosen in it.
    EXPECT_TRUE(editor->okButton()->isEnabled());
    // Puts the first edge on channel 0. Channel 1 then goes through high and low to rising, which
    // makes two edges in one step.
    area->model()->setEvent(0, cond::rising, 0);
    area->model()->nextTrigEvent(0, 1);
    area->model()->nextTrigEvent(0, 1);
    area->model()->nextTrigEvent(0, 1); // two edges
    EXPECT_FALSE(editor->okButton()->isEnabled());
    // Rising becomes falling, still a second edge; the next call returns channel 1 to "don't care"
    // and makes the step valid again.
    area->model()->nextTrigEvent(0, 1);
    EXPECT_FALSE(editor->okButton()->isEnabled());
    area->model()->nextTrigEvent(0, 1);
    EXPECT_TRUE(editor->okButton()->isEnabled());
    QTest::mouseClick(editor->multiStepPage()->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->okButton()->isEnabled());

    // Trigger B of a two-slot family edits its own sequence.
    auto rm5 = make_workspace(rm5_demo);
    TriggerSet b = rm5->get_device()->get_trigger_set(1);
    // The edge on channel 3 marks this sequence, so that it cannot be mistaken for one from slot
    // 0.
    b.steps = {event_of({{3, cond::falling}})};
    rm5->get_device()->set_trigger_set(b, 1);
    auto editor_b = open_editor(rm5.get(), 1);
    ASSERT_EQ(editor_b->multiStepPage()->steps().size(), 1u);
    EXPECT_EQ(editor_b->multiStepPage()->steps()[0].conditions[3], cond::falling);
    auto editor_a = open_editor(rm5.get(), 0);
    // Slot 0 of the same device has no steps, so the sequence of slot 1 has not leaked into it.
    EXPECT_TRUE(editor_a->multiStepPage()->steps_is_empty());
}

} // namespace
