// The decoder API as native script functions (see install_fast_api). Each
// converts its arguments as the slot dispatch would, checking numbers before
// they are narrowed, and calls the slot, or the slot's work directly where it
// takes a form of a text that the engine's text cache keeps (the shared copy,
// a mark type, a colour).

#include "features/scripting/core/frame_args.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/decoder/decoder_script_types.h"
#include "features/scripting/decoder/fast_api.h"
#include "features/scripting/decoder/fast_args.h"
#include "features/scripting/decoder/fast_values.h"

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

using namespace fast_api;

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

// What a function answers; an invalid value for a function that answers
// nothing (the script gets undefined). Made in the place the interpreter
// takes it from: every copy of a script value counts a reference with an
// atomic operation, which costs a call more than anything else it does.
using answer = QScriptValue;
using body = answer (*)(decoder&, call_args&, QScriptEngine*, const property_names&);

struct fast_call
{
    const char* name;
    int min_args;
    body call;
    // The form that answers a transition as packed_tr does, called by a
    // script-side wrapper with its parameters.
    body packed = nullptr;
};

answer word_call(decoder& self, call_args& c, QScriptEngine* e, const property_names& n)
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
    // Scripts ask now and then in their long loops: the moment to write
    // results that waited long enough.
    {"abort_is_requested", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         self.write_late_results();
         return QScriptValue(self.abort_is_requested());
     }},
    {"is_pre_decoding", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         return QScriptValue(self.is_pre_decoding());
     }},
    {"report_progress", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.write_late_results();
         self.report_progress(small_integer(c.number(0)));
         return {};
     }},
    {"get_available_samples", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         return QScriptValue(self.get_available_samples());
     }},
    {"trs_reset", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.trs_reset(channel(c.number(0)));
         return {};
     }},
    {"trs_get_before", 2,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return tr_object(e, n, self.trs_get_before(channel(c.number(0)), integer(c.number(1))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return packed_tr(e, n, self.trs_get_before(channel(c.number(0)), integer(c.number(1))));
     }},
    {"trs_get_next", 1,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return tr_object(e, n, self.trs_get_next(channel(c.number(0))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return packed_tr(e, n, self.trs_get_next(channel(c.number(0))));
     }},
    {"trs_get_previous", 1,
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return tr_object(e, n, self.trs_get_previous(channel(c.number(0))));
     },
     [](decoder& self, call_args& c, QScriptEngine* e, const property_names& n) -> answer {
         return packed_tr(e, n, self.trs_get_previous(channel(c.number(0))));
     }},
    {"trs_is_not_last", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         return QScriptValue(self.trs_is_not_last(channel(c.number(0))));
     }},
    {"bit_sampler_init", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.bit_sampler_init(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)));
         return {};
     }},
    {"bit_sampler_next", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         return QScriptValue(self.bit_sampler_next(channel(c.number(0))));
     }},
    {"sync_decode", 3, word_call},
    {"dec_item_new", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names& n) -> answer {
         const int result = self.dec_item_new(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)));
         if (result >= -2 && result <= 1)
             return n.item_answers[result + 2];
         return QScriptValue(result);
     }},
    {"dec_item_add_content", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         c.with_shared_text(0, self, [&](const QString& text) { self.add_shared_content(text); });
         return {};
     }},
    {"dec_item_add_sample_point", 2,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.add_sample_point(integer(c.number(0)), c.mark(1));
         return {};
     }},
    {"dec_item_emphasize_success", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         self.dec_item_emphasize_success();
         return {};
     }},
    {"dec_item_emphasize_warning", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         self.dec_item_emphasize_warning();
         return {};
     }},
    {"dec_item_emphasize_error", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         self.dec_item_emphasize_error();
         return {};
     }},
    {"dec_item_end", 0,
     [](decoder& self, call_args&, QScriptEngine*, const property_names&) -> answer {
         self.dec_item_end();
         return {};
     }},
    {"hex_view_add_byte", 4,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.hex_view_add_byte(channel(c.number(0)), integer(c.number(1)), integer(c.number(2)),
                                static_cast<int>(integer(c.number(3)) & 0xFF));
         return {};
     }},
    {"packet_view_add_packet", 8,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.add_packet(c.boolean(0), channel(c.number(1)), integer(c.number(2)), integer(c.number(3)),
                         c.shared_text(4, self), c.shared_text(5, self), c.color(6), c.color(7));
         return {};
     }},
    {"vac_append_sample", 3,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         self.vac_append_sample(integer(c.number(0)), integer(c.number(1)), c.number(2));
         return {};
     }},
    {"gui_get_value", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         return self.gui_get_value(c.text(0));
     }},
    {"get_global_key", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
         return QScriptValue(self.get_global_key(c.text(0)));
     }},
    {"get_channel_color", 1,
     [](decoder& self, call_args& c, QScriptEngine*, const property_names&) -> answer {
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
    fast_api_state(script::engine& owner, decoder* self) : names(owner.qt_engine()), self(self)
    {
        bindings.reserve(fast_call_count);
        for (std::size_t i = 0; i < fast_call_count; ++i)
            bindings.push_back(fast_binding{self, i, &names, &texts, &owner});
    }

    // What the script wrote goes to the stores when its call ends.
    void run_ended() override { self->write_results(); }

    const property_names names;
    text_cache texts;
    std::vector<fast_binding> bindings;

private:
    decoder* self;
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

// The body of a call; nothing may be thrown into the interpreter (see
// fail_call_in): a failure answers an invalid value.
answer run_body(QScriptContext* context, QScriptEngine* engine, const fast_binding& binding, body run) noexcept
{
    try {
        call_scope scope(context);
        call_args args(context, *binding.texts, frame_args::count(context));
        return run(*binding.self, args, engine, *binding.names);
    } catch (const std::exception& e) {
        fail_call_in(context, e.what());
    } catch (...) {
        fail_call_in(context, "unknown exception");
    }
    return {};
}

// Runs a call whose script gave given_count arguments.
QScriptValue run_call(QScriptContext* context, QScriptEngine* engine, const fast_binding& binding, body run,
                      int given_count)
{
    const fast_call& call = fast_calls[binding.entry];
    // One value, returned from one place: made where the caller takes it.
    QScriptValue given = given_count < call.min_args
                             ? context->throwError(QScriptContext::TypeError,
                                                   QStringLiteral("too few arguments in call to %1()")
                                                       .arg(QLatin1String(call.name)))
                             : run_body(context, engine, binding, run);
    // An invalid value would reach the interpreter as no value at all, which
    // crashes a script that keeps the answer of a function that answers
    // nothing.
    if (!given.isValid())
        given = binding.names->undefined;
    return given;
}

QScriptValue dispatch(QScriptContext* context, QScriptEngine* engine, void* binding_arg)
{
    const auto& binding = *static_cast<const fast_binding*>(binding_arg);
    return run_call(context, engine, binding, fast_calls[binding.entry].call, frame_args::count(context));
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
    int given = frame_args::count(context);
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
