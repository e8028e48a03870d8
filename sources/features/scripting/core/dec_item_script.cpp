/*
 * Converts decoder items and marks between C++ and script values and registers those conversions
 * on an engine. The outer functions wrap item_object and read_item in guarded_conversion, so a C++
 * exception ends the script instead of crossing the interpreter. Both directions share the same
 * property keys. The round trip is lossy: texts after the first and the emphasis do not come back.
 */
#include "features/scripting/core/dec_item_script.h"

#include "features/scripting/core/native_call.h"

#include <QScriptEngine>

#include <algorithm>

namespace script {

namespace {

const QString channel_key = QStringLiteral("channel_index");
const QString start_key = QStringLiteral("start_sample_index");
const QString end_key = QStringLiteral("end_sample_index");
const QString points_key = QStringLiteral("sample_pts");
const QString types_key = QStringLiteral("sample_pts_types");
const QString content_key = QStringLiteral("content");

dec_item::sample_point point_from_letter_or_bar(const QString& letter)
{
    // A text such as "u" or an empty one gives bar rather than dropping the entry, so marks stay
    // aligned with their positions.
    return sample_point_from_letter(letter).value_or(dec_item::sample_point::bar);
}

// A longer array is no item of this API's.
quint32 array_length(const QScriptValue& array)
{
    // Cut without an error: a stated length of 4294967295 is read as 16777215.
    return std::min(array.property(QStringLiteral("length")).toUInt32(), max_array_length);
}

QScriptValue item_object(QScriptEngine* engine, const dec_item& item)
{
    QScriptValue object = engine->newObject();
    object.setProperty(channel_key, item.channel);
    // Script numbers are doubles, which hold sample indices exactly up to 2^53.
    object.setProperty(start_key, static_cast<double>(item.start));
    object.setProperty(end_key, static_cast<double>(item.end));

    QScriptValue points = engine->newArray(static_cast<uint>(item.sample_pts.size()));
    for (int i = 0; i < item.sample_pts.size(); ++i) {
        points.setProperty(static_cast<quint32>(i), static_cast<double>(item.sample_pts.at(i)));
    }
    object.setProperty(points_key, points);

    QScriptValue types = engine->newArray(static_cast<uint>(item.sample_pts_types.size()));
    for (int i = 0; i < item.sample_pts_types.size(); ++i) {
        types.setProperty(static_cast<quint32>(i), sample_point_letter(item.sample_pts_types.at(i)));
    }
    object.setProperty(types_key, types);

    if (!item.content.isEmpty()) {
        object.setProperty(content_key, item.content.first());
    }
    return object;
}

void read_item(const QScriptValue& value, dec_item& item)
{
    // Comes first so that a reused item carries nothing over and a non-object leaves it empty;
    // last_end is untouched.
    item.reset();
    if (!value.isObject()) {
        return;
    }
    const QScriptValue channel = value.property(channel_key);
    // An undefined value counts as absent, since toInt32 would turn it into channel 0 instead of
    // leaving -1.
    if (channel.isValid() && !channel.isUndefined()) {
        item.channel = channel.toInt32();
    }
    const QScriptValue start = value.property(start_key);
    if (start.isValid() && !start.isUndefined()) {
        item.start = static_cast<qint64>(start.toInteger());
    }
    const QScriptValue end = value.property(end_key);
    if (end.isValid() && !end.isUndefined()) {
        item.end = static_cast<qint64>(end.toInteger());
    }

    // Positions and marks are kept in pairs, so a short list cuts the other.
    const QScriptValue points = value.property(points_key);
    const QScriptValue types = value.property(types_key);
    if (points.isArray() && types.isArray()) {
        // With 3 positions and 2 letters, 2 pairs are read and the third position is dropped.
        const quint32 count = std::min(array_length(points), array_length(types));
        for (quint32 i = 0; i < count; ++i) {
            item.sample_pts.append(static_cast<qint64>(points.property(i).toInteger()));
            item.sample_pts_types.append(point_from_letter_or_bar(types.property(i).toString()));
        }
    }

    const QScriptValue content = value.property(content_key);
    if (content.isValid() && !content.isUndefined()) {
        item.content.append(content.toString());
    }
}

} // namespace

// The conversions run inside native calls: guarded (see native_call.h).

QScriptValue dec_item_to_script(QScriptEngine* engine, const dec_item& item)
{
    return guarded_conversion(engine, [&] { return item_object(engine, item); });
}

void dec_item_from_script(const QScriptValue& value, dec_item& item)
{
    // If reading throws midway, the item keeps the fields read so far.
    guarded_conversion(value.engine(), [&] { read_item(value, item); });
}

QScriptValue sample_point_to_script(QScriptEngine* engine, const dec_item::sample_point& point)
{
    return guarded_conversion(engine, [&] { return QScriptValue(sample_point_letter(point)); });
}

void sample_point_from_script(const QScriptValue& value, dec_item::sample_point& point)
{
    // After an exception the mark is the type's default value 0, which is zero, not bar.
    point = guarded_conversion(value.engine(), [&] { return point_from_letter_or_bar(value.toString()); });
}

void register_dec_item_script_types(QScriptEngine* engine)
{
    register_dec_item_metatypes();
    qScriptRegisterMetaType<dec_item>(engine, dec_item_to_script, dec_item_from_script);
    qScriptRegisterMetaType<dec_item::sample_point>(engine, sample_point_to_script, sample_point_from_script);
    // The lists are converted element by element through the two conversions registered above.
    register_sequence<QVector<dec_item>>(engine);
    register_sequence<QList<dec_item::sample_point>>(engine);
}

} // namespace script
