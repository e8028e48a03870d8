#pragma once

#include "features/scripting/decoder/decoder_helper.h"
#include "features/trs/tr.h"

#include <QScriptEngine>
#include <QScriptString>
#include <QScriptValue>
#include <QVariantList>

#include <cstdint>
#include <vector>

// The values the decoder's native script functions hand back.
namespace script::fast_api {

// Property names of the returned objects, interned once per engine: naming
// a property by text costs a look-up in the engine's identifier table.
struct property_names
{
    explicit property_names(QScriptEngine& engine);

    QScriptString sample_index;
    QScriptString value;
    QScriptString signed_words;
    QScriptString unsigned_words;
    QScriptString start_sample;
    QScriptString end_sample;
    QScriptString sampling_points;
    QScriptString valid_bits;
    QScriptString length;
    // The transition levels a cursor gives (3: a channel without data),
    // made once rather than a script value per transition.
    QScriptValue levels[4];
    // dec_item_new's answers (-2 to 1), made once: a number made for each
    // item is a heap block each.
    QScriptValue item_answers[4];
    // The numbers 0 to 64 (a result's valid bits and word counts).
    QScriptValue counts[65];
    // Builds a transition object as an object literal does: the same plain
    // object with the same two properties, made by the interpreter for a
    // fraction of what newObject and two setProperty calls cost.
    mutable QScriptValue make_tr;
    mutable QScriptValueList tr_args;
    // Builds sync_decode's result object in the same way, in place of
    // newObject, six setProperty calls and, for the usual one data line,
    // two arrays made through the engine's type conversion.
    mutable QScriptValue make_result;
    mutable QScriptValueList result_args;
    // The transition that packed_tr could not pack, until the wrapper takes it.
    mutable QScriptValue unpacked;
    // Made once: a copy costs a reference count, a new one an allocation.
    const QScriptValue undefined{QScriptValue::UndefinedValue};
    // The number lists from which the word arrays are built, kept between
    // calls, one per length met (see number_array).
    mutable std::vector<QVariantList> lists[3];
};

// A transition as a script object.
QScriptValue tr_object(QScriptEngine* engine, const property_names& names, const trs::tr& transition);
// A word decoder's result as a script object.
QScriptValue result_object(QScriptEngine* engine, const property_names& names,
                           const decoder_helper::result& word);

// Transitions before this sample go to the script as one number (see
// packed_tr): four times it still fits in the 32-bit integers that the
// interpreter shifts and masks without making a number object.
constexpr std::int64_t packed_samples = std::int64_t{1} << 29;

// A transition as the number sample * 4 + level, which the function the
// script calls turns into the object (see transition_wrapper): an object
// literal made by the interpreter costs a fraction of one made here. Any
// other answers -1 and keeps the object for the wrapper to take.
QScriptValue packed_tr(QScriptEngine* engine, const property_names& names, const trs::tr& transition);

} // namespace script::fast_api
