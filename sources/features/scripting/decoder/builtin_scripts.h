#pragma once

#include <QString>
#include <QStringList>

namespace script {

// The scripts the application ships, under ":/decoders-v3/" (copied into
// the user's script library at start-up when missing). The resources live in
// a static library: call this once before the folder is read.
void register_builtin_scripts();

QString builtin_scripts_folder();
// File names of the shipped scripts, sorted.
QStringList builtin_script_names();

} // namespace script
