#pragma once

namespace varnet {

// Registers the trigger editor's resources (pictures, step symbols, the
// built-in sequence templates) once; safe to call from any widget.
void register_resources();

} // namespace varnet
