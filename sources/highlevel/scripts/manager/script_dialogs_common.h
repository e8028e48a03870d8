#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QUrl>
#include <QVector>

class QTreeWidget;

// Small helpers that the script library windows share.
namespace script_dialogs {

// "<application name>: <title>".
QString windowTitle(const QString& title);
// The kit's font family at a pixel size.
QFont font(int pixel_size);
// The name of a theme colour role ("#rrggbb").
QString colorName(int role);
// An icon of the application's resources, drawn from its SVG without an
// image plug-in; an empty icon when the resource is missing. A valid tint
// repaints every drawn pixel in that colour, keeping its alpha.
QIcon resourceIcon(const QString& path, const QColor& tint = QColor());
// Opens a web page with the desktop's handler; any scheme but http and https
// is refused (false), so a list or script cannot start other handlers.
bool openWebPage(const QUrl& url);

// The common look of the script lists: no indentation, focus over all
// columns, fixed header sections, the kit's scroll bars, 14 px font.
void setupScriptTree(QTreeWidget* tree, const QVector<int>& widths, Qt::ScrollBarPolicy vertical);

// The address of the public repository of the maker's protocol scripts.
QUrl scriptRepositoryUrl();

} // namespace script_dialogs
