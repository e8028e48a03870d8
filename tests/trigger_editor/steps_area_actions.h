#pragma once

// What a user does on the multi-step page, for tests that build a sequence
// with the mouse and the keyboard.

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace editor_test {

// The channel row of a trigger channel on the multi-step page.
inline int row_of(VarnetStepsData* data, trs::ich channel)
{
    for (int r = 0; r < data->channelCount(); ++r) {
        if (data->channelAt(r) == channel)
            return r;
    }
    return -1;
}

inline void click_cell(VarnetStepWidget* column, int row, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(column, Qt::LeftButton, {}, column->cellRect(row).center());
}

// Opens the step menu of a column with the mouse and clicks one entry.
inline void step_menu_entry(VarnetStepWidget* column, const QString& text)
{
    QTest::mouseClick(column, Qt::RightButton, {}, column->menuZone().center());
    QMenu* menu = column->stepMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QApplication::processEvents();
            return;
        }
    }
    FAIL() << "no entry " << text.toStdString();
}

inline void type_time(VelTimeEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace editor_test
