#pragma once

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

// The argument at index as a number when it is one (integer or double);
// false for any other value (string, boolean, object, undefined, null) and
// when direct reading is not available: read it the public way then.
// index must be below the context's argumentCount().
bool number(QScriptContext* context, int index, double& out) noexcept;

} // namespace frame_args

} // namespace script
