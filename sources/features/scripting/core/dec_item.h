#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

namespace script {

// Mark drawn at a sample point. The codes are stored with the items, so
// they never change.
enum class dec_item_sample_point : quint8 {
    zero = 0,
    one = 1,
    dot = 2,
    bar = 3, // no script letter selects it
    cross = 4,
    up = 5,
    down = 6,
    right = 7,
    left = 8,
};

} // namespace script

// A plain byte: lists of marks hold them in place rather than one allocation
// per mark.
Q_DECLARE_TYPEINFO(script::dec_item_sample_point, Q_PRIMITIVE_TYPE);

namespace script {

// One decoder item: an annotated span of samples on one channel with its
// texts, the marks drawn inside it and its emphasis.
struct dec_item
{
    using sample_point = dec_item_sample_point;

    enum emphasis_code : quint8 {
        emphasis_none = 0,
        emphasis_success = 1,
        emphasis_warning = 2,
        emphasis_error = 3,
    };

    qint64 start = -1;
    qint64 end = -1;
    // Decoder's current item only: per channel, the end sample of the last
    // item accepted there in this run (-1 = none).
    std::vector<qint64> last_end;
    QStringList content;
    QList<qint64> sample_pts;
    QList<sample_point> sample_pts_types;
    quint8 emphasis = emphasis_none;
    qint32 channel = -1;

    // Back to "no item": spans, channel, emphasis, texts and marks. The
    // per-channel table is kept; reset_last_end() clears it.
    void reset();
    void reset_last_end();
};

// The mark a script selects with its letter ("0", "1", "P"/"p", "X"/"x",
// "U", "D", "R", "L", compared exactly); nothing for any other text.
std::optional<dec_item::sample_point> sample_point_from_letter(const QString& letter);

// The letter a script gets back for a mark; the bar has no letter of its own
// and reads back as "P".
QString sample_point_letter(dec_item::sample_point point);

// Registers the record and its mark type with Qt's type system under the
// names the script runtime uses ("script::dec_item", "dec_item",
// "QVector<dec_item>", "script::dec_item::sample_point").
void register_dec_item_metatypes();

} // namespace script

Q_DECLARE_METATYPE(script::dec_item)
Q_DECLARE_METATYPE(script::dec_item::sample_point)
