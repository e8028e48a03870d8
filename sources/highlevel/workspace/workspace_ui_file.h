#pragma once

// Stream forms of the display part's records, shared by the UI section and
// the reader of older workspace files.

#include "highlevel/mainwindow/dock/statusbar_info.h"
#include "highlevel/workspace/ws_menu_state.h"

#include <QDataStream>

class Workspace_UI;

// Version 0: the second, first and third text. Another version byte leaves
// the texts as they were.
QDataStream& operator<<(QDataStream& stream, const statusbar_info_str_t& info);
QDataStream& operator>>(QDataStream& stream, statusbar_info_str_t& info);

// Version 1 (version 0 lacks flags 8 to 10, read as false). Another version
// byte leaves the state as it was.
QDataStream& operator<<(QDataStream& stream, const ws_menu_state_t& state);
QDataStream& operator>>(QDataStream& stream, ws_menu_state_t& state);

QDataStream& operator<<(QDataStream& stream, const Workspace_UI& ui);
QDataStream& operator>>(QDataStream& stream, Workspace_UI& ui);
