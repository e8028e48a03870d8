#include "highlevel/mainwindow/signalarea/workspace_painter.h"

// Slots of the virtual analog channel rows: scale, colour, display size and
// vertical scrolling of the channel under the menu or the pointer.

void WorkspacePainter::onVacSetLogScale() {}

void WorkspacePainter::onVacSetDecimalScale() {}

void WorkspacePainter::onVacChangeColor() {}

void WorkspacePainter::onVacSizeChanged(QAction*) {}

void WorkspacePainter::onVacMoveUp() {}

void WorkspacePainter::onVacMoveDown() {}
