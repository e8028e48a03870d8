#include "highlevel/mainwindow/statusbar/statusbar_item_cursorinfo.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

StatusBar_item_cursorinfo::StatusBar_item_cursorinfo(QWidget* parent)
    : QWidget(parent), hintLabel(this), timeLabel(this)
{
    QFont itemFont(QStringLiteral("Segoe UI"));
    itemFont.setPixelSize(14);
    setFont(itemFont);
    hintLabel.setFont(itemFont);
    timeLabel.setFont(itemFont);
    // The pulse hints are markup (T<SUB>H</SUB>); a record's own text and
    // the time are text.
    hintLabel.setTextFormat(Qt::RichText);
    timeLabel.setTextFormat(Qt::PlainText);
    setFixedHeight(40);
    setMinimumWidth(80);
    setLayout(&layout);
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(0);
    layout.addWidget(&hintLabel, 0, Qt::AlignHCenter);
    layout.addWidget(&timeLabel, 0, Qt::AlignHCenter);
}

void StatusBar_item_cursorinfo::setHint(const WorkspacePainter::cursor_txt& record)
{
    QString line;
    if (!record.text.isEmpty()) {
        // A marker's name from a file: shown as written, never as markup.
        hintLabel.setTextFormat(Qt::PlainText);
        line = fittedText(record, width() - 1);
    } else {
        hintLabel.setTextFormat(Qt::RichText);
        const QString& primary = record.high_first ? record.t_high : record.t_low;
        const QString& secondary = record.high_first ? record.t_low : record.t_high;
        line = primary;
        const int room = width() - 1;
        // Each part is tried only while the ones before it fitted.
        for (const QString* part : {&secondary, &record.frequency, &record.duty}) {
            if (part->isEmpty())
                break;
            const QString longer = line + QStringLiteral(" | ") + *part;
            if (shownWidth(longer) > room)
                break;
            line = longer;
        }
    }
    hintLabel.setText(line);
    update();
}

QString StatusBar_item_cursorinfo::fittedText(const WorkspacePainter::cursor_txt& record, int room) const
{
    // The text is bounded already (a name from a file shows a few hundred
    // characters at most): measuring it costs what shows.
    const QFontMetrics metrics(hintLabel.font());
    if (metrics.horizontalAdvance(record.text) <= room)
        return record.text;
    const int kept = std::clamp(record.text_kept_end, 0, static_cast<int>(record.text.size()));
    const QString end = record.text.right(kept);
    QString head = metrics.elidedText(record.text.left(record.text.size() - kept), Qt::ElideRight,
                                      std::max(room - metrics.horizontalAdvance(end), 0));
    // A name between a first-strong isolate and its pop may lose the pop
    // with its end: it closes again before what follows.
    const int open = static_cast<int>(head.count(QChar(0x2068))) - static_cast<int>(head.count(QChar(0x2069)));
    if (open > 0)
        head += QString(open, QChar(0x2069));
    return head + end;
}

int StatusBar_item_cursorinfo::shownWidth(const QString& line) const
{
    // Laid out as the label lays out its rich text: the markup takes no
    // room and a subscript is set smaller.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(hintLabel.font());
    document.setHtml(line);
    return qCeil(document.idealWidth());
}

void StatusBar_item_cursorinfo::setTime(const QString& text)
{
    timeLabel.setText(text);
    update();
}
