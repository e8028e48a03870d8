/*
 * Gives each script kind its fixed display name.
 */
#include "features/scripting/kind.h"

namespace script {

QString kind_name(kind k)
{
    switch (k) {
    case kind::undefined:
        return QStringLiteral("Undefined");
    case kind::builder:
        return QStringLiteral("Builder");
    case kind::pattern_gen:
        return QStringLiteral("PatternGen");
    case kind::decoder:
        return QStringLiteral("Decoder");
    case kind::trigger:
        return QStringLiteral("Trigger");
    }
    // Reached when the value matches no enumerator, as a byte cast to kind may.
    return QString();
}

} // namespace script
