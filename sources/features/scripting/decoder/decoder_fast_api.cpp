// The decoder API as native script functions (see install_fast_api). Each
// converts its arguments as the slot dispatch would, checking numbers before
// they are narrowed, and calls the slot, or the slot's work directly where it
// takes a form of a text that the engine's text cache keeps (the shared copy,
// a mark type, a colour).

#include "features/scripting/core/arg_texts.h"
#include "features/scripting/core/frame_args.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/decoder/decoder_script_types.h"
#include "features/scripting/decoder/fast_api.h"

#include <QColor>
#include <QScriptContext>
#include <QScriptContextInfo>
#include <QScriptEngine>
#include <QVariantList>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace script {

namespace {

thread_local QScriptContext* running_call = nullptr;

// Marks the call for the errors its slot raises.
class call_scope
{
public:
    explicit call_scope(QScriptContext* context) : previous(running_call) { running_call = context; }
    ~call_scope() { running_call = previous; }
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;

private:
    QScriptContext* previous;
};

// A script number as a whole number: fractions dropped, NaN 0, the rest
// held inside the 64-bit range.
qint64 integer(double number)
{
    if (std::isnan(number))
        return 0;
    constexpr double limit = 9.2e18;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

// A channel number that no store has when the value is no finite number.
qint64 channel(double number)
{
    return std::isfinite(number) ? integer(number) : -1;
}

int small_integer(double number)
{
    const qint64 whole = integer(number);
    if (whole > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

// What the native functions derive from a string argument, kept with it.
struct text_forms
{
    bool shared = false; // the text is the decoder's shared copy
    std::optional<dec_item::sample_point> mark;
    std::optional<QColor> color;
};

using text_cache = arg_texts<text_forms>;

// The arguments of one call. Numbers and booleans are read from the call
// frame, and short strings met before from the engine's text cache; other
// values cost a script value of their own and the arguments object, which
// is fetched once per call and only when needed.
class call_args
{
public:
    call_args(QScriptContext* c, text_cache& t, int argument_count) : context(c), texts(t), count(argument_count) {}

    bool has(int index) const { return index < count; }

    QScriptValue at(int index)
    {
        if (index >= count)
            return QScriptValue(QScriptValue::UndefinedValue);
        if (!list.isValid())
            list = context->argumentsObject();
        return list.property(static_cast<quint32>(index));
    }

    // The argument as ToNumber gives it (NaN when left out).
    double number(int index)
    {
        if (index >= count)
            return std::numeric_limits<double>::quiet_NaN();
        double value = 0;
        if (frame_args::number(context, index, value))
            return value;
        return at(index).toNumber();
    }

    // The argument as ToBoolean gives it (false when left out).
    bool boolean(int index)
    {
        if (index >= count)
            return false;
        bool value = false;
        if (frame_args::boolean(context, index, value))
            return value;
        return at(index).toBoolean();
    }

    // The argument's value; a small array is kept by the text cache, so that
    // passing the same array again costs no arguments object.
    QScriptValue array(int index)
    {
        std::uint64_t word = 0;
        const bool direct = index < count && frame_args::word(context, index, word);
        if (direct) {
            if (const text_cache::entry* known = texts.find(word))
                return known->held;
        }
        const QScriptValue value = at(index);
        if (direct && value.isArray() &&
            value.property(QStringLiteral("length")).toUInt32() <= static_cast<quint32>(decoder::max_data_channels))
            texts.keep_object(word, value);
        return value;
    }

    // The argument as ToString gives it.
    QString text(int index) { return with_text(index, [](text_cache::entry& e) { return e.text; }); }

    // The text as the decoder shares it among its items.
    QString shared_text(int index, decoder& self)
    {
        return with_text(index, [&](text_cache::entry& e) {
            if (!e.forms.shared) {
                e.text = self.shared_text(e.text);
                e.forms.shared = true;
            }
            return e.text;
        });
    }

    // The mark type the text names (the plain bar for no mark letter).
    dec_item::sample_point mark(int index)
    {
        return with_text(index, [](text_cache::entry& e) {
            if (!e.forms.mark)
                e.forms.mark = sample_point_from_letter(e.text).value_or(dec_item::sample_point::bar);
            return *e.forms.mark;
        });
    }

    // The text read as a colour name.
    QColor color(int index)
    {
        return with_text(index, [](text_cache::entry& e) {
            if (!e.forms.color)
                e.forms.color = QColor(e.text);
            return *e.forms.color;
        });
    }

private:
    // Runs form on the argument's cache entry, or on an entry of its own
    // for a value the cache does not keep. The entry is used at once: a
    // later argument may take its slot.
    template <typename Form>
    auto with_text(int index, Form&& form) -> decltype(form(std::declval<text_cache::entry&>()))
    {
        std::uint64_t word = 0;
        const bool direct = index < count && frame_args::word(context, index, word);
        text_cache::entry* known = direct ? texts.find(word) : nullptr;
        if (known != nullptr && known->has_text)
            return form(*known);
        const QScriptValue value = known != nullptr ? known->held : at(index);
        text_cache::entry once;
        once.text = value.toString();
        if (direct && known == nullptr) {
            if (text_cache::entry* kept = texts.keep(word, value, once.text))
                return form(*kept);
        }
        return form(once);
    }

    QScriptContext* context;
    text_cache& texts;
    int count;
    QScriptValue list;
};

// Property names of the returned objects, interned once per engine: naming
// a property by text costs a look-up in the engine's identifier table.
struct property_names
{
    explicit property_names(QScriptEngine& engine)
        : sample_index(engine.toStringHandle(QStringLiteral("sample_index"))),
          value(engine.toStringHandle(QStringLiteral("value"))),
          signed_words(engine.toStringHandle(QStringLiteral("signed_words"))),
          unsigned_words(engine.toStringHandle(QStringLiteral("unsigned_words"))),
          start_sample(engine.toStringHandle(QStringLiteral("start_sample"))),
          end_sample(engine.toStringHandle(QStringLiteral("end_sample"))),
          sampling_points(engine.toStringHandle(QStringLiteral("sampling_points"))),
          valid_bits(engine.toStringHandle(QStringLiteral("valid_bits"))),
          length(engine.toStringHandle(QStringLiteral("length"))),
          levels{QScriptValue(&engine, 0), QScriptValue(&engine, 1), QScriptValue(&engine, 2),
                 QScriptValue(&engine, 3)},
          item_answers{QScriptValue(&engine, -2), QScriptValue(&engine, -1), QScriptValue(&engine, 0),
                       QScriptValue(&engine, 1)},
          make_tr(engine.evaluate(QStringLiteral("(function (s, v) { return { sample_index: s, value: v }; })"))),
          // The word lists of no word and of one word (one data line) are
          // made here as well, from the count and the word itself.
          make_result(engine.evaluate(QStringLiteral(
              "(function (n, s, u, a, b, p, v) {"
              " if (n == 1) { s = [s]; u = [u]; } else if (n == 0) { s = []; u = []; }"
              " return { signed_words: s, unsigned_words: u, start_sample: a, end_sample: b,"
              " sampling_points: p, valid_bits: v }; })")))
    {
        for (int i = 0; i < static_cast<int>(std::size(counts)); ++i)
            counts[i] = QScriptValue(&engine, i);
        tr_args.append(QScriptValue());
        tr_args.append(QScriptValue());
        for (int i = 0; i < 7; ++i)
            result_args.append(QScriptValue());
    }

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

// As tr_to_script and result_to_script, with interned names.
QScriptValue tr_object(QScriptEngine* engine, const property_names& names, const trs::tr& transition)
{
    if (names.make_tr.isFunction()) {
        names.tr_args[0] = QScriptValue(static_cast<double>(transition.sample));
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
        QVariantList once;
        once.reserve(count);
        for (const T value : values)
            once.append(static_cast<double>(value));
        return engine->toScriptValue(once);
    }
    if (lists.size() <= static_cast<std::size_t>(count))
        lists.resize(static_cast<std::size_t>(count) + 1);
    QVariantList& list = lists[static_cast<std::size_t>(count)];
    if (list.size() != count) {
        list.clear();
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(0.0);
    }
    for (int i = 0; i < count; ++i)
        list[i] = static_cast<double>(values.at(i));
    return engine->toScriptValue(list);
}

QScriptValue result_object(QScriptEngine* engine, const property_names& names,
                           const decoder_helper::result& word)
{
    if (names.make_result.isFunction()) {
        QScriptValueList& args = names.result_args;
        const int words = word.unsigned_words.size();
        const bool listed = words > 1 || word.signed_words.size() != words;
        args[0] = listed ? names.item_answers[1] : names.counts[words];
        if (listed) {
            args[1] = number_array(engine, names.lists[0], word.signed_words);
            args[2] = number_array(engine, names.lists[1], word.unsigned_words);
        } else if (words == 1) {
            args[1] = QScriptValue(engine, word.signed_words.at(0));
            args[2] = QScriptValue(engine, word.unsigned_words.at(0));
        }
        args[3] = QScriptValue(engine, static_cast<double>(word.start_sample));
        args[4] = QScriptValue(engine, static_cast<double>(word.end_sample));
        args[5] = number_array(engine, names.lists[2], word.sampling_points);
        args[6] = word.valid_bits < std::size(names.counts) ? names.counts[word.valid_bits]
                                                           : QScriptValue(engine, static_cast<int>(word.valid_bits));
        return names.make_result.call(QScriptValue(), args);
    }
    QScriptValue object = engine->newObject();
    object.setProperty(names.signed_words, number_array(engine, names.lists[0], word.signed_words));
    object.setProperty(names.unsigned_words, number_array(engine, names.lists[1], word.unsigned_words));
    object.setProperty(names.start_sample, static_cast<double>(word.start_sample));
    object.setProperty(names.end_sample, static_cast<double>(word.end_sample));
    object.setProperty(names.sampling_points, number_array(engine, names.lists[2], word.sampling_points));
    object.setProperty(names.valid_bits, static_cast<int>(word.valid_bits));
    return object;
}

// Transitions before this sample go to the script as one number (see
// packed_tr): four times it still fits in the 32-bit integers that the
// interpreter shifts and masks without making a number object.
constexpr std::int64_t packed_samples = std::int64_t{1} << 29;

// A transition as the number sample * 4 + level, which the function the
// script calls turns into the object (see transition_wrapper): an object
// literal made by the interpreter costs a fraction of one made here. Any
// other answers -1 and keeps the object for the wrapper to take.
QScriptValue packed_tr(QScriptEngine* engine, const property_names& names, const trs::tr& transition)
{
    if (transition.sample >= 0 && transition.sample < packed_samples && transition.level < 4)
        return QScriptValue(static_cast<int>(transition.sample * 4 + transition.level));
    names.unpacked = tr_object(engine, names, transition);
    return QScriptValue(-1);
}

using body = QScriptValue (*)(decoder&, call_args&, QScriptEngine*, const property_names&);

struct fast_call
{
    const char* name;
    int min_args;
    body call;
    // The form that answers a transition as packed_tr does, called by a
    // script-side wrapper with its parameters.
    body packed = nullptr;
};

QScriptValue word_call(decoder& self, call_args& c, QScriptEngine* e, const property_names& n)
{
    QVector<int> data;
    const QScriptValue list = c.array(1);
    if (list.isArray()) {
        const quint32 length = list.property(n.length).toUInt32();
        if (length > static_cast<quint32>(decoder::max_data_channels)) {
            // Not read at all: the slot refuses a list this long.
            const QVector<int> too_long(decoder::max_data_channels + 1, 0);
            return result_object(e, n, self.sync_decode(channel(c.number(0)), too_long, 0));
        }
        for (quint32 i = 0; i < length; ++i) {
            const qint64 number = channel(list.property(i).toNumber());
            if (number < 0 || number >= self.get_device_channels_count()) {
                // The slot raises the channel error for this entry.
                return result_object(e, n, self.sync_decode(number, {}, 0));
            }
            data.append(static_cast<int>(number));
        }
    }
    const qint64 clock = channel(c.number(0));
    const qint64 start = integer(c.number(2));
    const int polarity = c.has(3) ? small_integer(c.number(3)) : 1;
    const bool msb_first = c.has(4) ? c.boolean(4) : true;
    const int bits = c.has(5) ? small_integer(c.number(5)) : 8;
    const bool interleaved = c.has(6) ? c.boolean(6) : false;
    const int skip = c.has(7) ? small_integer(c.number(7)) : 0;
    const qint64 word_end = c.has(8) ? integer(c.number(8)) : -1;
    return result_object(
        e, n, self.sync_decode(clock, data, start, polarity, msb_first, bits, interleaved, skip, word_end));
}

const fast_call fast_calls[] = {
    {"abort_is_requested", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         return QScriptValue(self.abort_is_requested());
     }},
    {"is_pre_decoding", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         return QScriptValue(self.is_pre_decoding());
     }},
    {"report_progress", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.report_progress(small_integer(c.number(0)));
         return QScriptValue();
     }},
    {"get_available_samples", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         return QScriptValue(self.get_available_samples());
     }},
    {"trs_reset", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.trs_reset(channel(c.number(0)));
         return QScriptValue();
     }},
    {"trs_get_before", 2,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return tr_object(e, n, self.trs_get_before(channel(c.number(0)), integer(c.number(1))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return packed_tr(e, n, self.trs_get_before(channel(c.number(0)), integer(c.number(1))));
     }},
    {"trs_get_next", 1,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return tr_object(e, n, self.trs_get_next(channel(c.number(0))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return packed_tr(e, n, self.trs_get_next(channel(c.number(0))));
     }},
    {"trs_get_previous", 1,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return tr_object(e, n, self.trs_get_previous(channel(c.number(0))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) {
         return packed_tr(e, n, self.trs_get_previous(channel(c.number(0))));
     }},
    {"trs_is_not_last", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         return QScriptValue(self.trs_is_not_last(channel(c.number(0))));
     }},
    {"bit_sampler_init", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.bit_sampler_init(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)));
         return QScriptValue();
     }},
    {"bit_sampler_next", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         return QScriptValue(self.bit_sampler_next(channel(c.number(0))));
     }},
    {"sync_decode", 3, word_call},
    {"dec_item_new", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names& n) {
         const int answer = self.dec_item_new(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)));
         if (answer >= -2 && answer <= 1)
             return n.item_answers[answer + 2];
         return QScriptValue(answer);
     }},
    {"dec_item_add_content", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.add_shared_content(c.shared_text(0, self));
         return QScriptValue();
     }},
    {"dec_item_add_sample_point", 2,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.add_sample_point(integer(c.number(0)), c.mark(1));
         return QScriptValue();
     }},
    {"dec_item_emphasize_success", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         self.dec_item_emphasize_success();
         return QScriptValue();
     }},
    {"dec_item_emphasize_warning", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         self.dec_item_emphasize_warning();
         return QScriptValue();
     }},
    {"dec_item_emphasize_error", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         self.dec_item_emphasize_error();
         return QScriptValue();
     }},
    {"dec_item_end", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) {
         self.dec_item_end();
         return QScriptValue();
     }},
    {"hex_view_add_byte", 4,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.hex_view_add_byte(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)),
                                static_cast<int>(integer(c.number(3)) & 0xFF));
         return QScriptValue();
     }},
    {"packet_view_add_packet", 8,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.add_packet(c.boolean(0), channel(c.number(1)), integer(c.number(2)), integer(c.number(3)),
                         c.shared_text(4, self), c.shared_text(5, self), c.color(6), c.color(7));
         return QScriptValue();
     }},
    {"vac_append_sample", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         self.vac_append_sample(integer(c.number(0)), integer(c.number(1)), c.number(2));
         return QScriptValue();
     }},
    {"gui_get_value", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         return self.gui_get_value(c.text(0));
     }},
    {"get_global_key", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         return QScriptValue(self.get_global_key(c.text(0)));
     }},
    {"get_channel_color", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) {
         return QScriptValue(self.get_channel_color(channel(c.number(0))));
     }},
};

constexpr std::size_t fast_call_count = sizeof(fast_calls) / sizeof(fast_calls[0]);

// What a fast-API function installed on an engine calls.
struct fast_binding
{
    decoder* self;
    std::size_t entry; // in the fast-API table
    const property_names* names;
    text_cache* texts;
    script::engine* owner;
};

// What the fast API keeps for one engine, owned by that engine: its names
// and one binding per function (never moved once the functions hold them).
class fast_api_state : public script::engine::extension
{
public:
    fast_api_state(script::engine& owner, decoder* self) : names(owner.qt_engine())
    {
        bindings.reserve(fast_call_count);
        for (std::size_t i = 0; i < fast_call_count; ++i)
            bindings.push_back(fast_binding{self, i, &names, &texts, &owner});
    }

    const property_names names;
    text_cache texts;
    std::vector<fast_binding> bindings;
};

// A native function behind a script-side wrapper raises its errors in the
// wrapper's frame; they are placed at the line of the script that called
// the wrapper, where the error of a plain native call stands.
void place_error_at_script(QScriptContext* context, QScriptEngine* engine, script::engine& owner)
{
    QScriptContext* wrapper = context->parentContext();
    QScriptContext* script = wrapper != nullptr ? wrapper->parentContext() : nullptr;
    if (script == nullptr)
        return;
    // A wrapper called from native code has no script line to go to.
    const int line = QScriptContextInfo(script).lineNumber();
    QScriptValue error = engine->uncaughtException();
    if (line > 0 && error.isObject()) {
        error.setProperty(QStringLiteral("lineNumber"), line);
        owner.place_error(error, line);
    }
}

// Runs a call whose script gave given_count arguments.
QScriptValue run_call(QScriptContext* context, QScriptEngine* engine, const fast_binding& binding, body run,
                      int given_count)
{
    const fast_call& call = fast_calls[binding.entry];
    if (given_count < call.min_args)
        return context->throwError(
            QScriptContext::TypeError,
            QStringLiteral("too few arguments in call to %1()").arg(QLatin1String(call.name)));
    // Nothing may be thrown into the interpreter (see fail_call_in).
    try {
        call_scope scope(context);
        call_args args(context, *binding.texts, context->argumentCount());
        QScriptValue answer = run(*binding.self, args, engine, *binding.names);
        // An invalid value would reach the interpreter as no value at all,
        // which crashes a script that keeps the answer of a function that
        // answers nothing.
        if (!answer.isValid())
            return binding.names->undefined;
        return answer;
    } catch (const std::exception& e) {
        fail_call_in(context, e.what());
    } catch (...) {
        fail_call_in(context, "unknown exception");
    }
    return binding.names->undefined;
}

QScriptValue dispatch(QScriptContext* context, QScriptEngine* engine, void* binding_arg)
{
    const auto& binding = *static_cast<const fast_binding*>(binding_arg);
    return run_call(context, engine, binding, fast_calls[binding.entry].call, context->argumentCount());
}

// The native half of a transition_wrapper. The wrapper passes all its
// parameters on, so the arguments the script gave are counted in the
// wrapper's frame; an error is placed at the script's line, where it would
// be without the wrapper in between.
QScriptValue dispatch_packed(QScriptContext* context, QScriptEngine* engine, void* binding_arg)
{
    const auto& binding = *static_cast<const fast_binding*>(binding_arg);
    const int min_args = fast_calls[binding.entry].min_args;
    // Numbers in all the wrapper's parameters are arguments the script gave;
    // otherwise the wrapper's frame tells how many it did.
    int given = context->argumentCount();
    for (int i = 0; i < min_args; ++i) {
        double unused = 0;
        if (!frame_args::number(context, i, unused)) {
            if (QScriptContext* wrapper = context->parentContext())
                given = wrapper->argumentCount();
            break;
        }
    }
    QScriptValue answer = run_call(context, engine, binding, fast_calls[binding.entry].packed, given);
    if (context->state() == QScriptContext::ExceptionState)
        place_error_at_script(context, engine, *binding.owner);
    return answer;
}

// The wrapper's other half: the transition the last packed call could not
// pack, as its object.
QScriptValue dispatch_unpacked(QScriptContext*, QScriptEngine*, void* binding_arg)
{
    const auto& binding = *static_cast<const fast_binding*>(binding_arg);
    QScriptValue kept = std::exchange(binding.names->unpacked, QScriptValue());
    // An invalid value would reach the interpreter as no value at all (see run_call).
    return kept.isValid() ? kept : binding.names->undefined;
}

// Turns a native function answering packed_tr's numbers into the API
// function, which answers the transition object: a whole-number sample
// and level unpacked by integer shift and mask, or the object made natively
// when the number is -1.
QScriptValue transition_wrapper(QScriptEngine& js, int parameters, const QScriptValue& step,
                                const QScriptValue& take)
{
    static const QString factories[] = {
        QStringLiteral("(function (step, take) { return function (c) { var r = step(c); "
                       "if (r < 0) return take(); "
                       "return { sample_index: r >> 2, value: r & 3 }; }; })"),
        QStringLiteral("(function (step, take) { return function (c, s) { var r = step(c, s); "
                       "if (r < 0) return take(); "
                       "return { sample_index: r >> 2, value: r & 3 }; }; })"),
    };
    QScriptValue factory = js.evaluate(factories[parameters == 2 ? 1 : 0]);
    return factory.call(QScriptValue(), QScriptValueList{step, take});
}

} // namespace

QScriptContext* native_call_context()
{
    return running_call;
}

void decoder::install_fast_api(script::engine& target)
{
    // The probe runs here, outside any script call, once per process.
    frame_args::available();
    QScriptEngine& js = target.qt_engine();
    auto state = std::make_unique<fast_api_state>(target, this);
    for (fast_binding& binding : state->bindings) {
        const fast_call& call = fast_calls[binding.entry];
        QScriptValue function = js.newFunction(dispatch, &binding);
        if (call.packed != nullptr) {
            const QScriptValue wrapped =
                transition_wrapper(js, call.min_args, js.newFunction(dispatch_packed, &binding),
                                   js.newFunction(dispatch_unpacked, &binding));
            if (wrapped.isFunction())
                function = wrapped;
        }
        target.set_api_property(QLatin1String(call.name), function);
    }
    target.set_extension(std::move(state));
}

} // namespace script
