/*
 * Builds the script objects for transitions and word results with less work per call than the
 * general conversions. A property_names object holds what is prepared once for an engine: interned
 * names, ready-made small numbers and two script functions that return the finished objects. It
 * also holds argument and number lists that are overwritten on each use, so the functions here
 * change shared state even through a const reference, and one property_names must not serve two
 * calls at the same time. If a script function could not be made, the properties are set one by
 * one instead.
 */
#include "features/scripting/decoder/fast_values.h"

#include <iterator>

namespace script::fast_api {

// The tables are found by position: levels[i] holds i, and item_answers holds the results of
// dec_item_new from -2 upwards, so answer r stands at r + 2. The two script functions must return
// the same properties as the fallback paths of tr_object and result_object.
property_names::property_names(QScriptEngine& engine)
    : sample_index(engine.toStringHandle(QStringLiteral("sample_index"))),
      value(engine.toStringHandle(QStringLiteral("value"))),
      signed_words(engine.toStringHandle(QStringLiteral("signed_words"))),
      unsigned_words(engine.toStringHandle(QStringLiteral("unsigned_words"))),
      start_sample(engine.toStringHandle(QStringLiteral("start_sample"))),
      end_sample(engine.toStringHandle(QStringLiteral("end_sample"))),
      sampling_points(engine.toStringHandle(QStringLiteral("sampling_points"))),
      valid_bits(engine.toStringHandle(QStringLiteral("valid_bits"))),
      length(engine.toStringHandle(QStringLiteral("length"))), levels{QScriptValue(&engine, 0),
                                                                      QScriptValue(&engine, 1),
                                                                      QScriptValue(&engine, 2),
                                                                      QScriptValue(&engine, 3)},
      item_answers{QScriptValue(&engine, -2), QScriptValue(&engine, -1), QScriptValue(&engine, 0),
                   QScriptValue(&engine, 1)},
      make_tr(engine.evaluate(QStringLiteral("(function (s, v) { return { sample_index: s, value: v }; })"))),
      // The word lists of no word and of one word (one data line) are
      // made here as well, from the count and the word itself.
      make_result(engine.evaluate(
          QStringLiteral("(function (n, s, u, a, b, p, v) {"
                         " if (n == 1) { s = [s]; u = [u]; } else if (n == 0) { s = []; u = []; }"
                         " return { signed_words: s, unsigned_words: u, start_sample: a, end_sample: b,"
                         " sampling_points: p, valid_bits: v }; })")))
{
    // counts[i] holds the number i, so a value below the table's size serves directly as its
    // index.
    for (int i = 0; i < static_cast<int>(std::size(counts)); ++i)
        counts[i] = QScriptValue(&engine, i);
    // The argument lists get their full length here because later calls assign by index: two
    // entries for make_tr, seven for make_result, in the order of their parameters.
    tr_args.append(QScriptValue());
    tr_args.append(QScriptValue());
    for (int i = 0; i < 7; ++i)
        result_args.append(QScriptValue());
}

// As tr_to_script and result_to_script, with interned names.
QScriptValue tr_object(QScriptEngine* engine, const property_names& names, const trs::tr& transition)
{
    // Evaluating the source yields something other than a function if it fails; the object is then
    // built by hand below.
    if (names.make_tr.isFunction()) {
        names.tr_args[0] = QScriptValue(static_cast<double>(transition.sample));
        // Levels 0 to 3 reuse a prepared value; a level of 7, say, gets one of its own.
        names.tr_args[1] = transition.level < std::size(names.levels)
                               ? names.levels[transition.level]
                               : QScriptValue(engine, static_cast<int>(transition.level));
        return names.make_tr.call(QScriptValue(), names.tr_args);
    }
    QScriptValue object = engine->newObject();
    object.setProperty(names.sample_index, static_cast<double>(transition.sample));
    if (transition.level < std::size(names.levels))
        object.setProperty(names.value, names.levels[transition.level]);
    else
        object.setProperty(names.value, QScriptValue(engine, static_cast<int>(transition.level)));
    return object;
}

namespace {

// Lists of up to this many numbers are kept for reuse.
constexpr int kept_list_length = 64;

// Fills a kept list of the values' length in place, so that its elements
// are reused from call to call instead of allocated each time, and hands it
// to the engine, which builds the array inside. A list is kept per length: a
// script that reads words of different lengths in turn would otherwise
// shrink and regrow one list, allocating its elements anew each time.
template <typename T>
QScriptValue number_array(QScriptEngine* engine, std::vector<QVariantList>& lists, const QVector<T>& values)
{
    const int count = values.size();
    if (count > kept_list_length) {
        // A long list lives for this call only, which limits the kept lists to the lengths 0 to
        // 64.
        QVariantList once;
        once.reserve(count);
        for (const T value : values)
            once.append(static_cast<double>(value));
        return engine->toScriptValue(once);
    }
    // The length is the index, so a first list of 8 numbers needs 9 slots. Slots are only added,
    // and the reference below is taken after the resize, which may move them.
    if (lists.size() <= static_cast<std::size_t>(count))
        lists.resize(static_cast<std::size_t>(count) + 1);
    QVariantList& list = lists[static_cast<std::size_t>(count)];
    // True only at the first use of a length above 0; the zeros are placeholders that the loop
    // below overwrites.
    if (list.size() != count) {
        list.clear();
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(0.0);
    }
    // QVariantList is implicitly shared: if a copy of the list were still held elsewhere, writing
    // here would detach it first and leave that copy unchanged.
    for (int i = 0; i < count; ++i)
        list[i] = static_cast<double>(values.at(i));
    return engine->toScriptValue(list);
}

} // namespace

QScriptValue result_object(QScriptEngine* engine, const property_names& names,
                           const decoder_helper::result& word)
{
    if (names.make_result.isFunction()) {
        QScriptValueList& args = names.result_args;
        const int words = word.unsigned_words.size();
        // With no word or one word, and as many signed as unsigned, the script function makes the
        // lists itself from the count. Otherwise it gets -1, which matches neither of its tests,
        // and uses the arrays as passed. Two words give -1, and so does one unsigned word without
        // a signed one.
        const bool listed = words > 1 || word.signed_words.size() != words;
        args[0] = listed ? names.item_answers[1] : names.counts[words];
        if (listed) {
            args[1] = number_array(engine, names.lists[0], word.signed_words);
            args[2] = number_array(engine, names.lists[1], word.unsigned_words);
        } else if (words == 1) {
            // Bare numbers, which the script function wraps as [s] and [u]. For a count of 0 both
            // arguments keep the values of an earlier call, which does no harm as the function
            // replaces them with empty lists.
            args[1] = QScriptValue(engine, word.signed_words.at(0));
            args[2] = QScriptValue(engine, word.unsigned_words.at(0));
        }
        args[3] = QScriptValue(engine, static_cast<double>(word.start_sample));
        args[4] = QScriptValue(engine, static_cast<double>(word.end_sample));
        args[5] = number_array(engine, names.lists[2], word.sampling_points);
        args[6] = word.valid_bits < std::size(names.counts)
                      ? names.counts[word.valid_bits]
                      : QScriptValue(engine, static_cast<int>(word.valid_bits));
        return names.make_result.call(QScriptValue(), args);
    }
    // Fallback without the script function: here lists of no word and of one word go through
    // number_array too.
    QScriptValue object = engine->newObject();
    object.setProperty(names.signed_words, number_array(engine, names.lists[0], word.signed_words));
    object.setProperty(names.unsigned_words, number_array(engine, names.lists[1], word.unsigned_words));
    object.setProperty(names.start_sample, static_cast<double>(word.start_sample));
    object.setProperty(names.end_sample, static_cast<double>(word.end_sample));
    object.setProperty(names.sampling_points, number_array(engine, names.lists[2], word.sampling_points));
    object.setProperty(names.valid_bits, static_cast<int>(word.valid_bits));
    return object;
}

// Puts a transition into one whole number where it fits, sparing the object: sample 100 with level
// 1 gives 100 * 4 + 1 = 401, and dividing by 4 gives back 100, remainder 1. The level must stay
// below 4 or it would run into the sample, and packed_samples may be at most 2^29 for the result
// to fit an int.
QScriptValue packed_tr(QScriptEngine* engine, const property_names& names, const trs::tr& transition)
{
    if (transition.sample >= 0 && transition.sample < packed_samples && transition.level < 4)
        return QScriptValue(static_cast<int>(transition.sample * 4 + transition.level));
    // Packed numbers are never negative, so -1 tells the caller to take the object from
    // names.unpacked, before the next transition that does not fit replaces it.
    names.unpacked = tr_object(engine, names, transition);
    return QScriptValue(-1);
}

} // namespace script::fast_api
