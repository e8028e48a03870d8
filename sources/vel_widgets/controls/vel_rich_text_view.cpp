/*
 * Shows a caller's text in a QTextBrowser that is filled once, in the constructor. Links are kept
 * from navigating the view; they reach the desktop only if the caller asked for it, and otherwise
 * a click does nothing.
 */
#include "vel_widgets/controls/vel_rich_text_view.h"

#include "vel_widgets/controls/vel_scrollbar.h"

#include <QDesktopServices>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace Vel_widgets {

Vel_rich_text_view::Vel_rich_text_view(const QString& text, Qt::TextFormat format, bool openExternalLinks,
                                       QWidget* parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new Vel_scrollbar(this));
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // A link followed inside the view would replace the text with what it names.
    setOpenLinks(false);
    if (openExternalLinks)
        connect(this, &QTextBrowser::anchorClicked, this,
                [](const QUrl& link) { QDesktopServices::openUrl(link); });
    // Every format except MarkdownText is read as HTML.
    if (format == Qt::MarkdownText)
        setMarkdown(text);
    else
        setHtml(text);
}

int Vel_rich_text_view::heightAt(int width) const
{
    // Laid out on a copy, since a new text width on the live document would reflow the text on
    // screen.
    const std::unique_ptr<QTextDocument> laid_out(document()->clone());
    laid_out->setTextWidth(width);
    // Rounded up so that the last line keeps its fraction of a pixel: 100.2 becomes 101.
    return static_cast<int>(std::ceil(laid_out->size().height())) + 2 * frameWidth();
}

} // namespace Vel_widgets
