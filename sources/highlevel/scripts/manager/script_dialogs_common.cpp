/*
 * Supplies the script windows with titles, fonts, colours, SVG icons, link opening and a uniform
 * list look. The helpers keep no state of their own except a one-time resource registration, which
 * resourceIcon triggers before it reads, so callers need no set-up call.
 */
#include "highlevel/scripts/manager/script_dialogs_common.h"

#include "global/app_version.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include "vel_widgets/controls/vel_scrollbar.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTreeWidget>

#include <mutex>

// Resources of a static library are not registered on their own.
static void registerScriptManagerResources()
{
    // This function stays outside the namespace because Q_INIT_RESOURCE must not be used inside
    // one. With call_once, each icon request can come through here while the registration runs
    // once.
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(scripts_manager); });
}

namespace script_dialogs {

QString windowTitle(const QString& title)
{
    // Both placeholders are filled in one pass, so a title that itself contains "%1" stays as it
    // is.
    return QStringLiteral("%1%2").arg(AppVersion::name() + QStringLiteral(": "), title);
}

QFont font(int pixel_size)
{
    QFont f = Vel_widgets::kitFont();
    f.setPixelSize(pixel_size);
    return f;
}

QString colorName(int role)
{
    return Vel_widgets::Vel_color::getColor(role).name();
}

QIcon resourceIcon(const QString& path, const QColor& tint)
{
    registerScriptManagerResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QIcon();
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    // Each size is rendered from the vector data rather than scaled from the other.
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        if (tint.isValid()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), tint);
        }
        // The painter must let go of the pixmap before it is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool openWebPage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "Refused to open the address" << url.toString();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void setupScriptTree(QTreeWidget* tree, const QVector<int>& widths, Qt::ScrollBarPolicy vertical)
{
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setIndentation(0);
    tree->setAlternatingRowColors(false);
    tree->setAllColumnsShowFocus(true);
    tree->setFont(font(14));
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(vertical);
    tree->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(tree));
    // Columns must exist before their widths are set; the number of widths decides the number of
    // columns.
    tree->setColumnCount(widths.size());
    QHeaderView* header = tree->header();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(5);
    for (int i = 0; i < widths.size(); ++i)
        tree->setColumnWidth(i, widths.at(i));
}

QUrl scriptRepositoryUrl()
{
    return QUrl(QStringLiteral("https://github.com/velomar/zelvaro-scripts"));
}

} // namespace script_dialogs
