/*
 * Checks DataRowsLayout, which maps between lines on screen and rows with their children, against
 * a reference that simply lists each line. The random test applies the same change to the layout,
 * the reference and a record of the model's child counts, then compares layout and reference in
 * full. The second test covers a long list without expanded rows, where writing out all lines is
 * not needed.
 */
#include "highlevel/mainwindow/splitterview/data_rows_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The lines written out one by one: children shown under each top-level
// row, -1 while it is collapsed.
struct Reference
{
    // Zero differs from -1: a row expanded without children shows the same single line as a
    // collapsed one but still counts as expanded.
    std::vector<int> children;

    // Children of {-1, 2, 0} give (0,-1), (1,-1), (1,0), (1,1), (2,-1): a child of -1 stands for
    // the row's own line. For a collapsed row the inner loop does not run.
    std::vector<DataRowsLayout::Position> lines() const
    {
        std::vector<DataRowsLayout::Position> out;
        for (int row = 0; row < static_cast<int>(children.size()); ++row) {
            out.push_back({row, -1});
            for (int child = 0; child < children[row]; ++child)
                out.push_back({row, child});
        }
        return out;
    }
};

// A failed ASSERT leaves only this function, so the caller has to check for a fatal failure
// itself.
void expectSame(const DataRowsLayout& layout, const Reference& reference, const std::string& step)
{
    const std::vector<DataRowsLayout::Position> lines = reference.lines();
    ASSERT_EQ(layout.topRows(), static_cast<int>(reference.children.size())) << step;
    ASSERT_EQ(layout.lines(), static_cast<qint64>(lines.size())) << step;
    for (qint64 line = 0; line < static_cast<qint64>(lines.size()); ++line) {
        const DataRowsLayout::Position at = layout.at(line);
        ASSERT_EQ(at.row, lines[line].row) << step << ", line " << line;
        ASSERT_EQ(at.child, lines[line].child) << step << ", line " << line;
        // The way back must lead to the same line, so both directions are checked together.
        ASSERT_EQ(layout.lineOf(at.row, at.child), line) << step << ", line " << line;
    }
    for (int row = 0; row < layout.topRows(); ++row) {
        ASSERT_EQ(layout.isExpanded(row), reference.children[row] >= 0) << step << ", row " << row;
        // A collapsed row's children have no line.
        if (reference.children[row] < 0) {
            ASSERT_EQ(layout.lineOf(row, 0), -1) << step << ", row " << row;
        }
    }
    // One line before the first and one after the last; for an empty layout these are -1 and 0.
    EXPECT_EQ(layout.at(-1).row, -1) << step;
    EXPECT_EQ(layout.at(static_cast<qint64>(lines.size())).row, -1) << step;
}

} // namespace

// Every change a model and a user make (rows appended, inserted and removed,
// rows expanded and collapsed, children arriving and going, all expanded at
// once), in a random mix: after each the lines are those written out one by
// one.
TEST(DataRowsLayout, LinesFollowEveryKindOfChange)
{
    // Fixed seeds make a failure repeatable, and the step text names the seed and the step.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        std::mt19937 random(seed);
        // Gives 0 to n - 1, and 0 for an empty range, which avoids a division by zero.
        const auto below = [&random](int n) { return n <= 0 ? 0 : static_cast<int>(random() % n); };
        DataRowsLayout layout;
        Reference reference;
        const int initial = below(6);
        layout.reset(initial);
        reference.children.assign(initial, -1);
        // The model's child counts, for rows expanded later.
        std::vector<int> model(initial, 2);
        for (int step = 0; step < 300; ++step) {
            const int rows = static_cast<int>(reference.children.size());
            const int kind = below(8);
            std::string name;
            if (kind == 0 || kind == 1) {
                // Kind 0 appends, as decoders do; kind 1 inserts anywhere.
                const int first = kind == 0 ? rows : below(rows + 1);
                const int count = 1 + below(4);
                layout.insertTopRows(first, count);
                reference.children.insert(reference.children.begin() + first, count, -1);
                // The child count is drawn once and shared by the whole batch. The layout is not
                // told of it here; it learns the count when a row is expanded.
                model.insert(model.begin() + first, count, below(3));
                name = "insert " + std::to_string(first) + "+" + std::to_string(count);
            } else if (kind == 2 && rows > 0) {
                const int first = below(rows);
                // Keeps the removal within the list: with 5 rows and first = 4, the count can only
                // be 1.
                const int count = 1 + below(std::min(3, rows - first));
                layout.removeTopRows(first, count);
                reference.children.erase(reference.children.begin() + first,
                                         reference.children.begin() + first + count);
                model.erase(model.begin() + first, model.begin() + first + count);
                name = "remove " + std::to_string(first) + "+" + std::to_string(count);
            } else if ((kind == 3 || kind == 4) && rows > 0) {
                const int row = below(rows);
                const bool expand = kind == 3;
                // The row may already be in the requested state, so repeated expanding and
                // collapsing is covered too.
                layout.setExpanded(row, expand, model[row]);
                reference.children[row] = expand ? model[row] : -1;
                name = (expand ? "expand " : "collapse ") + std::to_string(row);
            } else if (kind == 5 && rows > 0) {
                const int row = below(rows);
                // Also called for collapsed rows. Their line count must not change, yet a later
                // expansion has to show the new child.
                layout.insertChildren(row, 1);
                ++model[row];
                if (reference.children[row] >= 0)
                    ++reference.children[row];
                name = "child into " + std::to_string(row);
            } else if (kind == 6 && rows > 0) {
                const int row = below(rows);
                if (model[row] > 0) {
                    layout.removeChildren(row, 1);
                    --model[row];
                    // A collapsed row stays at -1; lowering it would spoil the marker.
                    if (reference.children[row] > 0)
                        --reference.children[row];
                }
                name = "child out of " + std::to_string(row);
            } else if (kind == 7 && below(10) == 0) {
                layout.expandAll([&model](int row) { return model[row]; });
                reference.children = model;
                name = "expand all";
            } else {
                // Nothing was changed in this step, so there is nothing to compare.
                continue;
            }
            expectSame(layout, reference,
                       "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + name);
            // Stops at the first mismatch, since later steps would only repeat it.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// A flat list (nothing ever expanded) maps line to row directly, whatever its
// length, and rows out of range have no line.
TEST(DataRowsLayout, FlatListLinesAreRows)
{
    DataRowsLayout layout;
    layout.reset(3);
    // Appends behind the first three rows, so the last row is 1000002.
    layout.insertTopRows(3, 1000000);
    EXPECT_EQ(layout.lines(), 1000003);
    EXPECT_EQ(layout.at(999999).row, 999999);
    EXPECT_EQ(layout.at(999999).child, -1);
    EXPECT_EQ(layout.lineOf(1000002), 1000002);
    EXPECT_EQ(layout.lineOf(1000003), -1);
    EXPECT_EQ(layout.lineOf(-1), -1);
    // Inserted rows start collapsed, so none may be listed here.
    EXPECT_TRUE(layout.expandedRows().isEmpty());
}
