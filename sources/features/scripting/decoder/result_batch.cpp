/*
 * Gathers four kinds of entries under one shared count and hands them to their stores together.
 * Each add method appends to its own list and calls added, which decides by count and age whether
 * to write. Writing passes the lists on and ends by emptying them for the next batch.
 */
#include "features/scripting/decoder/result_batch.h"

#include "features/views_storage/decitems/global_store.h"

#include <QScopeGuard>

#include <utility>

namespace script {

namespace {

// While a batch is short its age is looked at on every entry (a slow script
// may add nothing more for a while), then on every this many.
constexpr std::size_t age_look_interval = 16;

} // namespace

result_batch::result_batch(script::id source, decitems::global_store& items, RawDatastorage& raw,
                           HexDatastorage& hex, PacketStorage& packets)
    : source_(source), items_store_(items), raw_store_(raw), hex_store_(hex), packet_store_(packets)
{}

void result_batch::add_item(const open_item& item)
{
    items_.add(item.channel, item.start, item.end, item.content.data(), item.content.size(),
               item.sample_pts.data(), item.sample_pts_types.data(), item.sample_pts.size(), item.emphasis);
    added();
}

void result_batch::add_raw(int channel, qint64 start, qint64 end, const QString& text)
{
    raw_.push_back(RawDatastorage::Text{channel, start, end, text});
    added();
}

void result_batch::add_byte(quint8 byte, int channel, qint64 start, qint64 end)
{
    bytes_.push_back(HexDatastorage::Byte{byte, channel, start, end});
    added();
}

void result_batch::add_packet(PacketStorage::Packet&& packet)
{
    packets_.push_back(std::move(packet));
    added();
}

void result_batch::added()
{
    // The first entry only starts the clock, so first_ is meaningful whenever count_ is not zero.
    if (count_++ == 0) {
        first_ = std::chrono::steady_clock::now();
        return;
    }
    // Entries 2 to 15 each look at the clock, then the 16th, 32nd and so on; the 256th writes
    // without looking.
    if (count_ >= batch_entries)
        write();
    else if (count_ < age_look_interval || count_ % age_look_interval == 0)
        write_if_late();
}

void result_batch::write_if_late()
{
    if (count_ != 0 && std::chrono::steady_clock::now() - first_ >= longest_wait)
        write();
}

void result_batch::write()
{
    if (count_ == 0)
        return;
    // Written at most once, also when a store fails on the way.
    const auto written = qScopeGuard([this] { drop(); });
    // Called even when the batch holds no items, for instance only raw texts; the other three
    // stores are skipped when their list is empty.
    items_store_.add_items(source_, items_);
    if (!raw_.empty())
        raw_store_.append(source_, raw_.data(), static_cast<int>(raw_.size()));
    if (!bytes_.empty())
        hex_store_.append(source_, bytes_.data(), static_cast<int>(bytes_.size()));
    if (!packets_.empty())
        packet_store_.append(source_, packets_.data(), static_cast<int>(packets_.size()));
}

void result_batch::drop()
{
    items_.clear();
    raw_.clear();
    bytes_.clear();
    packets_.clear();
    // Zero also makes first_ stale: the next entry sets it anew.
    count_ = 0;
}

} // namespace script
