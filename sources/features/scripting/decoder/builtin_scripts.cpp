/*
 * Gives access to the decoder scripts built into the program as a Qt resource.
 */
#include "features/scripting/decoder/builtin_scripts.h"

#include <QDir>

#include <mutex>

// Outside any namespace, as the resource macro requires.
static void init_decoders_resource()
{
    Q_INIT_RESOURCE(decoders_v3);
}

namespace script {

void register_builtin_scripts()
{
    static std::once_flag registered;
    std::call_once(registered, [] { init_decoders_resource(); });
}

QString builtin_scripts_folder()
{
    return QStringLiteral(":/decoders-v3/");
}

QStringList builtin_script_names()
{
    // Comes before the listing, as the folder can be empty until the resource is registered.
    register_builtin_scripts();
    return QDir(builtin_scripts_folder()).entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name);
}

} // namespace script
