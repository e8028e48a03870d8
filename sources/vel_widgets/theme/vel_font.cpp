#include "vel_widgets/theme/vel_font.h"

#include <QStringList>

#include <mutex>

namespace Vel_widgets {

QFont kitFont()
{
    static std::once_flag substitutions_added;
    std::call_once(substitutions_added, [] {
        QFont::insertSubstitutions(
            QStringLiteral("Segoe UI"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
    });
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(kit_font_pixel_size);
    return font;
}

} // namespace Vel_widgets
