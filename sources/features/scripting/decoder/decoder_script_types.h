#pragma once

#include "features/scripting/decoder/decoder_helper.h"
#include "features/trs/tr.h"

#include <QMetaType>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVariantList>
#include <QVector>

Q_DECLARE_METATYPE(trs::tr)

namespace script {

// A transition as a script sees it: {"sample_index", "value"}. The first and
// last flags stay on this side.
QScriptValue tr_to_script(QScriptEngine* engine, const trs::tr& transition);
void tr_from_script(const QScriptValue& value, trs::tr& transition);

// A word result as a script sees it: "signed_words", "unsigned_words",
// "start_sample", "end_sample", "sampling_points" and "valid_bits".
QScriptValue result_to_script(QScriptEngine* engine, const decoder_helper::result& word);
void result_from_script(const QScriptValue& value, decoder_helper::result& word);

// A script array of the given numbers. The engine fills an array from a
// variant list inside, without a script value and a property call per
// element.
template <typename T>
QScriptValue number_array(QScriptEngine* engine, const QVector<T>& values)
{
    QVariantList numbers;
    numbers.reserve(values.size());
    for (const T& value : values)
        numbers.append(static_cast<double>(value));
    return engine->toScriptValue(numbers);
}

// Registers the decoder's types with Qt ("dec_item", "QVector<dec_item>",
// "decoder_helper::result", "trs::tr") and their script conversions on the
// engine, so that the decoder slots can return them.
void register_decoder_script_types(QScriptEngine* engine);

} // namespace script
