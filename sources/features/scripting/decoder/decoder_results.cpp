// The slots with which a decoder script hands over what it decoded.

#include "features/scripting/decoder/decoder.h"

#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"

#include <QThread>

#include <algorithm>

namespace script {

int decoder::dec_item_new(qlonglong channel_index, qlonglong start_sample, qlonglong end_sample)
{
    return api_call([&]() -> int {
        if (!valid_channel(channel_index))
            return 0;
        qint64& last_end = current.last_end[static_cast<std::size_t>(channel_index)];
        if (last_end > start_sample)
            return -1;
        if (start_sample > end_sample)
            return -2;
        last_end = end_sample;
        current.reset();
        current.start = start_sample;
        current.end = end_sample;
        current.channel = static_cast<qint32>(channel_index);
        return 1;
    });
}

QString decoder::shared_text(const QString& text)
{
    std::lock_guard<std::mutex> lock(items_mutex);
    return texts.shared(text);
}

void decoder::dec_item_add_content(const QString& content)
{
    api_call([&] {
        std::lock_guard<std::mutex> lock(items_mutex);
        current.content.push_back(texts.shared(content));
    });
}

void decoder::add_shared_content(const QString& shared)
{
    // The open item is the running script's alone, as in dec_item_new: no
    // lock, which would be taken for every text of every item.
    api_call([&] { current.content.push_back(shared); });
}

void decoder::dec_item_add_sample_point(qlonglong sample_index, const QString& drawing)
{
    // A text that is no mark letter draws the plain bar.
    add_sample_point(sample_index, sample_point_from_letter(drawing).value_or(dec_item::sample_point::bar));
}

void decoder::add_sample_point(qlonglong sample_index, dec_item::sample_point type)
{
    api_call([&] {
        if (current.sample_pts.size() > static_cast<std::size_t>(max_sample_points)) {
            QThread::msleep(script::engine::error_pause_ms);
            script_error(QStringLiteral("Too many sample points for a single decoder item."));
        }
        current.sample_pts.push_back(sample_index);
        current.sample_pts_types.push_back(type);
    });
}

void decoder::set_emphasis(quint8 emphasis)
{
    std::lock_guard<std::mutex> lock(items_mutex);
    if (pre_decode_depth == 0)
        current.emphasis = emphasis;
}

void decoder::dec_item_emphasize_success()
{
    api_call([&] { set_emphasis(dec_item::emphasis_success); });
}

void decoder::dec_item_emphasize_warning()
{
    api_call([&] { set_emphasis(dec_item::emphasis_warning); });
}

void decoder::dec_item_emphasize_error()
{
    api_call([&] { set_emphasis(dec_item::emphasis_error); });
}

void decoder::dec_item_end()
{
    api_call([&] {
        if (!in_workspace())
            return;
        const int depth = pre_decode_depth;
        if (depth != 0) {
            std::lock_guard<std::mutex> lock(items_mutex);
            pre_decode_results[depth - 1].append(current.record());
            return;
        }
        // The open item is the running script's alone and the stores lock
        // for themselves: a stored item takes no lock of the decoder's.
        // Nothing was begun in this run: there is no item to store.
        if (current.channel < 0)
            return;
        results.add_item(current);
        if (!alternate_data_disabled) {
            static const QString no_text;
            results.add_raw(current.channel, current.start, current.end,
                            current.content.empty() ? no_text : current.content.front());
        }
        const auto channel = static_cast<std::uint8_t>(current.channel);
        if (listed_channels.test(channel))
            return;
        listed_channels.set(channel);
        std::lock_guard<std::mutex> channels_lock(channels_mutex);
        if (std::find(item_channels.begin(), item_channels.end(), channel) == item_channels.end())
            item_channels.push_back(channel);
    });
}

void decoder::set_comment(const QString& comment)
{
    api_call([&] {
        Q_UNUSED(comment)
        console.warning(QStringLiteral("set_comment() function is deprecated and has no effect"), -1);
    });
}

void decoder::hex_view_add_byte(qlonglong channel_index, qlonglong start_sample, qlonglong end_sample,
                                int data_byte)
{
    // No lock of the decoder's: the open item it may be placed over is the
    // running script's alone (see add_shared_content).
    api_call([&] {
        if (!valid_channel(channel_index))
            return;
        if (alternate_data_disabled || pre_decode_depth != 0)
            return;
        if (start_sample == 1 && end_sample == 0) {
            // Placed over the open decoder item.
            start_sample = current.start;
            end_sample = current.end;
        }
        results.add_byte(static_cast<quint8>(data_byte), static_cast<int>(channel_index), start_sample,
                         end_sample);
    });
}

void decoder::packet_view_add_packet(bool root, qlonglong ch, qlonglong start_sample, qlonglong end_sample,
                                     const QString& title, const QString& content,
                                     const QString& title_bg_html_color, const QString& content_bg_html_color)
{
    api_call([&] {
        add_packet(root, ch, start_sample, end_sample, shared_text(title), shared_text(content),
                   QColor(title_bg_html_color), QColor(content_bg_html_color));
    });
}

void decoder::add_packet(bool root, qlonglong ch, qlonglong start_sample, qlonglong end_sample,
                         const QString& shared_title, const QString& shared_content,
                         const QColor& title_color, const QColor& content_color)
{
    api_call([&] {
        std::lock_guard<std::mutex> lock(items_mutex);
        if (!valid_channel(ch))
            return;
        if (alternate_data_disabled || pre_decode_depth != 0)
            return;
        results.add_packet(PacketStorage::Packet{root, static_cast<int>(ch), start_sample, end_sample,
                                                 shared_title, shared_content, title_color, content_color});
    });
}

// The batch belongs to the script's calls, as the open item does: no lock.
void decoder::write_results()
{
    results.write();
}

void decoder::write_late_results()
{
    results.write_if_late();
}

void decoder::set_channel_colors(const QVector<QColor>& colors)
{
    std::lock_guard<std::mutex> lock(colors_mutex);
    if (colors.size() == ch_colors.size())
        ch_colors = colors;
}

QString decoder::get_channel_color(qlonglong channel_index)
{
    return api_call([&]() -> QString {
        if (!valid_channel(channel_index))
            return QString();
        std::lock_guard<std::mutex> lock(colors_mutex);
        return ch_colors.at(static_cast<int>(channel_index)).name();
    });
}

// The transitions store keeps no pattern-generator synchronisation steps yet:
// there are none to read.
int decoder::oci_sync_get_count()
{
    return 0;
}

trs::tr decoder::oci_sync_get_step(int step_index)
{
    return api_call([&]() -> trs::tr {
        if (step_index < 0 || step_index >= oci_sync_get_count())
            range_error(QStringLiteral("Invalid step index"));
        return {};
    });
}

} // namespace script
