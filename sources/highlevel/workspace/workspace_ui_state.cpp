// The display part's pages, layout, status texts, settings, decoder list,
// decoded-data notifications and annotation rows.

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

// ---- pages and layout

ws_dock_page_t Workspace_UI::get_dock_page() const
{
    // The layout is shared between threads, so even a single field is read under the lock. The
    // result is copied before the lock is released.
    QMutexLocker lock(&mutex_);
    return layout_.dock_page;
}

// Comparing and storing happen under one lock, so two callers cannot both see the old page. The
// signals go out after it is released, because a directly connected slot may call back into a
// method that takes the same lock.
void Workspace_UI::set_dock_page(ws_dock_page_t page)
{
    bool changed = false;
    {
        QMutexLocker lock(&mutex_);
        changed = layout_.dock_page != page;
        layout_.dock_page = page;
    }
    if (changed) {
        emit updateToolButtonState();
        emit dockPageChanged(page);
    }
}

ws_splitter_page_t Workspace_UI::get_splitter_page() const
{
    QMutexLocker lock(&mutex_);
    return layout_.splitter_page;
}

// Calling this with the page already shown is not a no-op: it highlights the stored entries again.
// A real change of page clears the highlight instead.
void Workspace_UI::setSplitter(ws_splitter_page_t page)
{
    qDebug("setSplitter");
    bool changed = false;
    QList<light_packet_t> entries;
    {
        QMutexLocker lock(&mutex_);
        changed = layout_.splitter_page != page;
        layout_.splitter_page = page;
        // The entries are copied here because the signal below goes out without the lock, when
        // another thread may replace the list.
        entries = layout_.entries;
    }
    if (!changed) {
        emit highlightDecoderItems(entries);
        return;
    }
    emit updateToolButtonState();
    emit splitterPageChanged(page);
    // Only the highlight is cleared. The stored entries stay in the layout, so a second call with
    // the same page brings them back.
    emit highlightDecoderItems({});
}

WorkspaceLayoutSet Workspace_UI::get_layout_set() const
{
    QMutexLocker lock(&mutex_);
    return layout_;
}

// Takes over the whole layout but reports only page changes. The differences must be worked out
// before the assignment, as the old values are gone after it. A new log flag, width or entry list
// is stored without a signal.
void Workspace_UI::set_layout_set(const WorkspaceLayoutSet& layout)
{
    bool dock_changed = false;
    bool splitter_changed = false;
    {
        QMutexLocker lock(&mutex_);
        dock_changed = layout_.dock_page != layout.dock_page;
        // A change of packet_title_only alone also counts, so splitterPageChanged can go out with
        // the page that was already set.
        splitter_changed = layout_.splitter_page != layout.splitter_page ||
                           layout_.packet_title_only != layout.packet_title_only;
        layout_ = layout;
    }
    if (dock_changed) {
        emit dockPageChanged(layout.dock_page);
    }
    if (splitter_changed) {
        emit splitterPageChanged(layout.splitter_page);
    }
    // One update of the tool buttons covers both changes.
    if (dock_changed || splitter_changed) {
        emit updateToolButtonState();
    }
}

void Workspace_UI::set_layout_list(const QList<light_packet_t>& list)
{
    {
        QMutexLocker lock(&mutex_);
        layout_.entries = list;
    }
    emit highlightDecoderItems(list);
}

// Returns 0 when the layout holds no usable width, so callers must treat 0 as "none" and not as a
// size.
int Workspace_UI::get_raw_page_width() const
{
    float width = 0;
    {
        QMutexLocker lock(&mutex_);
        width = layout_.data_view_size_2;
    }
    // The file's value is checked before it becomes an int.
    constexpr float wider_than_any_screen_px = 65536.0F;
    // Converting a NaN or a float beyond the range of int is undefined, hence the test before the
    // cast. 320.7 gives 320, 65536 still passes, and 0.5 gives 0.
    if (!std::isfinite(width) || width < 1.0F || width > wider_than_any_screen_px) {
        return 0;
    }
    return static_cast<int>(width);
}

void Workspace_UI::set_raw_page_width(int width)
{
    QMutexLocker lock(&mutex_);
    // A negative width is stored as 0, which get_raw_page_width then answers as 0.
    layout_.data_view_size_2 = static_cast<float>(std::max(0, width));
}

// Both signals go out even when the flag already had this value.
void Workspace_UI::set_log_visible(bool visible)
{
    {
        QMutexLocker lock(&mutex_);
        layout_.log_visible = visible;
    }
    emit splitterLogChanged();
    emit updateToolButtonState();
}

bool Workspace_UI::is_log_visible() const
{
    QMutexLocker lock(&mutex_);
    return layout_.log_visible;
}

// ---- status texts, menu state, waveform settings

void Workspace_UI::set_status_info(const statusbar_info_str_t& info)
{
    QMutexLocker lock(&mutex_);
    status_info_ = info;
}

statusbar_info_str_t Workspace_UI::get_status_info() const
{
    QMutexLocker lock(&mutex_);
    return status_info_;
}

// Drops the stored texts and keeps only the fact that at least one of them was not empty, as a
// request to build them anew. If all three are empty, a request still pending is cancelled too. It
// takes the lock itself, so import_class calls it before locking.
void Workspace_UI::refresh_stored_status_info(const statusbar_info_str_t& stored)
{
    const bool held =
        !stored.sampling_rate.isEmpty() || !stored.capture_time.isEmpty() || !stored.trigger.isEmpty();
    QMutexLocker lock(&mutex_);
    status_info_ = statusbar_info_str_t{};
    status_info_refresh_ = held;
}

void Workspace_UI::ask_status_info_refresh()
{
    QMutexLocker lock(&mutex_);
    status_info_refresh_ = true;
}

bool Workspace_UI::take_status_info_refresh()
{
    QMutexLocker lock(&mutex_);
    // Reading and clearing in one step under the lock means a request is handed out once, even if
    // two callers ask at the same time.
    return std::exchange(status_info_refresh_, false);
}

void Workspace_UI::set_menu_state(const ws_menu_state_t& state)
{
    QMutexLocker lock(&mutex_);
    menu_state_ = state;
}

ws_menu_state_t Workspace_UI::get_menu_state() const
{
    QMutexLocker lock(&mutex_);
    return menu_state_;
}

WaveformsSet Workspace_UI::get_waveforms_set() const
{
    QMutexLocker lock(&mutex_);
    return waveforms_;
}

void Workspace_UI::set_waveforms_set(const WaveformsSet& settings)
{
    {
        QMutexLocker lock(&mutex_);
        waveforms_ = settings;
    }
    // The signal belongs to the views object, so its listeners are told from here. It is sent
    // after the lock is released.
    emit workspace_->get_views()->updateViews();
}

// ---- decoders whose items show

void Workspace_UI::add_decoder_entry(qint64 id)
{
    // An id is listed at most once. Adding one that is already there changes nothing, so a decoder
    // that was hidden stays hidden; a new one starts as shown.
    QMutexLocker lock(&mutex_);
    for (const decoder_entry& entry : decoders_) {
        if (entry.id == id) {
            return;
        }
    }
    decoders_.append({id, true});
}

// Works in three steps: check under the lock that the id is listed, clear the highlight without
// the lock, then remove the entry under the lock again. An unknown id returns before anything is
// emitted.
void Workspace_UI::remove_decoder_entry(qint64 id)
{
    {
        QMutexLocker lock(&mutex_);
        const auto listed = std::find_if(decoders_.cbegin(), decoders_.cend(),
                                         [id](const decoder_entry& entry) { return entry.id == id; });
        if (listed == decoders_.cend()) {
            return;
        }
    }
    emit highlightDecoderItems({});
    QMutexLocker lock(&mutex_);
    // The list may have changed while the lock was released, so the entry is searched again
    // instead of reusing the earlier position.
    for (int i = 0; i < decoders_.size(); ++i) {
        if (decoders_.at(i).id == id) {
            decoders_.removeAt(i);
            return;
        }
    }
}

bool Workspace_UI::is_decoder_shown(qint64 id) const
{
    QMutexLocker lock(&mutex_);
    for (const decoder_entry& entry : decoders_) {
        if (entry.id == id) {
            return entry.shown;
        }
    }
    // A decoder that is not listed counts as hidden.
    return false;
}

// Follows the same steps as remove_decoder_entry. The highlight is cleared even when the flag
// keeps its value, and an unknown id has no effect.
void Workspace_UI::set_decoder_shown(qint64 id, bool shown)
{
    {
        QMutexLocker lock(&mutex_);
        const auto listed = std::find_if(decoders_.cbegin(), decoders_.cend(),
                                         [id](const decoder_entry& entry) { return entry.id == id; });
        if (listed == decoders_.cend()) {
            return;
        }
    }
    emit highlightDecoderItems({});
    QMutexLocker lock(&mutex_);
    for (decoder_entry& entry : decoders_) {
        if (entry.id == id) {
            entry.shown = shown;
        }
    }
}

// ---- decoded-data notifications

void Workspace_UI::onDecDataModelDataChanged()
{
    // Only marks the change. A burst of changes thereby costs one signal, sent by
    // dec_item_model_change_timeout.
    QMutexLocker lock(&mutex_);
    dec_data_changed_ = true;
}

void Workspace_UI::notify_dec_item_model_change()
{
    QMutexLocker lock(&mutex_);
    dec_data_changed_ = true;
}

void Workspace_UI::dec_item_model_change_timeout()
{
    bool changed = false;
    {
        QMutexLocker lock(&mutex_);
        // Reading and clearing share one lock, so a change that arrives afterwards sets the flag
        // anew and is reported at the next timeout. After 500 marks between two timeouts a single
        // signal goes out.
        changed = dec_data_changed_;
        dec_data_changed_ = false;
    }
    if (changed) {
        emit decDataModelChanged();
    }
}

// ---- annotations

void Workspace_UI::set_annotation_mode(bool shown)
{
    QMutexLocker lock(&mutex_);
    annotations_shown_ = shown;
}

bool Workspace_UI::get_annotation_mode() const
{
    QMutexLocker lock(&mutex_);
    return annotations_shown_;
}

// A channel can be expanded when it is in the element list and at least one time block belongs to
// it. The scan stops at the first match, so the cost is highest for channels without blocks.
bool Workspace_UI::is_expandable_channel(trs::ich channel) const
{
    if (index_of_channel(channel) < 0) {
        qDebug("ERROR Element Id");
        return false;
    }
    annotations::tb_manager& blocks = device().get_annotations().get_timeblocks();
    const std::size_t count = blocks.count();
    for (std::size_t i = 0; i < count; ++i) {
        // The count was read once before the loop. If a lookup throws, the scan ends and the
        // channel counts as not expandable.
        try {
            if (blocks.at(i)->get_channel() == channel) {
                return true;
            }
        } catch (const std::exception&) {
            break;
        }
    }
    return false;
}

int Workspace_UI::get_measure_rows(const Element& element) const
{
    // Rows take up space only for an expanded channel while annotations are shown.
    // get_annotation_mode locks and releases the mutex by itself, so the row computation below
    // runs without it.
    if (!get_annotation_mode() || !element.is_channel() || !element.is_expanded()) {
        return 0;
    }
    return timeblock_rows_.max_rows(device().get_annotations(), element.get_id());
}

int Workspace_UI::get_timeblock_row_end(int timeblock_index) const
{
    // The test must come before the cast: -1 as quint64 would become 18446744073709551615.
    if (timeblock_index < 0) {
        return 0;
    }
    return timeblock_rows_.row_end(device().get_annotations(), static_cast<quint64>(timeblock_index));
}

std::vector<TimeblockRows::block_rows>
Workspace_UI::get_timeblocks_between(quint64 channel, qint64 first, qint64 last,
                                     TimeblockRows::row_window rows) const
{
    return timeblock_rows_.blocks_between(device().get_annotations(), channel, first, last, rows);
}
