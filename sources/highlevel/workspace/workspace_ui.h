#pragma once

// The display part of a workspace: the ordered list of displayed elements
// (channels, buses, virtual analog channels) with the waveform view's
// iteration cursor, the elements the last capture's configuration makes
// unusable, the dock and splitter pages, the workspace's waveform settings,
// the dock's status texts and panel states, which decoders' items show and
// whether annotations are drawn. It also answers the views' questions about
// channels: default names per family and model, number texts, the KT
// differential pairs and the channels usable as inputs or outputs.

#include "features/extended_channels/vac_types.h"
#include "features/trs/ich.h"
#include "global/app_settings_records.h"
#include "global/workspace_settings/workspace_layout_set.h"
#include "highlevel/mainwindow/dock/statusbar_info.h"
#include "highlevel/workspace/element.h"
#include "highlevel/workspace/timeblock_rows.h"
#include "highlevel/workspace/ws_menu_state.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class ComboBoxChannels;
class QWidget;
class TerminalLogDocument;
class Workspace;
class Workspace_device;

class Workspace_UI : public QObject
{
    Q_OBJECT

public:
    // Channel filters of the channel lists.
    static constexpr int inputs = 0;
    static constexpr int outputs = 1;
    static constexpr int all = 2;

    // Elements a file's list may hold: far more than the channels (at most
    // 255), buses and analog traces a workspace shows; a longer list makes
    // the section unreadable.
    static constexpr quint32 max_elements = 4096;
    // Entries of a file's decoder display list that are kept: one per
    // decoder a workspace can hold.
    static constexpr int max_decoder_entries = 64;

    struct decoder_entry
    {
        qint64 id;
        bool shown;
    };

    // Builds one channel element per channel of the workspace's device.
    Workspace_UI(Workspace* workspace, QObject* parent);
    ~Workspace_UI() override;
    Workspace_UI(const Workspace_UI&) = delete;
    Workspace_UI& operator=(const Workspace_UI&) = delete;

    // Element list.
    QList<Element> get_elements() const;
    void set_elements(const QList<Element>& elements);
    bool add_element(const Element& element);
    // A bus element is found by its identifier; the workspace then announces
    // bussesUpdated(). A channel element is never removed.
    bool remove_element(const Element& element);
    // Puts moved just before target; at the end when target is not listed.
    void move_element(const Element& moved, const Element& target);
    void reset_elements_order();
    bool is_default_order() const;
    // Rebuilds the unusable elements from the last capture's configuration
    // and drops buses and virtual analog channels without an identifier.
    void update_elements();
    QList<Element> get_hidden_elements() const;
    int index_of_element(const Element& element) const;
    int index_of_channel(quint64 id) const;
    int index_of_bus(quint64 id) const;
    int index_of_vac(quint64 id) const;
    void set_element_visible(Element& element, bool visible);

    // Iteration of the waveform view; outside the list a default Element.
    Element first_element();
    Element last_element();
    Element next_element();
    Element previous_element();
    bool is_element_index_valid() const;
    bool is_element_visible() const;

    // Labels by position in the element list, and names of channels.
    void set_ch_name(int position, const QString& name);
    void set_vac_label(int position, const QString& label);
    void set_bus_name(int position, const QString& name);
    QString get_ch_label(int position) const;
    QString get_bus_name(int position) const;
    QString get_vac_label(int id) const;
    // Safe from any thread (the CSV export reads labels on its own thread).
    QString get_channel_label(trs::ich channel) const;
    QString get_channel_title(trs::ich channel) const;
    // The title as a list or a check box shows it: of a label a file made
    // long, what shows (Vel_widgets::isolatedName).
    QString get_channel_shown_title(trs::ich channel) const;
    QStringList get_channel_labels(int filter) const;
    QString get_default_ch_name(trs::ich channel) const;
    QString get_ch_number_text(trs::ich channel) const;
    QString get_default_ch_label(trs::ich channel) const;
    QString get_default_vac_label(qulonglong number) const;

    // Channel flags.
    void set_ch_visible(trs::ich channel, bool visible);
    void set_expand_channel(trs::ich channel, bool expanded);
    bool is_expanded_channel(trs::ich channel) const;
    bool is_expandable_channel(trs::ich channel) const;

    // Virtual analog traces; defaults without such an element.
    double get_vac_scale(vac::unique_id id) const;
    double get_vac_offset(vac::unique_id id) const;
    void set_vac_scale(vac::unique_id id, double scale);
    void set_vac_offset(vac::unique_id id, double offset);

    // Channel pairs and channel lists.
    trs::ich get_paired_channel(trs::ich channel) const;
    bool is_paired_channel(trs::ich channel) const { return get_paired_channel(channel) < trs::no_channel; }
    QList<trs::ich> get_channels(int filter) const;
    QList<trs::ich> get_group_channels(int group, int filter) const;
    // A new channel selector of the filter for a trigger group, owned by parent.
    ComboBoxChannels* new_channels_combobox(int group, QWidget* parent, int filter);
    QList<quint64> get_busses() const { return {}; }

    // Pages, layout.
    ws_dock_page_t get_dock_page() const;
    void set_dock_page(ws_dock_page_t page);
    ws_splitter_page_t get_splitter_page() const;
    void setSplitter(ws_splitter_page_t page);
    WorkspaceLayoutSet get_layout_set() const;
    void set_layout_set(const WorkspaceLayoutSet& layout);
    void set_layout_list(const QList<light_packet_t>& list);
    // The decoded-data panel's width on the raw page, as it last showed for
    // this workspace; 0 before. Held in the layout's second data-view size,
    // so the workspace file keeps it; a size of less than a pixel (older
    // files hold 0) or past any screen reads as 0.
    int get_raw_page_width() const;
    void set_raw_page_width(int width);
    // The workspace's script-console log; it stays owned here.
    TerminalLogDocument* get_log() const { return log_.get(); }
    void set_log_visible(bool visible);
    bool is_log_visible() const;

    // Status texts, menu state, waveform settings.
    void set_status_info(const statusbar_info_str_t& info);
    statusbar_info_str_t get_status_info() const;
    // Status texts read from a file are never shown (a file's text is not
    // the application's, and rich text in it could load any file): a file
    // that held texts only asks for them to be computed again, once, by
    // the first one to take the request.
    void refresh_stored_status_info(const statusbar_info_str_t& stored);
    // A capture's end asks for the texts of that capture; a workspace that
    // is not shown then keeps the request until it is.
    void ask_status_info_refresh();
    bool take_status_info_refresh();
    void set_menu_state(const ws_menu_state_t& state);
    ws_menu_state_t get_menu_state() const;
    WaveformsSet get_waveforms_set() const;
    // Stores the settings, then has the data views redraw.
    void set_waveforms_set(const WaveformsSet& settings);

    // Decoders whose items show.
    void add_decoder_entry(qint64 id);
    void remove_decoder_entry(qint64 id);
    bool is_decoder_shown(qint64 id) const;
    void set_decoder_shown(qint64 id, bool shown);

    // Annotations.
    void set_annotation_mode(bool shown);
    bool get_annotation_mode() const;
    // The time blocks' measure rows are laid out once per change of the
    // blocks, their measures or the markers (TimeblockRows).
    int get_measure_rows(const Element& element) const;
    int get_timeblock_row_end(int timeblock_index) const;
    // A channel's time blocks that reach into the samples [first, last] and
    // the rows, in list order, with their rows: what a paint of those
    // samples and rows draws.
    std::vector<TimeblockRows::block_rows> get_timeblocks_between(quint64 channel, qint64 first, qint64 last,
                                                                  TimeblockRows::row_window rows = {}) const;
    // Layouts of the measure rows made so far.
    std::uint64_t timeblock_layouts() const { return timeblock_rows_.layouts(); }

    // The UI section of the workspace file (workspace_ui_file.cpp). The
    // reader emits nothing; a section of an unknown version is not read and
    // marks the stream corrupt, for the load to report.
    QDataStream& export_class(QDataStream& stream) const;
    QDataStream& import_class(QDataStream& stream);

signals:
    void updateToolButtonState();
    void needInitStatusInfo();
    void highlightDecoderItems(QList<light_packet_t> items);
    void dockPageChanged(ws_dock_page_t page);
    void splitterPageChanged(ws_splitter_page_t page);
    void splitterLogChanged();
    void decDataModelChanged();
    void vac_added();

public slots:
    void onVacAdded(vac::unique_id id, QString default_label = QString());
    void onVacRemoved(vac::unique_id id);

private slots:
    void onDecDataModelDataChanged();
    void notify_dec_item_model_change();
    void dec_item_model_change_timeout();

private:
    Workspace_device& device() const;
    void init_elements();
    // The helpers below expect the mutex held.
    int index_of_kind(Element::kind_t kind, quint64 id) const;
    bool in_list(int position) const { return position >= 0 && position < elements_.size(); }
    Element element_at_cursor() const;
    // Device queries, made without the mutex.
    bool is_unusable_channel(trs::ich channel) const;

    Workspace* workspace_;
    // Declared first so that it goes last: the destructor deletes it first.
    std::unique_ptr<TerminalLogDocument> log_;
    mutable QMutex mutex_;
    QList<Element> elements_;
    QList<Element> disabled_;
    int cursor_ = -1;
    statusbar_info_str_t status_info_;
    bool status_info_refresh_ = false;
    ws_menu_state_t menu_state_;
    WaveformsSet waveforms_;
    WorkspaceLayoutSet layout_;
    QList<decoder_entry> decoders_;
    bool annotations_shown_ = true;
    // Has a lock of its own: laid out on the first question after a change.
    mutable TimeblockRows timeblock_rows_;
    QTimer change_timer_;
    bool dec_data_changed_ = false;
};

// Carried by the signals above, also across threads.
Q_DECLARE_METATYPE(ws_dock_page_t)
Q_DECLARE_METATYPE(ws_splitter_page_t)
Q_DECLARE_METATYPE(QList<light_packet_t>)
