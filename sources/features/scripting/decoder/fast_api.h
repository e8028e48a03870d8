#pragma once

class QScriptContext;

namespace script {

// The context of the fast-API call running on this thread, null outside one.
QScriptContext* native_call_context();

} // namespace script
