#pragma once

#include <QTextBrowser>

namespace Vel_widgets {

// A caller's rich or Markdown text that takes more room than there is,
// read-only in a view that scrolls. Its links open as a label's that opens
// external links: in the desktop's own program, never inside the view.
// Font and colours are the parent's.
class Vel_rich_text_view : public QTextBrowser
{
public:
    Vel_rich_text_view(const QString& text, Qt::TextFormat format, bool openExternalLinks, QWidget* parent);

    // The height the whole text takes at a width.
    int heightAt(int width) const;
};

} // namespace Vel_widgets
