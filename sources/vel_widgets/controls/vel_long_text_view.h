#pragma once

#include <QPlainTextEdit>

namespace Vel_widgets {

// A long plain text from outside (a message naming a file, a script's
// error), read-only in a view that scrolls and lays out only what it shows:
// its lines go in as blocks of at most block_units units, cut after a blank
// where one is near, and a block is laid out when it comes into view. What
// follows each character is bounded as shownName bounds it. Font and
// colours are the parent's.
class Vel_long_text_view : public QPlainTextEdit
{
public:
    static constexpr int block_units = 1024;

    Vel_long_text_view(const QString& text, QWidget* parent);

    // The text with a line break wherever a line runs past block_units.
    static QString inBlocks(const QString& text);

    // The height the text takes at a width, reckoned from its length in
    // average characters without laying it out.
    int estimatedHeight(int width) const;
};

} // namespace Vel_widgets
