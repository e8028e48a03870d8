#pragma once

// Texts that come from outside the application (workspace files, scripts,
// the online services, devices) and the widgets that show them. Qt takes a
// text that looks like markup for rich text wherever it may, and rich text
// loads the images and style sheets it names, local files included, on the
// GUI thread.

#include <QString>

namespace Vel_widgets {

// A tooltip that shows `text` as written. QToolTip has no plain-text mode
// and takes a text that looks like markup for rich text: such a text goes
// escaped inside a paragraph that keeps its lines; any other comes back as
// it is (an empty one too: no tooltip).
QString plainToolTip(const QString& text);

// Markup of a script or of the online services, kept as formatting and
// links only: images, background images and style sheet links are dropped,
// so that showing it reads nothing. A text that is not markup comes back as
// it is.
QString inertRichText(const QString& text);

} // namespace Vel_widgets
