#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// Starts the outside code editor on a script file: the "code" command found
// on the PATH, or the program the settings' "editor_path" names. No shell is
// involved: the file travels as the one argument of the program.
namespace outside_editor {

// The download page of the recommended editor.
QUrl downloadPage();

// When the settings ask for it ("ask_atom_at_launch"), looks for the "code"
// command and, when it is missing, offers its download page.
void ensureEditorPresent(QWidget* parent);

// Starts the chosen editor detached with the file as its one argument; false
// (and a debug line) when no program could be started.
bool openFile(const QString& file);

} // namespace outside_editor
