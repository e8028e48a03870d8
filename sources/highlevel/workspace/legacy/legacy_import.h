#pragma once

// Reading the device and UI blocks of version-2.0 workspace files into a
// current workspace. Only KT and RMx (RM3 generation) workspaces exist in
// that form.

#include "features/scripting/gui_item.h"

#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>

class Workspace;
class Workspace_UI;
class Workspace_device;

namespace legacy {

// One value of a script's configuration: only the id and the value are kept.
struct gui_item_c
{
    QString id;
    QString value;
};

struct script_decoder_c
{
    QString script_name;
    QList<gui_item_c> items;
};

struct script_trs_builder_c
{
    QString script_name;
    QList<gui_item_c> items;
};

// Reads the legacy device block, creates the device part (through *device,
// null beforehand) and configures it, and fills the script lists. False for
// a block it refuses (logged); damaged records throw std::runtime_error
// "unknown stream". A configuration beyond what the device allows is not
// taken (the part keeps its own) and is named in `losses`.
bool import_workspace_device(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                             QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders,
                             QStringList& losses);

// Reads the legacy UI block into the UI part; false when its version or
// start key does not match.
bool import_workspace_ui(QDataStream& stream, Workspace_UI& ui);

} // namespace legacy
