#pragma once

#include "features/scripting/core/arg_texts.h"
#include "features/scripting/core/dec_item.h"
#include "features/scripting/core/frame_args.h"
#include "features/scripting/decoder/decoder.h"

#include <QColor>
#include <QScriptContext>
#include <QScriptValue>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

// How the decoder's native script functions read their arguments.
namespace script::fast_api {

// A script number as a whole number: fractions dropped, NaN 0, the rest
// held inside the 64-bit range.
inline qint64 integer(double number)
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
inline qint64 channel(double number)
{
    return std::isfinite(number) ? integer(number) : -1;
}

inline int small_integer(double number)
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
    call_args(QScriptContext* c, text_cache& t, int argument_count)
        : context(c), texts(t), count(argument_count)
    {}

    bool has(int index) const { return index < count; }

    QScriptValue at(int index)
    {
        if (index >= count)
            return QScriptValue(QScriptValue::UndefinedValue);
        if (!list)
            list = context->argumentsObject();
        return list->property(static_cast<quint32>(index));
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
            value.property(QStringLiteral("length")).toUInt32() <=
                static_cast<quint32>(decoder::max_data_channels))
            texts.keep_object(word, value);
        return value;
    }

    // The argument as ToString gives it.
    QString text(int index)
    {
        return with_text(index, [](text_cache::entry& e) { return e.text; });
    }

    // The text as the decoder shares it among its items.
    QString shared_text(int index, decoder& self)
    {
        return with_shared_text(index, self, [](const QString& text) { return text; });
    }

    // use(the shared text), without a copy of the text of its own: each copy
    // counts a reference with an atomic operation.
    template <typename Use>
    auto with_shared_text(int index, decoder& self, Use&& use)
        -> decltype(use(std::declval<const QString&>()))
    {
        return with_text(index, [&](text_cache::entry& e) {
            if (!e.forms.shared) {
                e.text = self.shared_text(e.text);
                e.forms.shared = true;
            }
            return use(static_cast<const QString&>(e.text));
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
    // The arguments object, made on first need only.
    std::optional<QScriptValue> list;
};

} // namespace script::fast_api
