#pragma once

#include <QFileInfo>
#include <QString>

namespace script {

// A script file of the user script library folder.
struct source
{
    QFileInfo file;
    // The name as the user or the script gave it, relative to the library folder.
    QString name;
    // Set when the name would leave the library folder ("../", an absolute path):
    // such a file is never read.
    bool refused = false;
};

// The user script library folder, ending with "/".
QString library_folder();

// Resolves a name given relative to the library folder. Names that leave the
// folder come back refused, with no file.
source library_source(const QString& name);

// The program text of a source: the file decoded as UTF-8 up to its first NUL.
// A missing or unreadable file gives a text that names it and fails to
// evaluate (name + " NOT FOUND!", "Unable to open " + name + "!").
QString read_program_text(const source& src);

} // namespace script
