// The decoder API as native script functions (see install_fast_api). Each
// converts its arguments as the slot dispatch would, checking numbers before
// they are narrowed, and calls the slot.

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/decoder/fast_api.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <cmath>
#include <limits>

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
qint64 integer(const QScriptValue& value)
{
    const double number = value.toNumber();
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
qint64 channel(const QScriptValue& value)
{
    return std::isfinite(value.toNumber()) ? integer(value) : -1;
}

int small_integer(const QScriptValue& value)
{
    const qint64 whole = integer(value);
    if (whole > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

QScriptValue arg(QScriptContext* context, int index)
{
    return context->argument(index);
}

bool has_arg(QScriptContext* context, int index)
{
    return context->argumentCount() > index;
}

using body = QScriptValue (*)(decoder&, QScriptContext*, QScriptEngine*);

struct fast_call
{
    const char* name;
    int min_args;
    body call;
};

QScriptValue word_call(decoder& self, QScriptContext* c, QScriptEngine* e)
{
    QVector<int> data;
    const QScriptValue list = arg(c, 1);
    if (list.isArray()) {
        const quint32 length = list.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i) {
            const qint64 number = channel(list.property(i));
            if (number < 0 || number >= self.get_device_channels_count()) {
                // The slot raises the channel error for this entry.
                return result_to_script(e, self.sync_decode(number, {}, 0));
            }
            data.append(static_cast<int>(number));
        }
    }
    const qint64 clock = channel(arg(c, 0));
    const qint64 start = integer(arg(c, 2));
    const int polarity = has_arg(c, 3) ? small_integer(arg(c, 3)) : 1;
    const bool msb_first = has_arg(c, 4) ? arg(c, 4).toBoolean() : true;
    const int bits = has_arg(c, 5) ? small_integer(arg(c, 5)) : 8;
    const bool interleaved = has_arg(c, 6) ? arg(c, 6).toBoolean() : false;
    const int skip = has_arg(c, 7) ? small_integer(arg(c, 7)) : 0;
    const qint64 word_end = has_arg(c, 8) ? integer(arg(c, 8)) : -1;
    return result_to_script(
        e, self.sync_decode(clock, data, start, polarity, msb_first, bits, interleaved, skip, word_end));
}

const fast_call fast_calls[] = {
    {"abort_is_requested", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) { return QScriptValue(self.abort_is_requested()); }},
    {"is_pre_decoding", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) { return QScriptValue(self.is_pre_decoding()); }},
    {"report_progress", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.report_progress(small_integer(arg(c, 0)));
         return QScriptValue();
     }},
    {"get_available_samples", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) {
         return QScriptValue(self.get_available_samples());
     }},
    {"trs_reset", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.trs_reset(channel(arg(c, 0)));
         return QScriptValue();
     }},
    {"trs_get_before", 2,
     [](decoder& self, QScriptContext* c, QScriptEngine* e) {
         return tr_to_script(e, self.trs_get_before(channel(arg(c, 0)), integer(arg(c, 1))));
     }},
    {"trs_get_next", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine* e) {
         return tr_to_script(e, self.trs_get_next(channel(arg(c, 0))));
     }},
    {"trs_get_previous", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine* e) {
         return tr_to_script(e, self.trs_get_previous(channel(arg(c, 0))));
     }},
    {"trs_is_not_last", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         return QScriptValue(self.trs_is_not_last(channel(arg(c, 0))));
     }},
    {"bit_sampler_init", 3,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.bit_sampler_init(channel(arg(c, 0)), integer(arg(c, 1)), integer(arg(c, 2)));
         return QScriptValue();
     }},
    {"bit_sampler_next", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         return QScriptValue(self.bit_sampler_next(channel(arg(c, 0))));
     }},
    {"sync_decode", 3, word_call},
    {"dec_item_new", 3,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         return QScriptValue(self.dec_item_new(channel(arg(c, 0)), integer(arg(c, 1)), integer(arg(c, 2))));
     }},
    {"dec_item_add_content", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.dec_item_add_content(arg(c, 0).toString());
         return QScriptValue();
     }},
    {"dec_item_add_sample_point", 2,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.dec_item_add_sample_point(integer(arg(c, 0)), arg(c, 1).toString());
         return QScriptValue();
     }},
    {"dec_item_emphasize_success", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) {
         self.dec_item_emphasize_success();
         return QScriptValue();
     }},
    {"dec_item_emphasize_warning", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) {
         self.dec_item_emphasize_warning();
         return QScriptValue();
     }},
    {"dec_item_emphasize_error", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) {
         self.dec_item_emphasize_error();
         return QScriptValue();
     }},
    {"dec_item_end", 0,
     [](decoder& self, QScriptContext*, QScriptEngine*) {
         self.dec_item_end();
         return QScriptValue();
     }},
    {"hex_view_add_byte", 4,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.hex_view_add_byte(channel(arg(c, 0)), integer(arg(c, 1)), integer(arg(c, 2)),
                                static_cast<int>(integer(arg(c, 3)) & 0xFF));
         return QScriptValue();
     }},
    {"packet_view_add_packet", 8,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         self.packet_view_add_packet(arg(c, 0).toBoolean(), channel(arg(c, 1)), integer(arg(c, 2)),
                                     integer(arg(c, 3)), arg(c, 4).toString(), arg(c, 5).toString(),
                                     arg(c, 6).toString(), arg(c, 7).toString());
         return QScriptValue();
     }},
    {"get_channel_color", 1,
     [](decoder& self, QScriptContext* c, QScriptEngine*) {
         return QScriptValue(self.get_channel_color(channel(arg(c, 0))));
     }},
};

constexpr std::size_t fast_call_count = sizeof(fast_calls) / sizeof(fast_calls[0]);

QScriptValue dispatch(QScriptContext* context, QScriptEngine* engine, void* binding_arg)
{
    const auto* binding = static_cast<const decoder::fast_binding*>(binding_arg);
    const fast_call& call = fast_calls[binding->entry];
    if (context->argumentCount() < call.min_args)
        return context->throwError(
            QScriptContext::TypeError,
            QStringLiteral("too few arguments in call to %1()").arg(QLatin1String(call.name)));
    call_scope scope(context);
    return call.call(*binding->self, context, engine);
}

} // namespace

QScriptContext* native_call_context()
{
    return running_call;
}

void decoder::install_fast_api(script::engine& target)
{
    if (fast_bindings.empty()) {
        fast_bindings.reserve(fast_call_count);
        for (std::size_t i = 0; i < fast_call_count; ++i)
            fast_bindings.push_back(fast_binding{this, i});
    }
    QScriptEngine& js = target.qt_engine();
    for (fast_binding& binding : fast_bindings) {
        target.set_api_property(QLatin1String(fast_calls[binding.entry].name),
                                js.newFunction(dispatch, &binding));
    }
}

} // namespace script
