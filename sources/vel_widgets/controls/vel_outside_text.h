#pragma once

// Texts that come from outside the application (workspace files, scripts,
// the online services, devices) and the widgets that show them. Qt takes a
// text that looks like markup for rich text wherever it may, and rich text
// loads the images and style sheets it names, local files included, on the
// GUI thread. And a text from outside may be as long as a file holds, or
// made of characters that take no room: laying it out whole would cost by
// its length, not by what shows of it.

#include <QFontMetrics>
#include <QString>
#include <QStringView>

#include <string>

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

// The characters a name shows at most where the place has no width of its
// own to bound it (a list entry, a tool tip, a status line): more than any
// of them has room for.
constexpr int name_characters = 512;
// Marks, joiners and other characters taking no room that stay after one
// character: more than any script writes, fewer than a label lays out at
// once without notice.
constexpr int marks_per_character = 16;

// The characters' room a control sized to its text (a drop-down list, a
// check box) gives an entry at most: more than any name a person writes
// needs, and a dialog holding a few such controls stays within a screen.
constexpr int name_room_characters = 48;
inline int nameRoom(const QFontMetrics& metrics)
{
    return metrics.averageCharWidth() * name_room_characters;
}

// A name from outside (a workspace file's marker or channel name) as one
// line of plain text that costs what can show, whatever its characters: at
// most `characters` characters that take room (one per pixel of the room is
// never fewer than fit there), each followed by at most marks_per_character
// marks and characters taking none; the explicit direction controls
// (embeddings, overrides, isolates) are left out and a line break or other
// control shows as a blank. It reads a few times what it keeps at most, and
// an ellipsis ends a name that goes on. A name a person writes comes back as
// it is.
QString shownName(QStringView name, int characters = name_characters);
// The same for a UTF-8 name: only the bytes that can show are decoded.
QString shownName(const std::string& name, int characters = name_characters);

// The shown name for a line with other text in it ("M" + name + " " + time):
// a name with right-to-left characters goes between a first-strong isolate
// and its pop, so that it reorders nothing around it.
QString isolatedName(QStringView name, int characters = name_characters);
QString isolatedName(const std::string& name, int characters = name_characters);

// The beginning of a name for an editor: as shownName but without the
// ellipsis, since what the editor holds is what the name becomes.
QString editableName(QStringView name, int characters = name_characters);

// A whole text from outside, kept whole and its lines kept, with the bounds
// of shownName on what follows each character: for a view that lays out
// only what shows of it.
QString tamedText(QStringView text);

} // namespace Vel_widgets
