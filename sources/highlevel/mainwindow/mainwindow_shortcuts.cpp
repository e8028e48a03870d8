// The window's keyboard shortcuts: one per ShortcutSet entry, keys from the
// settings store, each command logged before it acts.

#include "highlevel/mainwindow/mainwindow.h"

#include "global/app_settings.h"
#include "global/shortcut_set.h"

#include <QApplication>
#include <QDebug>
#include <QKeySequence>
#include <QShortcut>

void MainWindow::createShortcuts()
{
    using Action = void (MainWindow::*)();
    // The order of ShortcutSet::entries(): connectShortcut pairs them by index.
    static constexpr std::array<Action, shortcut_count> actions{{
        &MainWindow::actionOnNew,
        &MainWindow::actionOnCloseCurrentTab,
        &MainWindow::actionOnNextTab,
        &MainWindow::actionOnOpen,
        &MainWindow::actionOnSave,
        &MainWindow::actionOnSaveAs,
        &MainWindow::actionOnShortCutStart,
        &MainWindow::actionOnShortCutProtocol,
        &MainWindow::actionOnMarkerAdd,
        &MainWindow::actionOnMeasureAdd,
        &MainWindow::actionOnShortZoomIn,
        &MainWindow::actionOnShortZoomOut,
        &MainWindow::actionOnShortCutTrig,
        &MainWindow::actionOnShortCutMark0,
        &MainWindow::actionOnShortCutMark1,
        &MainWindow::actionOnShortCutMark2,
        &MainWindow::actionOnShortCutMark3,
        &MainWindow::actionOnShortCutMark4,
        &MainWindow::actionOnShortCutMark5,
        &MainWindow::actionOnShortCutMark6,
        &MainWindow::actionOnShortCutMark7,
        &MainWindow::actionOnShortCutMark8,
        &MainWindow::actionOnShortCutMark9,
        &MainWindow::actionOnShortCutBegin,
        &MainWindow::actionOnShortCutEnd,
        &MainWindow::actionOnShortCutEditorUndo,
        &MainWindow::actionOnShortCutEditorRedo,
        &MainWindow::actionOnShortCutStop,
    }};
    static_assert(shortcut_count == ShortcutSet::count, "one shortcut per stored key");
    for (std::size_t i = 0; i < shortcut_count; ++i) {
        // No key yet: connectShortcut sets them from the settings.
        auto* shortcut = new QShortcut(this);
        shortcutList[i] = shortcut;
        const Action action = actions[i];
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            // A key that reached the window while one of the application's
            // modal dialogs is up must not act behind it.
            if (QApplication::activeModalWidget() != nullptr)
                return;
            // While a save, open or duplicate runs, keys that could change a
            // workspace wait; the tab bar holds a close until the file is whole.
            if (tabbar.isFileBusy() && action != &MainWindow::actionOnCloseCurrentTab)
                return;
            (this->*action)();
        });
    }
}

void MainWindow::connectShortcut(bool en)
{
    if (!en) {
        // The keys stay: the next call with true sets them again.
        for (QShortcut* shortcut : shortcutList)
            shortcut->setEnabled(false);
        return;
    }
    ShortcutSet set;
    set.setDefaults();
    if (const AppSettings* settings = AppSettings::global())
        set = settings->getShortcutSet();
    const auto& entries = ShortcutSet::entries();
    // A text that does not parse gives an empty sequence: that shortcut
    // never fires.
    for (std::size_t i = 0; i < shortcut_count; ++i)
        shortcutList[i]->setKey(QKeySequence(set.*entries[i].field, QKeySequence::NativeText));
    for (QShortcut* shortcut : shortcutList)
        shortcut->setEnabled(true);
}

void MainWindow::verifMacShorcut()
{
    AppSettings* settings = AppSettings::global();
    if (settings == nullptr)
        return;
    // The stored texts need no platform fix-up here; storing them back keeps
    // the settings file complete.
    settings->setShortcutSet(settings->getShortcutSet());
}

void MainWindow::actionOnNew()
{
    qInfo("Shortcut onNew");
    tabbar.onNew();
}

void MainWindow::actionOnCloseCurrentTab()
{
    qInfo("Shortcut onClose");
    tabbar.onCloseCurrentTab();
}

void MainWindow::actionOnNextTab()
{
    qInfo("Shortcut onNextTab");
    tabbar.onNextTab();
}

void MainWindow::actionOnOpen()
{
    qInfo("Shortcut onOpen");
    tabbar.onOpen();
}

void MainWindow::actionOnSave()
{
    qInfo("Shortcut onSave");
    tabbar.onSave();
}

void MainWindow::actionOnSaveAs()
{
    qInfo("Shortcut onSaveAs");
    tabbar.onSaveAs();
}

void MainWindow::actionOnShortCutStart()
{
    qInfo("Shortcut Start");
    dock.toolsPage()->onShortCutStart();
}

void MainWindow::actionOnShortCutProtocol()
{
    qInfo("Shortcut Protocol");
    dock.toolsPage()->onShortCutProtocol();
}

// The key starts the placing at once: unlike the tools page's button, it
// does not first centre the placing position.
void MainWindow::actionOnMarkerAdd()
{
    qInfo("Shortcut onMarkerAdd");
    painter.onMarkerAdd();
}

void MainWindow::actionOnMeasureAdd()
{
    qInfo("Shortcut onMeasureAdd");
    painter.onMeasureAdd();
}

void MainWindow::actionOnShortZoomIn()
{
    qInfo("Shortcut onShortZoomIn");
    painter.onZoomIn();
}

void MainWindow::actionOnShortZoomOut()
{
    qInfo("Shortcut onShortZoomOut");
    painter.onZoomOut();
}

void MainWindow::actionOnShortCutTrig()
{
    qInfo("Shortcut ShowTrig");
    painter.onShortCutTrig();
}

void MainWindow::actionOnShortCutMark0()
{
    qInfo("Shortcut ShowM0");
    painter.onShortCutMark0();
}

void MainWindow::actionOnShortCutMark1()
{
    qInfo("Shortcut ShowM1");
    painter.onShortCutMark1();
}

void MainWindow::actionOnShortCutMark2()
{
    qInfo("Shortcut ShowM2");
    painter.onShortCutMark2();
}

void MainWindow::actionOnShortCutMark3()
{
    qInfo("Shortcut ShowM3");
    painter.onShortCutMark3();
}

void MainWindow::actionOnShortCutMark4()
{
    qInfo("Shortcut ShowM4");
    painter.onShortCutMark4();
}

void MainWindow::actionOnShortCutMark5()
{
    qInfo("Shortcut ShowM5");
    painter.onShortCutMark5();
}

void MainWindow::actionOnShortCutMark6()
{
    qInfo("Shortcut ShowM6");
    painter.onShortCutMark6();
}

void MainWindow::actionOnShortCutMark7()
{
    qInfo("Shortcut ShowM7");
    painter.onShortCutMark7();
}

void MainWindow::actionOnShortCutMark8()
{
    qInfo("Shortcut ShowM8");
    painter.onShortCutMark8();
}

void MainWindow::actionOnShortCutMark9()
{
    qInfo("Shortcut ShowM9");
    painter.onShortCutMark9();
}

void MainWindow::actionOnShortCutBegin()
{
    qInfo("Shortcut MoveToBegin");
    painter.onShortCutBegin();
}

void MainWindow::actionOnShortCutEnd()
{
    qInfo("Shortcut MoveToEnd");
    painter.onShortCutEnd();
}

void MainWindow::actionOnShortCutEditorUndo()
{
    qInfo("Shortcut Undo");
    dock.toolsPage()->onGenUndo();
}

void MainWindow::actionOnShortCutEditorRedo()
{
    qInfo("Shortcut Redo");
    dock.toolsPage()->onGenRedo();
}

void MainWindow::actionOnShortCutStop()
{
    qInfo("Shortcut Stop");
    dock.toolsPage()->onShortCutStop();
}
