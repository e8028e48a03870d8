#pragma once

// Two items of a script's form with one id: each keeps the value of its own
// widget, before and after the user picks in the first, and the script,
// which reads a value by id (as its judging function does), reads the first
// item's. The same cases for every form that shows a script's items: the
// decoder wizard's page and the trigger editor's protocol form.

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

namespace shared_id_test {

struct pick_case
{
    const char* name;
    // Drawing statements that add two items with the id "same".
    QString draw;
    // What the user does to the first item's widget.
    std::function<void(QWidget* first)> pick;
    // The items' values as the form hands them over, before and after the
    // pick (the second keeps its own); the script reads the first's.
    QString first_before;
    QString second;
    QString first_after;
};

// The widget's window active and the widget focused, as the user's Tab
// leaves it; the focused widget, or null.
inline QWidget* focus(QWidget* widget)
{
    QWidget* window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    widget->setFocus(Qt::TabFocusReason);
    return QApplication::focusWidget();
}

inline std::vector<pick_case> pick_cases()
{
    return {
        {"check boxes",
         QStringLiteral("Zelvaro.gui_add_check_box('same', 'First', false);\n"
                        "Zelvaro.gui_add_check_box('same', 'Second', true);\n"),
         [](QWidget* first) {
             QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, first->height() / 2));
         },
         QStringLiteral("false"), QStringLiteral("true"), QStringLiteral("true")},
        {"combo boxes",
         QStringLiteral("Zelvaro.gui_add_combo_box('same', 'First');\n"
                        "Zelvaro.gui_add_item_to_combo_box('a', true);\n"
                        "Zelvaro.gui_add_item_to_combo_box('b', false);\n"
                        "Zelvaro.gui_add_item_to_combo_box('c', false);\n"
                        "Zelvaro.gui_add_combo_box('same', 'Second');\n"
                        "Zelvaro.gui_add_item_to_combo_box('a', false);\n"
                        "Zelvaro.gui_add_item_to_combo_box('b', false);\n"
                        "Zelvaro.gui_add_item_to_combo_box('c', true);\n"),
         [](QWidget* first) {
             if (QWidget* focused = focus(first))
                 QTest::keyClick(focused, Qt::Key_Down);
         },
         QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1")},
        {"text inputs",
         QStringLiteral("Zelvaro.gui_add_text_input('same', 'First', 'one');\n"
                        "Zelvaro.gui_add_text_input('same', 'Second', 'two');\n"),
         [](QWidget* first) {
             if (QWidget* focused = focus(first)) {
                 QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(focused, QStringLiteral("three"));
             }
         },
         QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")},
    };
}

// The judging function's line for a value read by the id "same".
inline QString judged(const QString& value)
{
    return QStringLiteral("judged ") + value;
}

// The judging function of a page: writes what it reads by the id.
inline QString judging_statements()
{
    return QStringLiteral("Zelvaro.console_info_msg('judged ' + Zelvaro.gui_get_value('same'));");
}

} // namespace shared_id_test
