#include "highlevel/mainwindow/dock/dock_page_tools.h"

// The trigger summaries of the five trigger sections and the sequence
// slots of the two-trigger sections.

void DockPageTools::updateTrigInfo() {}

void DockPageTools::updateRMxTrigInfo() {}

void DockPageTools::updateVT7GTrigInfo() {}

void DockPageTools::updateRM5xTrigInfo() {}

void DockPageTools::updatePE6TrigInfo() {}

void DockPageTools::onRMxTriggerSequenceChanged(int) {}

void DockPageTools::onVT7TriggerSequenceChanged(int) {}

void DockPageTools::onRM5xTriggerSequenceChanged(int) {}

void DockPageTools::onPE6TriggerSequenceChanged(int) {}
