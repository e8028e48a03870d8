// The UI section of the workspace file: the element lists, status texts,
// menu state, waveform settings, layout, decoder display list and the
// annotations flag.

#include "highlevel/workspace/workspace_ui_file.h"

#include "global/workspace_settings/waveforms_set_stream.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_cpp/utils/list_stream.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

constexpr qint32 ui_section_version = 1;
constexpr qint64 ui_start_key = 0x55490001;
constexpr qint64 ui_end_key = 0x55490010;
constexpr qint8 status_info_version = 0;
constexpr qint8 menu_state_version = 1;

// The flags of the menu state in their stream order (flags 8 to 10 follow
// the index and flags 2 and 0).
constexpr int menu_flags_before_index[] = {3, 1, 5, 7, 6, 4};
constexpr int menu_flags_after_index[] = {2, 0};

} // namespace

QDataStream& operator<<(QDataStream& stream, const statusbar_info_str_t& info)
{
    return stream << status_info_version << info.capture_time << info.sampling_rate << info.trigger;
}

QDataStream& operator>>(QDataStream& stream, statusbar_info_str_t& info)
{
    qint8 version = -1;
    stream >> version;
    if (version == status_info_version) {
        stream >> info.capture_time >> info.sampling_rate >> info.trigger;
    }
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const ws_menu_state_t& state)
{
    stream << menu_state_version;
    for (int flag : menu_flags_before_index) {
        stream << state.flags[static_cast<std::size_t>(flag)];
    }
    stream << state.index;
    for (int flag : menu_flags_after_index) {
        stream << state.flags[static_cast<std::size_t>(flag)];
    }
    for (bool flag : state.more_flags) {
        stream << flag;
    }
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ws_menu_state_t& state)
{
    qint8 version = -1;
    stream >> version;
    if (version != 0 && version != menu_state_version) {
        return stream;
    }
    for (int flag : menu_flags_before_index) {
        stream >> state.flags[static_cast<std::size_t>(flag)];
    }
    stream >> state.index;
    for (int flag : menu_flags_after_index) {
        stream >> state.flags[static_cast<std::size_t>(flag)];
    }
    for (bool& flag : state.more_flags) {
        flag = false;
        if (version == menu_state_version) {
            stream >> flag;
        }
    }
    return stream;
}

QDataStream& Workspace_UI::export_class(QDataStream& stream) const
{
    // A save or a duplicate writes from a worker while the GUI thread edits
    // the lists: a copy is taken under the lock and written without it.
    QList<Element> stored;
    QList<Element> disabled;
    statusbar_info_str_t status_info;
    ws_menu_state_t menu_state;
    WaveformsSet waveforms;
    WorkspaceLayoutSet layout;
    QList<decoder_entry> decoders;
    bool annotations_shown = true;
    {
        QMutexLocker lock(&mutex_);
        for (const Element& element : elements_) {
            // Virtual analog channels come back when their channel is announced.
            if (!element.is_vac()) {
                stored.append(element);
            }
        }
        disabled = disabled_;
        status_info = status_info_;
        menu_state = menu_state_;
        waveforms = waveforms_;
        layout = layout_;
        decoders = decoders_;
        annotations_shown = annotations_shown_;
    }
    stream << ui_section_version << ui_start_key;
    vel::write_list(stream, stored);
    vel::write_list(stream, disabled);
    stream << status_info << menu_state << waveforms << layout;
    stream << quint32(decoders.size());
    for (const decoder_entry& entry : decoders) {
        stream << entry.id << entry.shown;
    }
    stream << annotations_shown << ui_end_key;
    return stream;
}

QDataStream& Workspace_UI::import_class(QDataStream& stream)
{
    qint32 version = -1;
    stream >> version;
    if (version != ui_section_version) {
        qWarning().noquote() << "error version while importing workspace_ui";
        if (stream.status() == QDataStream::Ok) {
            // The rest cannot be told apart from this section's fields.
            stream.setStatus(QDataStream::ReadCorruptData);
        }
        return stream;
    }
    qint64 key = 0;
    stream >> key;
    if (key != ui_start_key) {
        qWarning().noquote() << "wrong key start of data";
    }
    // Read aside, each field starting from what the part holds (a record of
    // an unknown version leaves it), and taken under the lock.
    QList<Element> elements;
    QList<Element> disabled;
    ws_menu_state_t menu_state;
    WaveformsSet waveforms;
    WorkspaceLayoutSet layout;
    bool annotations_shown = true;
    {
        QMutexLocker lock(&mutex_);
        elements = elements_;
        disabled = disabled_;
        menu_state = menu_state_;
        waveforms = waveforms_;
        layout = layout_;
        annotations_shown = annotations_shown_;
    }
    // Lists a workspace cannot show, or elements of an unknown version, make
    // the section unreadable; the channels of the new workspace then stay.
    QList<Element> stored_elements;
    QList<Element> stored_disabled;
    vel::read_list(stream, stored_elements, max_elements);
    vel::read_list(stream, stored_disabled, max_elements);
    if (stream.status() == QDataStream::Ok) {
        elements = stored_elements;
        disabled = stored_disabled;
    }
    // The stored status texts are read (the format keeps them) but not shown.
    statusbar_info_str_t stored_status;
    stream >> stored_status >> menu_state >> waveforms >> layout;

    QList<decoder_entry> decoders;
    quint32 count = 0;
    stream >> count;
    for (quint32 k = 0; k < count && stream.status() == QDataStream::Ok; ++k) {
        decoder_entry entry{0, false};
        stream >> entry.id >> entry.shown;
        // One entry per decoder: entries past what a workspace holds are
        // read and dropped (every paint looks the list through).
        if (stream.status() == QDataStream::Ok && decoders.size() < max_decoder_entries) {
            decoders.append(entry);
        }
    }
    if (stream.status() != QDataStream::Ok) {
        decoders.clear();
    }
    stream >> annotations_shown;
    stream >> key;
    if (key != ui_end_key) {
        qWarning().noquote() << "wrong key end of data";
    }
    refresh_stored_status_info(stored_status);
    QMutexLocker lock(&mutex_);
    elements_ = elements;
    disabled_ = disabled;
    menu_state_ = menu_state;
    waveforms_ = waveforms;
    layout_ = layout;
    decoders_ = decoders;
    annotations_shown_ = annotations_shown;
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Workspace_UI& ui)
{
    return ui.export_class(stream);
}

QDataStream& operator>>(QDataStream& stream, Workspace_UI& ui)
{
    return ui.import_class(stream);
}
