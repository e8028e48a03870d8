#pragma once

// What every data page does with the decoded item the user picks: the
// waveform view fits (or, with adaptive zoom off, centres on) its range,
// and the item's channels become the workspace's highlight list.

#include <QList>
#include <QtGlobal>

class Workspace;

namespace decoded_item_focus {

// Fit or centre, then highlight the one item.
void show(Workspace* workspace, int channel, qint64 start_sample, qint64 end_sample);
// One highlight record per channel, all with the same range.
void highlight(Workspace* workspace, const QList<int>& channels, qint64 start_sample, qint64 end_sample);

} // namespace decoded_item_focus
