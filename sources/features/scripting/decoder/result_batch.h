#pragma once

#include "features/scripting/core/script_id.h"
#include "features/scripting/decoder/open_item.h"
#include "features/views_storage/decitems/item_batch.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace decitems {
class global_store;
}

namespace script {

// What a decoder's script writes for the stores, gathered and written in
// batches: each store takes a batch in order under one lock, and its
// listeners (the views' models) get it in one hand-over, where an entry
// written on its own takes each of those locks once more. A batch is written
// once it holds batch_entries entries, or once its first entry has waited
// longest_wait_ms when the script adds or reads again, and always when the
// script's call ends: nothing the script wrote waits for its next call.
// Belongs to the threads of the decoder's script calls, one at a time.
class result_batch
{
public:
    static constexpr std::size_t batch_entries = 256;
    static constexpr std::chrono::milliseconds longest_wait{20};

    result_batch(script::id source, decitems::global_store& items, RawDatastorage& raw, HexDatastorage& hex,
                 PacketStorage& packets);

    // The open item as a decoder item.
    void add_item(const open_item& item);
    void add_raw(int channel, qint64 start, qint64 end, const QString& text);
    void add_byte(quint8 byte, int channel, qint64 start, qint64 end);
    void add_packet(PacketStorage::Packet&& packet);

    // Writes the batch when its first entry has waited long enough.
    void write_if_late();
    void write();
    // Lets the batch go unwritten (the stores are cleared of the source).
    void drop();

private:
    // After an entry was added.
    void added();

    script::id source_;
    decitems::global_store& items_store_;
    RawDatastorage& raw_store_;
    HexDatastorage& hex_store_;
    PacketStorage& packet_store_;
    decitems::item_batch items_;
    std::vector<RawDatastorage::Text> raw_;
    std::vector<HexDatastorage::Byte> bytes_;
    std::vector<PacketStorage::Packet> packets_;
    std::size_t count_ = 0;
    std::chrono::steady_clock::time_point first_;
};

} // namespace script
