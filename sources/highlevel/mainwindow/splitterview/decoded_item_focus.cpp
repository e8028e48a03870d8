/*
 * Turns a picked item into waveform view signals and a highlight list on its workspace; without a
 * workspace both functions do nothing.
 */
#include "highlevel/mainwindow/splitterview/decoded_item_focus.h"

#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"

namespace decoded_item_focus {

void show(Workspace* workspace, int channel, qint64 start_sample, qint64 end_sample)
{
    if (!workspace)
        return;
    // Adaptive zoom shows the whole range. Otherwise the middle is centred: samples 1000 to 3000
    // centre at 2000.
    if (AppSettings::global()->getZelvaroSet().enable_adapt_zoom)
        emit workspace->signalFitBetween(start_sample, end_sample);
    else
        emit workspace->signalCenterAt((start_sample + end_sample) / 2);
    highlight(workspace, {channel}, start_sample, end_sample);
}

void highlight(Workspace* workspace, const QList<int>& channels, qint64 start_sample, qint64 end_sample)
{
    if (!workspace)
        return;
    QList<light_packet_t> list;
    for (int channel : channels) {
        light_packet_t item;
        // The record's id is 8 bits wide, so channel numbers have to stay within 127.
        item.id = static_cast<qint8>(channel);
        item.start_sample = start_sample;
        item.end_sample = end_sample;
        item.fade = 0;
        list.append(item);
    }
    // The list is handed over even when no channel was given, and is then empty.
    workspace->get_ui()->set_layout_list(list);
}

} // namespace decoded_item_focus
