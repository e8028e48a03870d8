#pragma once

#include <QScriptContext>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace script {

// Reads the number arguments of a native function call straight from the
// interpreter's call frame. The public way (QScriptContext::argumentsObject
// and a property read per argument) builds an arguments object on the
// collected heap for every call and costs several times the call itself;
// decoders make tens of millions of such calls.
//
// The frame layout is the interpreter's own: a one-time probe compares
// what is read here with the public way over calls of every kind (plain,
// through call and apply, as constructor, interpreted and compiled) and
// switches the direct reading off for good when any answer differs.
namespace frame_args {

// The frame's layout, as the probe checks it.
namespace layout {

// A QScriptContext of a native call is the interpreter's frame: 64-bit
// registers, the frame header below it, and below the header the "this"
// value followed by the arguments. Header entry -3 holds the argument count,
// "this" included.
constexpr int header_size = 8;
constexpr int argument_count_entry = -3;

// Values are 64-bit words: integers carry all top 16 bits set, doubles are
// offset by 2^48 so that some of the top 16 bits are set, anything else
// (cells, booleans, null, undefined) has none of them set.
constexpr std::uint64_t number_tag = 0xFFFF000000000000ULL;
constexpr std::uint64_t double_offset = 1ULL << 48;
// The two booleans (the bit above the tag bits is the payload); a string or
// object is the address of its cell, with neither the number tag nor the bit
// that marks the other immediates.
constexpr std::uint64_t value_false = 0x06;
constexpr std::uint64_t value_true = 0x16;
constexpr std::uint64_t other_tag = 0x02;

// Set by available() once the probe has confirmed the layout.
inline std::atomic<bool> confirmed{false};

inline const std::uint64_t* registers(QScriptContext* context)
{
    return reinterpret_cast<const std::uint64_t*>(context);
}

inline int raw_count(QScriptContext* context)
{
    std::int32_t with_this = 0;
    std::memcpy(&with_this, registers(context) + argument_count_entry, sizeof with_this);
    return with_this - 1;
}

inline std::uint64_t raw_word(QScriptContext* context, int index, int count)
{
    std::uint64_t word = 0;
    std::memcpy(&word, registers(context) - header_size - (count + 1) + 1 + index, sizeof word);
    return word;
}

inline bool raw_number(QScriptContext* context, int index, int count, double& out)
{
    std::uint64_t word = raw_word(context, index, count);
    if ((word & number_tag) == number_tag) {
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
        return true;
    }
    if ((word & number_tag) == 0)
        return false;
    word -= double_offset;
    std::memcpy(&out, &word, sizeof out);
    return true;
}

} // namespace layout

// True once the probe has confirmed the layout (run on first use).
bool available();

// The number of arguments the call was given, read from the frame when
// direct reading is available (as argumentCount() answers it).
inline int count(QScriptContext* context)
{
    if (layout::confirmed.load(std::memory_order_relaxed))
        return layout::raw_count(context);
    return context->argumentCount();
}

// The argument at index as a number when it is one (integer or double);
// false for any other value (string, boolean, object, undefined, null) and
// when direct reading is not available: read it the public way then.
// index must be below the context's argumentCount().
inline bool number(QScriptContext* context, int index, double& out) noexcept
{
    if (!layout::confirmed.load(std::memory_order_relaxed))
        return false;
    return layout::raw_number(context, index, layout::raw_count(context), out);
}

// The argument as a boolean when it is one; false for any other value and
// when direct reading is not available.
inline bool boolean(QScriptContext* context, int index, bool& out) noexcept
{
    if (!layout::confirmed.load(std::memory_order_relaxed))
        return false;
    const std::uint64_t value = layout::raw_word(context, index, layout::raw_count(context));
    if (value != layout::value_false && value != layout::value_true)
        return false;
    out = value == layout::value_true;
    return true;
}

// The argument's value word: equal words are the same value while the
// call runs (the same string or object, or the same number, boolean, null
// or undefined). A string or object is named by its address, which the
// collector may give to another value once nothing holds this one. False
// when direct reading is not available.
inline bool word(QScriptContext* context, int index, std::uint64_t& out) noexcept
{
    if (!layout::confirmed.load(std::memory_order_relaxed))
        return false;
    out = layout::raw_word(context, index, layout::raw_count(context));
    return true;
}

} // namespace frame_args

} // namespace script
