#pragma once

#include <cstdint>

class QScriptContext;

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

// True once the probe has confirmed the layout (run on first use).
bool available();

// The number of arguments the call was given, read from the frame when
// direct reading is available (as argumentCount() answers it).
int count(QScriptContext* context);

// The argument at index as a number when it is one (integer or double);
// false for any other value (string, boolean, object, undefined, null) and
// when direct reading is not available: read it the public way then.
// index must be below the context's argumentCount().
bool number(QScriptContext* context, int index, double& out) noexcept;

// The argument as a boolean when it is one; false for any other value and
// when direct reading is not available.
bool boolean(QScriptContext* context, int index, bool& out) noexcept;

// The argument's value word: equal words are the same value while the
// call runs (the same string or object, or the same number, boolean, null
// or undefined). A string or object is named by its address, which the
// collector may give to another value once nothing holds this one. False
// when direct reading is not available.
bool word(QScriptContext* context, int index, std::uint64_t& out) noexcept;

} // namespace frame_args

} // namespace script
