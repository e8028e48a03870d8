#pragma once

#include "decoder_fixture.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "signal_writer.h"

#include <QFile>
#include <QMap>

#include <atomic>

namespace decoder_test {

// The shipped scripts copied into the temporary library, as at start-up,
// and a decoder run once over what a test wrote.
class builtin_fixture : public decoder_fixture
{
protected:
    void SetUp() override
    {
        decoder_fixture::SetUp();
        script::register_builtin_scripts();
        ASSERT_TRUE(settings->loadRessourceDec(false, false));
    }

    static QString builtin_text(const QString& name)
    {
        QFile file(script::builtin_scripts_folder() + name);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    // Draws the decoder's page and sets the given values (as the window
    // would write them back).
    void configure(const QMap<QString, QString>& values)
    {
        script::gui& page = dec->get_gui();
        page.draw_page(0);
        std::vector<script::gui::item> list = page.get_items(-1);
        for (script::gui::item& entry : list) {
            if (values.contains(entry.id))
                entry.value = values.value(entry.id);
        }
        page.set_items(list, -1);
    }

    // Makes a decoder of a shipped script over what was written, sets its
    // page and runs it to the end of its run.
    void decode(const QString& script_name, const QMap<QString, QString>& values)
    {
        settle();
        use_decoder(script_name);
        configure(values);
        std::atomic<bool> ran{false};
        std::atomic<bool> ended{false};
        QObject::connect(dec.get(), &script::base::status_changed, [&](script::status s) {
            if (s == script::status::running)
                ran = true;
            else if (ran && s == script::status::idle)
                ended = true;
        });
        dec->start();
        ASSERT_TRUE(wait_until([&] { return ended.load(); }));
        QObject::disconnect(dec.get(), &script::base::status_changed, nullptr, nullptr);
        EXPECT_FALSE(log.contains(QStringLiteral("Script error")))
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }

    // Back to an empty capture and empty views, for the next case of a table.
    void start_over()
    {
        dec.reset();
        hex.clearAll();
        raw.clearAll();
        packets.clearAll();
        items.clear_all();
        transitions.clear(trs::manager::all_channels);
        log.clear();
    }

    std::vector<int> hex_bytes(qint64 channel)
    {
        std::vector<int> bytes;
        for (const BaseDataItemPtr& item : hex.items()) {
            if (item->channel() == channel)
                bytes.push_back(item.dynamicCast<HexItem>()->byte());
        }
        return bytes;
    }

    std::vector<script::dec_item> items_on(qint64 channel)
    {
        std::vector<script::dec_item> list;
        for (const script::dec_item& item : stored_items()) {
            if (item.channel == channel)
                list.push_back(item);
        }
        std::sort(list.begin(), list.end(),
                  [](const script::dec_item& a, const script::dec_item& b) { return a.start < b.start; });
        return list;
    }

    // Decoder items whose first text starts so.
    std::vector<script::dec_item> items_starting(qint64 channel, const QString& prefix)
    {
        std::vector<script::dec_item> list;
        for (const script::dec_item& item : items_on(channel)) {
            if (!item.content.isEmpty() && item.content.first().startsWith(prefix))
                list.push_back(item);
        }
        return list;
    }

    QStringList packet_titles()
    {
        QStringList titles;
        for (const BaseDataItemPtr& item : packets.items())
            titles << item.dynamicCast<PacketItem>()->title();
        return titles;
    }
};

} // namespace decoder_test
