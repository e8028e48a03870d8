#include "vel_widgets/controls/vel_long_text_view.h"

#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_scrollbar.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace Vel_widgets {

namespace {

// A block may end after a blank this close to its end.
constexpr int blank_reach = 64;

// Whether a block may end before the unit at `at`: not inside a surrogate
// pair, nor between a character and what follows it.
bool startsCharacter(const QString& text, int at)
{
    const QChar unit = text.at(at);
    if (unit.isLowSurrogate()) {
        return false;
    }
    switch (unit.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return false;
    default:
        return true;
    }
}

} // namespace

Vel_long_text_view::Vel_long_text_view(const QString& text, QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new Vel_scrollbar(this));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setPlainText(inBlocks(tamedText(text)));
}

QString Vel_long_text_view::inBlocks(const QString& text)
{
    QString blocks;
    blocks.reserve(text.size() + text.size() / block_units + 1);
    int start = 0;
    while (start < text.size()) {
        const int line_break = text.indexOf(QLatin1Char('\n'), start);
        const int line_end = line_break < 0 ? text.size() : line_break;
        // A line that runs on: each block ends after the last blank near
        // its end, else where a character starts.
        while (line_end - start > block_units) {
            int cut = start + block_units;
            int blank = cut - 1;
            while (blank > start && blank >= cut - blank_reach && text.at(blank) != QLatin1Char(' ')) {
                --blank;
            }
            if (blank > start && text.at(blank) == QLatin1Char(' ')) {
                cut = blank + 1;
            } else {
                while (cut > start + 1 && !startsCharacter(text, cut)) {
                    --cut;
                }
            }
            blocks.append(QStringView(text).mid(start, cut - start));
            blocks.append(QLatin1Char('\n'));
            start = cut;
        }
        const int next = line_break < 0 ? text.size() : line_break + 1;
        blocks.append(QStringView(text).mid(start, next - start));
        start = next;
    }
    return blocks;
}

int Vel_long_text_view::estimatedHeight(int width) const
{
    const QFontMetrics metrics(font());
    const int per_line = std::max(1, width / std::max(1, metrics.averageCharWidth()));
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, (block.length() - 1 + per_line - 1) / per_line);
    }
    return lines * metrics.lineSpacing() + 2 * frameWidth();
}

} // namespace Vel_widgets
