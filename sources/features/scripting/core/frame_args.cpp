/*
 * Decides once per process whether arguments may be read straight from the interpreter's frame.
 * run_probe starts a private engine and runs a script that calls probe_call in many forms; each
 * call compares the raw readers with the public API and records a mismatch in probe_state.
 * available stores the verdict in confirmed, which the inline readers test, so direct reading
 * stays off until it has run.
 */
#include "features/scripting/core/frame_args.h"

#include <QDebug>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace script::frame_args {

using namespace layout;

namespace {

bool is_cell(std::uint64_t word)
{
    // Booleans drop out here: 0x06 and 0x16 both have the 0x02 bit set.
    return word != 0 && (word & (number_tag | other_tag)) == 0;
}

bool same_number(double a, double b)
{
    // NaN has many bit patterns, so two NaNs count as equal whatever their bits.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Bits are compared because == would take -0.0 for 0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct probe_state
{
    bool agrees = true;
    int calls = 0;
    // The word of the one string variable the probe passes in several calls.
    std::uint64_t text_word = 0;
};

// Compares the direct reading with the public one for every argument.
QScriptValue probe_call(QScriptContext* context, QScriptEngine*, void* arg)
{
    auto* state = static_cast<probe_state*>(arg);
    ++state->calls;
    const int count = context->argumentCount();
    // Argument positions are worked out from the count, so with a wrong one the reads below would
    // hit other slots.
    if (raw_count(context) != count) {
        state->agrees = false;
        return QScriptValue();
    }
    const QScriptValue list = context->argumentsObject();
    for (int i = 0; i < count; ++i) {
        const QScriptValue value = list.property(static_cast<quint32>(i));
        double direct = 0;
        const bool is_number = raw_number(context, i, count, direct);
        if (is_number != value.isNumber() || (is_number && !same_number(direct, value.toNumber())))
            state->agrees = false;
        const std::uint64_t word = raw_word(context, i, count);
        // Tested both ways: a boolean must have one of the two words, and nothing else may have
        // them.
        if (value.isBool() != (word == value_false || word == value_true) ||
            (value.isBool() && (word == value_true) != value.toBool()))
            state->agrees = false;
        if ((value.isString() || value.isObject()) && !is_cell(word))
            state->agrees = false;
        // The same string must show the same word in every call, or looking values up by word
        // would fail.
        if (value.isString() && value.toString() == QLatin1String("text")) {
            if (state->text_word == 0)
                state->text_word = word;
            else if (state->text_word != word)
                state->agrees = false;
        }
    }
    return QScriptValue();
}

// Every way a script reaches a native function, interpreted and compiled,
// with every kind of value.
const char probe_source[] = R"((function (f) {
    var o = {};
    var s = "text";
    function run(i) {
        f();
        f(0);
        f(1, -1, 2147483647, -2147483648, 2147483648, 0.5, -0.0, 1e300, 5e-324, NaN, Infinity, -Infinity);
        f("1", s, true, false, null, undefined, o, [1], 7);
        f(i, i * 0.5, i + 4294967296, -i);
        f.call(null, 4, "x", 5.5);
        f.apply(o, [6, 7.25, s]);
        new f(8, 9.5);
        var g = f;
        g(i, 2, 3);
    }
    for (var k = 0; k < 3; ++k) {
        run(k + 0.25);
        run(k);
    }
    return 6 * 9;
}))";
// run is called 6 times (3 rounds of 2) and calls f 9 times: 54, the number the script returns.
constexpr int probe_calls_in_script = 6 * 9;

bool run_probe()
{
    QScriptEngine js;
    probe_state state;
    QScriptValue probe = js.newFunction(probe_call, &state);
    QScriptValue driver = js.evaluate(QString::fromLatin1(probe_source));
    if (js.hasUncaughtException() || !driver.isFunction())
        return false;
    const QScriptValue result = driver.call(QScriptValue(), QScriptValueList{probe});
    if (js.hasUncaughtException() || result.toInt32() != probe_calls_in_script)
        return false;
    // Called from native code as well.
    probe.call(QScriptValue(), QScriptValueList{QScriptValue(3), QScriptValue(2.5), QScriptValue("x")});
    // agrees starts out true, so the count of 55 proves that the comparisons ran.
    return state.agrees && state.calls == probe_calls_in_script + 1;
}

} // namespace

bool available()
{
    // The initializer of a local static runs once; other threads arriving meanwhile wait for its
    // result.
    static const bool probed = [] {
        const bool agrees = run_probe();
        if (!agrees)
            qDebug() << "Script call frames: direct argument reading is off";
        confirmed.store(agrees);
        return agrees;
    }();
    return probed;
}

} // namespace script::frame_args
