#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QDataStream;

namespace script {

// One element of a script's configuration page.
struct gui_item
{
    // Element kinds, as the adding API slots create them.
    enum kind_code : std::uint8_t {
        combo_box = 0,
        baud_selector = 1,
        ch_selector = 2,
        separator = 3,
        text_input = 4,
        info_label = 5,
        check_box = 6,
        file_save = 7,
        file_load = 8,
        tab = 9,
        hidden_text = 10,
        hidden_int = 11,
        containers_group = 12,
        container = 13,
        directory_path = 14,
        engineering_input = 20,
    };

    QString caption;
    QString id;
    // The tab, container or group that was open when the element was added.
    QString parent_id;
    std::uint8_t kind = combo_box;
    // Combo-box entries, SI prefixes, or the ids of a tab's or container's children.
    QStringList entries;
    QString value;
    QString unit;
    QString mantissa;
    QString new_channel_name;
    QString extension;
    std::int32_t page = -1;
};

// Readers of corrupt data (unknown versions, negative counts) set the stream
// status to ReadCorruptData and stop.
QDataStream& operator<<(QDataStream& stream, const gui_item& item);
QDataStream& operator>>(QDataStream& stream, gui_item& item);
QDataStream& operator<<(QDataStream& stream, const std::vector<gui_item>& items);
QDataStream& operator>>(QDataStream& stream, std::vector<gui_item>& items);

} // namespace script
