#pragma once

#include <QString>

class QWidget;

namespace script_links {

// Opens a link that comes from a script (its help address, an info label,
// its author line). Scripts are downloaded, so only http and https are
// opened; anything else, or a failure of the desktop, shows the error box.
// Returns whether the link was opened.
bool open(const QString& link, QWidget* parent);

// Whether a script header names a link (a missing tag reads as the
// descriptor's invalid value).
bool named(const QString& link);

} // namespace script_links
