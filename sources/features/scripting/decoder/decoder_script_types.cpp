/*
 * Converts transitions and word results between C++ values and script objects, and registers those
 * conversions on a script engine. Each type has one function that builds a plain object and one
 * that reads it back, and both use the same key strings, so the two directions agree on names.
 * Registration has a part done once per process and a part done on every engine passed in.
 */
#include "features/scripting/decoder/decoder_script_types.h"

#include "features/scripting/core/dec_item_script.h"
#include "features/scripting/core/native_call.h"

#include <QScriptEngine>

#include <algorithm>
#include <mutex>

// The macro specialises a template of Qt's global namespace, so it has to stand outside namespace
// script.
Q_DECLARE_METATYPE(QVector<script::decoder_helper::result>)

namespace script {

namespace {

// The keys are part of what scripts see. fast_values.cpp spells the same names again for its own
// objects, so a rename has to be made in both places.
const QString sample_key = QStringLiteral("sample_index");
const QString value_key = QStringLiteral("value");
const QString signed_key = QStringLiteral("signed_words");
const QString unsigned_key = QStringLiteral("unsigned_words");
const QString start_key = QStringLiteral("start_sample");
const QString end_key = QStringLiteral("end_sample");
const QString points_key = QStringLiteral("sampling_points");
const QString bits_key = QStringLiteral("valid_bits");

template <typename T>
QVector<T> numbers_from(const QScriptValue& array)
{
    QVector<T> values;
    // A missing property or a value of another kind gives an empty vector, not an error.
    if (!array.isArray())
        return values;
    // A longer array is no record of this API's.
    const quint32 length = std::min(array.property(QStringLiteral("length")).toUInt32(), max_array_length);
    for (quint32 i = 0; i < length; ++i)
        values.append(static_cast<T>(array.property(i).toNumber()));
    return values;
}

} // namespace

// The conversions run inside native calls: guarded (see native_call.h).

QScriptValue tr_to_script(QScriptEngine* engine, const trs::tr& transition)
{
    return guarded_conversion(engine, [&] {
        QScriptValue object = engine->newObject();
        // A script number is a double, so sample indexes arrive exactly up to 2^53.
        object.setProperty(sample_key, static_cast<double>(transition.sample));
        object.setProperty(value_key, static_cast<int>(transition.level));
        return object;
    });
}

void tr_from_script(const QScriptValue& value, trs::tr& transition)
{
    // Reset first, so that a value that is no object yields a default transition and not the
    // caller's old contents.
    transition = trs::tr{};
    if (!value.isObject())
        return;
    transition.sample = static_cast<std::int64_t>(value.property(sample_key).toInteger());
    transition.level = static_cast<std::uint8_t>(value.property(value_key).toUInt32());
}

QScriptValue result_to_script(QScriptEngine* engine, const decoder_helper::result& word)
{
    return guarded_conversion(engine, [&] {
        QScriptValue object = engine->newObject();
        object.setProperty(signed_key, number_array(engine, word.signed_words));
        object.setProperty(unsigned_key, number_array(engine, word.unsigned_words));
        object.setProperty(start_key, static_cast<double>(word.start_sample));
        object.setProperty(end_key, static_cast<double>(word.end_sample));
        object.setProperty(points_key, number_array(engine, word.sampling_points));
        object.setProperty(bits_key, static_cast<int>(word.valid_bits));
        return object;
    });
}

void result_from_script(const QScriptValue& value, decoder_helper::result& word)
{
    word = decoder_helper::result{};
    if (!value.isObject())
        return;
    // Qt's signature for this direction passes no engine, so the guard takes it from the value,
    // after the check that it is an object.
    guarded_conversion(value.engine(), [&] {
        word.signed_words = numbers_from<double>(value.property(signed_key));
        word.unsigned_words = numbers_from<double>(value.property(unsigned_key));
        word.start_sample = static_cast<qint64>(value.property(start_key).toInteger());
        word.end_sample = static_cast<qint64>(value.property(end_key).toInteger());
        word.sampling_points = numbers_from<qint64>(value.property(points_key));
        word.valid_bits = static_cast<quint8>(value.property(bits_key).toUInt32());
    });
}

void register_decoder_script_types(QScriptEngine* engine)
{
    // Metatype names are global to the process, whereas the script conversions below belong to one
    // engine and are registered on each call.
    static std::once_flag registered;
    std::call_once(registered, [] {
        qRegisterMetaType<trs::tr>("trs::tr");
        // Registered under both spellings because Qt looks up a slot's types by the text of its
        // declaration, with or without the namespace.
        qRegisterMetaType<decoder_helper::result>("script::decoder_helper::result");
        qRegisterMetaType<decoder_helper::result>("decoder_helper::result");
        qRegisterMetaType<QVector<decoder_helper::result>>("QVector<decoder_helper::result>");
    });
    register_dec_item_script_types(engine);
    qScriptRegisterMetaType<trs::tr>(engine, tr_to_script, tr_from_script);
    qScriptRegisterMetaType<decoder_helper::result>(engine, result_to_script, result_from_script);
    register_sequence<QVector<decoder_helper::result>>(engine);
}

} // namespace script
