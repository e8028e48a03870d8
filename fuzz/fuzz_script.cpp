// The script side: byte 0 picks the configuration-page stream of a script
// instance (version, then the item list) or the descriptor header of a
// script file, whose every key is looked up in the text.

#include "features/scripting/descriptor.h"
#include "features/scripting/gui_item.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] & 1) {
        // No such file in the script library: the header comes from the text.
        static script::descriptor header(QString{});
        header.text = QString::fromUtf8(bytes);
        for (int k = 0; k <= static_cast<int>(script::descriptor::key::release_notes); ++k)
            header.get(static_cast<script::descriptor::key>(k));
        return 0;
    }
    QDataStream stream(bytes);
    qint32 version = 0;
    stream >> version;
    std::vector<script::gui_item> items;
    stream >> items;
    return 0;
}
