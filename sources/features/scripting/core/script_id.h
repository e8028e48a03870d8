#pragma once

#include <QtGlobal>

namespace script {

// Identity of one script instance for the life of the process, never reused.
// Every decoded item carries the id of the decoder that wrote it.
using id = quint64;

} // namespace script
