#include "vel_widgets/theme/vel_font.h"

#include <QStringList>

#include <mutex>

namespace Vel_widgets {

void installFontSubstitutes()
{
    static std::once_flag substitutions_added;
    std::call_once(substitutions_added, [] {
        // The layouts are made for Segoe UI's widths: the condensed DejaVu
        // (installed with the program's dependencies) comes closest; the
        // wider DejaVu Sans would push texts past the dock's edge.
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                                   {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
    });
}

QFont kitFont()
{
    installFontSubstitutes();
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(kit_font_pixel_size);
    return font;
}

} // namespace Vel_widgets
