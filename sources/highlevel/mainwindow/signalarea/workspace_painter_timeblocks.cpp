// Time-block slots: placing a block with two clicks, moving, duplicating,
// removing and customising blocks, showing a channel's statistics rows and
// copying a block's statistics to the clipboard.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/measure_dialog.h"
#include "highlevel/mainwindow/signalarea/measure_texts.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtDebug>

#include <exception>

namespace {

// Without a global settings object both values of the flag give the factory presets, so a caller
// that asks again with false after an empty list still has something to work with.
MeasurePresetList stored_measure_kinds(bool stored)
{
    AppSettings* settings = AppSettings::global();
    return settings ? settings->getMeasureKinds(stored) : MeasuresSet::factoryPresets();
}

} // namespace

// Acts on a press according to the mode. A followed marker or block is dropped where it stands,
// while a placement in progress moves on one step. onMeasureAdd has already run the first step, so
// the first press here sets the block's start and creates the block, and the second settles its
// end. Any other mode only causes a repaint.
void WorkspacePainter::annotationPress()
{
    if (!_workspace) {
        return;
    }
    switch (_geometry.mode) {
    case mode_new_marker:
    case mode_move_marker:
        refreshPacketFilter(false);
        // Must come before the mode is reset, since keepFollowed decides by the current mode
        // whether the drop is a change worth saving.
        keepFollowed();
        _geometry.mode = 0;
        break;
    case mode_place_measure:
        refreshPacketFilter(false);
        _active_marker = -1;
        _workspace->set_modified(true);
        // The last placement step reads this copy to learn whether the press landed on an existing
        // marker; -1 means it did not.
        _click_marker = _hover_marker;
        measurePlacementStep();
        break;
    case mode_move_measure:
        try {
            annotations::tb_manager& blocks = _workspace->get_device()->get_annotations().get_timeblocks();
            // The block's span now covers other samples or another channel, so its figures are
            // computed anew once it is dropped.
            blocks.get_timeblock(_active_measure)->restart();
            blocks.cb.update_display();
        } catch (const std::exception& error) {
            qWarning() << "time block not dropped:" << error.what();
        }
        refreshPacketFilter(false);
        keepFollowed();
        _geometry.mode = 0;
        break;
    default:
        break;
    }
    refresh();
}

// Tells whether letting go of the followed item leaves the workspace different from before. A
// placement counts as soon as it has a marker or a block, whereas a move counts only if the item
// ended somewhere else. For example, a block picked up at sample 1000 on channel 3 and dropped at
// 1000 on channel 3 is no change, but the same sample on channel 4 is.
bool WorkspacePainter::followedAnnotationChanged() const
{
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    try {
        switch (_geometry.mode) {
        case mode_new_marker:
            return _active_marker != -1;
        case mode_place_measure:
            // Its new start marker, or the block with its end marker.
            return _active_marker != -1 || _placed_measure != -1;
        case mode_move_marker:
            return _active_marker != -1 &&
                   notes.get_markers().get_marker(_active_marker).sample != _active_marker_origin;
        case mode_move_measure: {
            if (_active_measure == -1) {
                return false;
            }
            // The block keeps its span: its start and its channel tell a move.
            const auto block = notes.get_timeblocks().get_timeblock(_active_measure);
            return block->get_channel() != _move_origin_channel ||
                   notes.get_markers().get_marker(block->get_start_marker_id()).sample != _move_origin_sample;
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        // Removed meanwhile: the removal is a change of its own.
        return false;
    }
}

// Lets go of whatever follows the pointer, leaving it where it stands, and marks the workspace
// modified if that made a difference. The check has to run before the ids are cleared because it
// reads them. The mode is left untouched, so callers set the next one afterwards.
void WorkspacePainter::keepFollowed()
{
    if (_workspace && followedAnnotationChanged()) {
        _workspace->set_modified(true);
    }
    _active_marker = -1;
    _active_measure = -1;
    _placed_measure = -1;
}

// Checks the limits before anything is created and tells the user which one was hit. new_markers
// is the number of markers the caller may add along with the block. When both limits are reached,
// the message names the one on blocks.
bool WorkspacePainter::roomForTimeblock(std::size_t new_markers)
{
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    if (notes.has_room_for_timeblock(new_markers)) {
        return true;
    }
    const bool blocks_full = notes.get_timeblocks().count() >= annotations::manager::max_timeblocks;
    workspace_boxes::show_error(
        blocks_full
            ? tr("No time block added: a workspace holds at most %1 time blocks.")
                  .arg(annotations::manager::max_timeblocks)
            : tr("No time block added: a workspace holds at most %1 markers besides the trigger and log "
                 "markers.")
                  .arg(annotations::manager::max_ordinary_markers));
    return false;
}

void WorkspacePainter::onMeasureAdd()
{
    // With no captured sample there is nothing to measure, so the request is dropped without a
    // message.
    if (!_workspace || _workspace->get_device()->get_trs_manager().get_available_samples() < 1) {
        return;
    }
    // The block's two markers may both be new.
    if (!roomForTimeblock(2)) {
        return;
    }
    // A marker or block following the pointer stays where it stands.
    keepFollowed();
    showAnnotations();
    _measure_kinds = stored_measure_kinds(true);
    if (_measure_kinds.empty()) {
        _measure_kinds = stored_measure_kinds(false);
    }
    setFocus();
    _active_marker = -1;
    _active_measure = -1;
    _geometry.mode = 0;
    if (AppSettings* settings = AppSettings::global()) {
        WaveformsSet set = settings->getWaveformsSet();
        // Blocks and markers are both switched on in the settings, or the user would be placing
        // something hidden. The settings are written only if one of the two was off.
        if (!set.tb_visible || !set.mk_visible) {
            set.tb_visible = set.mk_visible = true;
            settings->setWaveformsSet(set);
        }
    }
    // Step 0 runs at once, without waiting for a press: it creates the start marker and moves on
    // to step 1. If it finds no channel, it sets the mode back to 0 and the placement ends here.
    _place_step = 0;
    _geometry.mode = mode_place_measure;
    measurePlacementStep();
    refresh();
}

// Runs one step of the placement and moves _place_step on. Step 0 creates a start marker at the
// pointer, step 1 fixes the start and creates the end marker and the block, and the last step
// fixes the end. The block thus exists from the first press on, which is why cancelPlacement has
// to undo different things depending on the step.
void WorkspacePainter::measurePlacementStep()
{
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    annotations::markers& list = notes.get_markers();
    annotations::tb_manager& blocks = notes.get_timeblocks();
    updateGeometryInputs();
    // Creates an ordinary marker at the pointer's sample, tied to no channel and bounded by the
    // visible range.
    auto new_marker = [&] {
        const qint64 id = list.add_marker(annotations::marker_ordinary);
        list.move_marker(id, _cursor_sample, annotations::markers::no_channel, _geometry.scale, false, false,
                         visibleLow(), visibleHigh());
        return id;
    };
    try {
        switch (_place_step) {
        case 0: {
            // Clears the ids of an earlier placement, so that a return below for want of a channel
            // leaves none of them behind.
            _placed_start = _placed_end = _placed_measure = -1;
            quint64 channel = no_id;
            // The channel under the pointer comes first unless it is shown within a bus, then the
            // channel of the menu, then the first one drawn.
            if (_hover_channel != no_id && _hover_bus == no_id) {
                channel = _hover_channel;
            } else if (_menu_channel != no_id) {
                channel = _menu_channel;
            } else {
                channel = _first_drawn_channel;
            }
            if (channel == no_id) {
                _geometry.mode = 0;
                return;
            }
            _placed_channel = channel;
            _placed_start = _active_marker = new_marker();
            // Remembered for cancelPlacement, which may remove a start marker made here but not
            // one the user had already.
            _placed_start_created = true;
            _place_step = 1;
            break;
        }
        case 1: {
            if (_hover_marker != -1) {
                // The block starts on the marker under the pointer.
                list.remove_marker(_placed_start);
                _placed_start = _hover_marker;
                _placed_start_created = false;
            }
            // The channel is chosen again at the press, so the user may start on one channel and
            // put the block on another. The choice from step 0 holds only if neither the pointer
            // nor the menu names one.
            quint64 channel = _placed_channel;
            if (_hover_channel != no_id) {
                channel = _hover_channel;
            } else if (_menu_channel != no_id) {
                channel = _menu_channel;
            }
            if (channel == no_id) {
                channel = 0;
            }
            _placed_end = _active_marker = new_marker();
            _placed_measure = blocks.add_timeblock(_placed_start, _placed_end, channel);
            if (_measure_kinds.empty()) {
                _measure_kinds = stored_measure_kinds(false);
            }
            const bool external = externalClock();
            for (const MeasurePreset& preset : _measure_kinds) {
                // With an external clock, kinds 0 to 2 are left out of the block: presets of kinds
                // 0, 2 and 5 would add only kind 5. The list itself stays whole for later blocks.
                if (external && preset.kind >= 0 && preset.kind <= 2) {
                    continue;
                }
                blocks.get_timeblock(_placed_measure)
                    ->add_measure(static_cast<std::uint32_t>(preset.kind),
                                  static_cast<std::uint8_t>(preset.param));
            }
            _place_step = 2;
            break;
        }
        default: {
            // A press away from any marker skips all this, and the end marker stays where it was
            // placed.
            if (_click_marker != -1) {
                const auto block = blocks.get_timeblock(_placed_measure);
                const auto [start_id, end_id] = block->get_marker_ids();
                // The marker pressed already belongs to this block, so it cannot serve as a
                // separate other end, and the block is removed.
                if (_click_marker == start_id || _click_marker == end_id) {
                    blocks.remove_timeblock(_placed_measure);
                } else {
                    bool swapped = false;
                    // The marker placed second is not assumed to be the block's end: its id is
                    // compared with both, and the side that holds it is the one replaced.
                    if (_placed_end == end_id) {
                        block->set_end_marker_id(_click_marker);
                        swapped = true;
                    } else if (_placed_end == start_id) {
                        block->set_start_marker_id(_click_marker);
                        swapped = true;
                    }
                    if (swapped) {
                        // The temporary marker goes only after the block refers to the pressed
                        // one, so the block never points to a removed marker.
                        list.remove_marker(_placed_end);
                        // The figures shown must be those of the marker it now ends on.
                        block->restart();
                    }
                }
            }
            _geometry.mode = 0;
            _active_measure = -1;
            _placed_measure = -1;
            break;
        }
        }
    } catch (const std::exception& error) {
        // A marker or block removed meanwhile ends the placement.
        qWarning() << "time block placement stopped:" << error.what();
        _geometry.mode = 0;
        _active_marker = -1;
        _placed_measure = -1;
    }
}

// Undoes an unfinished placement according to the step reached. At step 1 only the start marker
// exists; at step 2 there are also the block and its end marker. The mode is left as it is.
void WorkspacePainter::cancelPlacement()
{
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    annotations::markers& list = notes.get_markers();
    annotations::tb_manager& blocks = notes.get_timeblocks();
    _active_marker = -1;
    if (_place_step == 1) {
        list.remove_marker(_placed_start);
    } else if (_place_step == 2) {
        if (_placed_measure != -1) {
            // The block has to go before the search below, which would otherwise find this very
            // block using the start marker and keep the marker.
            blocks.remove_timeblock(_placed_measure);
        }
        list.remove_marker(_placed_end);
        bool used = false;
        for (std::size_t i = 0; i < blocks.count(); ++i) {
            try {
                if (blocks.at(i)->uses_marker(_placed_start)) {
                    used = true;
                    break;
                }
            } catch (const std::exception&) {
                break;
            }
        }
        // A marker the user had placed before stays.
        if (!used && _placed_start_created) {
            list.remove_marker(_placed_start);
        }
    }
    _placed_measure = -1;
}

void WorkspacePainter::onMeasureAddCustom()
{
    if (!_workspace) {
        return;
    }
    // Told before the measures are chosen for nothing.
    if (_workspace->get_device()->get_trs_manager().get_available_samples() >= 1 && !roomForTimeblock(2)) {
        return;
    }
    // The dialog deletes itself on closing, so the pointer must not be used once exec has
    // returned; only the result is.
    auto* dialog = new MeasureDialog(_workspace, -1, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dialog->exec() == QDialog::Accepted) {
        // The choice is not handed over here: onMeasureAdd reads the kinds from the settings, and
        // checks the room again.
        onMeasureAdd();
    }
}

void WorkspacePainter::onMeasureEdit()
{
    if (!_workspace || _menu_measure == -1) {
        return;
    }
    auto* dialog = new MeasureDialog(_workspace, _menu_measure, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
    refresh();
}

// Makes the menu's block follow the pointer until the next press drops it. Its channel and start
// sample are kept so that the drop can be compared with them.
void WorkspacePainter::onMeasureMove()
{
    if (!_workspace || _menu_measure == -1) {
        return;
    }
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    try {
        const auto block = notes.get_timeblocks().get_timeblock(_menu_measure);
        // Looked up before anything is let go, so a missing block or marker leaves the current
        // mode and followed item alone.
        const qint64 start = notes.get_markers().get_marker(block->get_start_marker_id()).sample;
        keepFollowed();
        _move_origin_channel = block->get_channel();
        _geometry.mode = mode_move_measure;
        _move_origin_sample = start;
        // The distance from the block's start to the pointer: with the pointer at sample 1500 and
        // the start at 1200 it is 300.
        _measure_grab = _cursor_sample - start;
        _active_measure = _menu_measure;
    } catch (const std::exception& error) {
        qWarning() << "time block not moved:" << error.what();
    }
}

// Builds a copy on two new markers of its own and leaves it following the pointer, as
// onMeasureMove does, so the next press drops it.
void WorkspacePainter::onMeasureDuplicate()
{
    if (!_workspace || _menu_measure == -1) {
        return;
    }
    if (!roomForTimeblock(2)) {
        return;
    }
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    annotations::markers& list = notes.get_markers();
    annotations::tb_manager& blocks = notes.get_timeblocks();
    try {
        const auto source = blocks.get_timeblock(_menu_measure);
        const auto [start_id, end_id] = source->get_marker_ids();
        const qint64 s1 = list.get_marker(start_id).sample;
        const qint64 s2 = list.get_marker(end_id).sample;
        const quint64 channel = source->get_channel();
        // The copy spans what its source spans; the store keeps it within the capture.
        const qint64 first = list.add_marker(annotations::marker_ordinary);
        list.move_marker(first, s1, channel, _geometry.scale, false, false, annotations::markers::no_bound,
                         annotations::markers::no_bound);
        const qint64 second = list.add_marker(annotations::marker_ordinary);
        list.move_marker(second, s2, channel, _geometry.scale, false, false, annotations::markers::no_bound,
                         annotations::markers::no_bound);
        // Settles an item followed earlier while its mode is still set. Any later and it would
        // judge by the new mode and clear the id of the copy.
        keepFollowed();
        const qint64 copy = blocks.add_timeblock(first, second, channel);
        _geometry.mode = mode_move_measure;
        _active_measure = copy;
        // Only the kinds and their digits are taken over, not the source's values.
        for (const auto& [kind, digits] : source->get_measure_keys()) {
            blocks.get_timeblock(copy)->add_measure(kind, digits);
        }
        _move_origin_channel = channel;
        _move_origin_sample = s1;
        _measure_grab = _cursor_sample - s1;
        // Set at once, because the copy is a change even if it is dropped exactly on its source,
        // which followedAnnotationChanged would report as unmoved.
        _workspace->set_modified(true);
    } catch (const std::exception& error) {
        qWarning() << "time block not duplicated:" << error.what();
        _geometry.mode = 0;
        _active_measure = -1;
    }
}

void WorkspacePainter::onMeasureRemove()
{
    // The store reads -1 as every block: a menu without a block removes nothing.
    if (!_workspace || _menu_measure == -1) {
        return;
    }
    _workspace->get_device()->get_annotations().get_timeblocks().remove_timeblock(_menu_measure);
    _workspace->set_modified(true);
    refresh();
}

void WorkspacePainter::onMeasuresRemove()
{
    if (!_workspace) {
        return;
    }
    annotations::tb_manager& blocks = _workspace->get_device()->get_annotations().get_timeblocks();
    const std::size_t before = blocks.count();
    // Each block stops and joins its computation as it goes.
    blocks.remove_timeblock(annotations::tb_manager::all_timeblocks);
    // Only a removal needs saving.
    if (blocks.count() != before) {
        _workspace->set_modified(true);
    }
    refresh();
}

// Shows or hides the statistics rows of one channel: the menu's channel if it is not within a bus,
// otherwise the channel of the menu's block. With neither, only a repaint follows.
void WorkspacePainter::showMeasures(bool shown)
{
    if (!_workspace) {
        return;
    }
    quint64 channel = no_id;
    if (_menu_channel != no_id && _menu_bus == no_id) {
        channel = _menu_channel;
    } else if (_menu_measure != -1) {
        try {
            channel = _workspace->get_device()->get_annotations().get_timeblocks().get_timeblock(_menu_measure)
                          ->get_channel();
        } catch (const std::exception& error) {
            qWarning() << "statistics rows unchanged:" << error.what();
            return;
        }
    }
    if (channel != no_id) {
        Workspace_UI* ui = _workspace->get_ui();
        // The values are captured by copy, so the change does not depend on this function's
        // locals.
        _workspace->change_display(
            [ui, channel, shown] { ui->set_expand_channel(static_cast<trs::ich>(channel), shown); });
    }
    refresh();
}

// Copies the block's figures as text, one line per measure. The sampling period is passed along
// with each value to make its line.
void WorkspacePainter::onMeasureClipboard()
{
    if (!_workspace || _menu_measure == -1) {
        return;
    }
    try {
        const auto block =
            _workspace->get_device()->get_annotations().get_timeblocks().get_timeblock(_menu_measure);
        const std::vector<annotations::measure> measures = block->get_measures();
        const double period = _workspace->get_device()->get_trs_manager().get_sampling_period();
        QString text;
        for (const annotations::measure& each : measures) {
            text += measure_texts::clipboard_line(each.kind(), each.value(), period) + QLatin1Char('\n');
        }
        // A block without measures still gives a skeleton to fill in: untranslated, a "Time ="
        // line, an empty line and a "Duty Cycle =" line.
        if (measures.empty()) {
            text = QStringLiteral("%1\n%2\n%3")
                       .arg(tr("Time = %1").arg(QString()), QString(), tr("Duty Cycle = %1").arg(QString()));
        }
        // Trimming takes off the line break that the loop leaves after the last measure.
        QGuiApplication::clipboard()->setText(text.trimmed(), QClipboard::Clipboard);
    } catch (const std::exception& error) {
        qWarning() << "time block not copied:" << error.what();
    }
}
