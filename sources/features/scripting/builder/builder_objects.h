#pragma once

#include <QString>

namespace script {

class console;

// Shared builder objects: a script takes the Zelvaro.BuilderObject of another
// library file with Zelvaro.load_builder_object("file.js"). Before a run each
// such call becomes a reference to a copy of that definition, renamed after
// the file, and the copies are appended to the program.
namespace builder_objects {

// The definition of Zelvaro.BuilderObject in a file's text, renamed to
// object_name: from the newline in front of it to its closing brace (or the
// end of the text). Empty when the text defines none.
QString extract(const QString& text, const QString& object_name);

// "BuilderObject_" + the file name up to its first ".".
QString object_name_for(const QString& file_name);

// The program with every load_builder_object call resolved. Files that do not
// define an object stop the resolving with a console warning; the program is
// returned as rewritten so far.
QString resolve(const QString& program, const script::console& console);

} // namespace builder_objects
} // namespace script
