#pragma once

#include "features/scripting/base.h"
#include "features/scripting/core/dec_item.h"
#include "features/scripting/decoder/decoder_helper.h"
#include "features/scripting/decoder/decoder_script_types.h"
#include "features/scripting/decoder/open_item.h"
#include "features/scripting/decoder/read_ahead.h"
#include "features/scripting/decoder/result_batch.h"
#include "features/scripting/decoder/text_pool.h"
#include "features/trs/bit_sampler.h"
#include "features/trs/iterator.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HexDatastorage;
class PacketStorage;
class RawDatastorage;

namespace decitems {
class global_store;
}
namespace vac {
class manager;
}

namespace script {

// Runs one protocol-decoder script over a workspace's transitions. A waiter
// thread restarts it whenever transitions arrive that no run has read, as
// soon as it is idle; one run calls "on_decode_signals" (resume false, then
// true after each arrival of data) until no data came for the second time.
// The store's report generation tells what a call could read, so a report
// made while a call runs or while a run ends is never lost. The object is the
// script's API object: its slots read transitions and write decoded items,
// hex bytes and packets, all tagged with the decoder's script id.
class decoder : public script::base
{
    Q_OBJECT

public:
    decoder(const QString& file_name, console::append_callback cb_append, const QString& device_name,
            trs::manager* transitions, vel::semaphore* progress_notifier, HexDatastorage& hex_store,
            PacketStorage& packet_store, RawDatastorage& raw_store, decitems::global_store& items_store,
            const QVector<QColor>& ch_colors, vac::manager& vac_manager);
    ~decoder() override;

    // Starts a run unless one is in progress or the decoder is retired;
    // asked while a background stop is on its way, once that stop has ended.
    void start();
    // Ends the current run; returns when the worker has finished.
    void stop() override;
    // Stops several decoders at once: each is asked to stop before any is
    // waited for, so that the time their scripts get to end passes for all
    // together. Returns when every one has finished.
    static void stop_all(const std::vector<decoder*>& decoders);
    bool is_running() const;
    // The channel colours the script reads, one per channel of the
    // transitions store (a list of another size is ignored); a run reads
    // them at its next call.
    void set_channel_colors(const QVector<QColor>& colors);
    std::vector<std::uint8_t> get_item_channels() const;
    // While held, new data does not start the decoder: its configuration
    // pages run on the decoder's engine while a window edits them. An
    // explicit start() still runs. Returns at once, also while a stop waits
    // for the run; a restart already deciding may still start one run, so a
    // caller that needs the engine stops the decoder after the hold.
    void hold_restarts(bool held);
    bool restarts_are_held() const { return restarts_held.load(); }
    // While set, no hex byte, packet or raw-view item is stored; the decoded
    // items themselves still are.
    void set_no_view_storage(bool disabled);
    bool get_no_view_storage() const;

    // Script calls of the API that bypass Qt's slot dispatch: with well over
    // a hundred slots on the object, the dispatch's search by name costs more
    // than most slots' work. Installed on every engine that runs this
    // decoder's scripts; each calls the slot of the same name. What the
    // functions need per engine stays with that engine.
    void install_fast_api(script::engine& target);

    // The work of result slots for the native functions, which read and
    // keep the texts' derived forms themselves: shared_text is the copy of
    // a text that the decoder's items share, add_shared_content and
    // add_packet take texts made so, and add_sample_point the mark type.
    QString shared_text(const QString& text);
    void add_shared_content(const QString& shared);
    void add_sample_point(qlonglong sample_index, dec_item::sample_point type);
    void add_packet(bool root, qlonglong ch, qlonglong start_sample, qlonglong end_sample,
                    const QString& shared_title, const QString& shared_content, const QColor& title_color,
                    const QColor& content_color);
    // The stores take what a script writes in batches (see result_batch):
    // all of it when a script's call ends, what waited long enough when the
    // script next asks whether to stop or reports progress.
    void write_results();
    void write_late_results();

    // Points of the run control at which a test can act, to bring about an
    // order of events that the threads would otherwise make only by chance.
    enum class run_event {
        // On the worker: its run has ended, the decoder is not idle yet.
        run_ending,
        // On the waiter: data came that the running run has not read; the
        // waiter now waits for the run's end.
        data_pending_during_run,
        // On the waiter: data came that a retired decoder does not run for.
        data_dismissed,
    };
    // Called synchronously at each event, from the thread named above.
    void set_run_observer(std::function<void(run_event)> observer);

    // Nested pre_decode calls beyond this depth are refused.
    static constexpr int max_pre_decode_depth = 16;
    static constexpr std::uint32_t data_wait_ms = 500;
    static constexpr int max_sample_points = 1000;
    // Data channels of one sync_decode: each keeps a cursor for the
    // decoder's life, and no device has more channels than this.
    static constexpr int max_data_channels = 256;

public slots:
    // ---- runner ----
    QVector<dec_item> pre_decode(const QString& dec_name, bool resume, int timeout_ms = 0);
    bool is_pre_decoding() const;
    void report_progress(int progress_percentage);

    // ---- reading the captured data ----
    double get_available_samples();
    void trs_reset(qlonglong channel_index);
    trs::tr trs_get_before(qlonglong channel_index, qlonglong target_sample);
    trs::tr trs_get_next(qlonglong channel_index);
    trs::tr trs_get_previous(qlonglong channel_index);
    bool trs_is_not_last(qlonglong channel_index);
    void bit_sampler_init(qlonglong channel_index, qlonglong start_sample_index, qlonglong samples_increment);
    int bit_sampler_next(qlonglong channel_index);
    decoder_helper::result bit_sampler_get_word(qlonglong channel_index, qlonglong start_sample_index,
                                                qlonglong bit_sampler_increments, bool msb_first,
                                                int bits_per_word = 8);
    decoder_helper::result sync_decode(qlonglong clock_channel, const QVector<int>& data_channels,
                                       qlonglong clock_start_sample, int clock_polarity = 1,
                                       bool msb_first = true, int bits_per_word = 8,
                                       bool bits_interleaving = false, int clk_skip = 0,
                                       qlonglong word_end_sample = -1);
    decoder_helper::result get_parallel_word(qlonglong clock_channel, const QVector<int>& data_channels,
                                             qlonglong clock_start_sample, int clock_polarity);

    // ---- writing the results ----
    int dec_item_new(qlonglong channel_index, qlonglong start_sample, qlonglong end_sample);
    void dec_item_add_content(const QString& content);
    void dec_item_add_sample_point(qlonglong sample_index, const QString& drawing);
    void dec_item_emphasize_success();
    void dec_item_emphasize_warning();
    void dec_item_emphasize_error();
    void dec_item_end();
    void set_comment(const QString& comment);
    void hex_view_add_byte(qlonglong channel_index, qlonglong start_sample, qlonglong end_sample,
                           int data_byte);
    void packet_view_add_packet(bool root, qlonglong ch, qlonglong start_sample, qlonglong end_sample,
                                const QString& title, const QString& content,
                                const QString& title_bg_html_color, const QString& content_bg_html_color);
    QString get_channel_color(qlonglong channel_index);
    void vac_create_channel(qlonglong vac_id, const QString& unit, const QString& html_color,
                            const QString& default_label);
    void vac_remove_channel(qlonglong vac_id);
    void vac_append_sample(qlonglong vac_id, qlonglong sample, double value);
    void vac_set_color(qlonglong vac_id, const QString& html_color);
    void vac_set_size(qlonglong vac_id, int size_factor);
    void vac_set_unit(qlonglong vac_id, const QString& unit);
    int oci_sync_get_count();
    trs::tr oci_sync_get_step(int step_index);

protected:
    // Ends the waiter, which watches the store, then marks the workspace left.
    void end_workspace_use() override;

private:
    void waiter();
    // Ends and joins the waiter thread, if it still runs.
    void end_waiter();
    // The waiter's start: only while idle and only for data no run has read.
    void restart_for_new_data();
    // start() and restart_for_new_data() with control_mutex held.
    void start_locked();
    // True when the worker is done; false when the limit passed first.
    bool wait_run_end(std::uint32_t limit_ms);
    void observe(run_event event);
    void worker_body();
    void decode_run();
    // The two halves of stop(), with control_mutex held.
    script::engine::stop_ticket request_stop();
    void finish_stop(const script::engine::stop_ticket& ticket);
    QVector<dec_item> nested_decode(const QString& dec_name, bool resume, int timeout_ms);
    void clear_results();
    void abort_engines(bool warn);
    void reset_current();
    std::vector<script::engine*> nested_engine_list() const;
    // The channel check, made before the number is narrowed: raises
    // "Invalid channel number" into the calling script and answers false
    // when the number is not a channel of the store, and the workspace's
    // error once the decoder has left its workspace.
    bool valid_channel(qint64 channel);
    // Errors go to the script whose call is running on this thread, the
    // decoder's own or a nested one; called from no script, to the console.
    QScriptContext* calling_context();
    void script_error(const QString& text);
    void range_error(const QString& text);
    void set_emphasis(quint8 emphasis);
    // The manager's id of this decoder's channel vac_id, -1 when it has none.
    qint64 vac_unique_id(qlonglong vac_id) const;

    mutable std::mutex items_mutex;
    mutable std::mutex channels_mutex;
    std::vector<std::uint8_t> item_channels;
    // The channels already in item_channels, for the threads that run the
    // scripts (one at a time), so that an item on a known channel takes no
    // lock for it. Cleared with item_channels.
    std::bitset<256> listed_channels;
    std::atomic<std::uint8_t> pre_decode_depth{0};
    HexDatastorage& hex_store;
    PacketStorage& packet_store;
    RawDatastorage& raw_store;
    decitems::global_store& items_store;
    mutable std::mutex colors_mutex;
    QVector<QColor> ch_colors;
    vac::manager& vac_manager;
    const qint64 channel_count;
    std::vector<trs::iterator> iterators;
    // Per channel: the transitions the script's cursor steps to next.
    std::vector<read_ahead> reads_ahead;
    std::vector<trs::bit_sampler> bit_samplers;
    open_item current;
    // The item and packet texts, shared across items (under items_mutex).
    text_pool texts;
    result_batch results;
    QList<QVector<dec_item>> pre_decode_results;
    std::vector<std::unique_ptr<script::engine>> nested_engines;
    decoder_helper word_decoder;
    std::atomic<bool> alternate_data_disabled{false};
    // Serialises start and stop: the waiter and the GUI may start at once.
    std::mutex control_mutex;
    // The store's report generation last handed to the script: read before
    // each call (what the call can see), at each start and at a stop (data
    // reported before a stop does not start the decoder again). A newer
    // generation is data that no run has read.
    std::atomic<std::uint64_t> handled_generation{0};
    std::mutex observer_mutex;
    std::function<void(run_event)> run_observer;
    std::atomic<bool> waiter_running{true};
    std::atomic<bool> restarts_held{false};
    std::mutex hold_mutex;
    std::condition_variable hold_changed;
    std::thread waiter_thread;
};

} // namespace script
