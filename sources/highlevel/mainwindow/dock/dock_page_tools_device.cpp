/*
 * Shows modal message boxes for the page, either a yes or no question or a notice with one button.
 * Each call blocks until the user closes the box.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/base.h"
#include "features/scripting/decoder/decoder.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_warningbutton.h"

#include <QSignalBlocker>

#include <array>

// The older family's summary and the page's questions and messages.

void DockPageTools::updateRMInfo() {}

// Works like askQuestion but always with the Question type. The buttons are created without a
// parent and handed over through addButton.
bool DockPageTools::askYesNo(const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, title, text);
    auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    // Compares the pressed button by address, so closing the box without pressing Yes returns
    // false.
    return box.clickedButton() == yes;
}

// The caller picks the kind of box through type. Nothing is returned, because the single button
// leaves no choice to report.
void DockPageTools::tellUser(int type, const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(type, title, text);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
}
