#pragma once

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// The status bar's cursor item: what lies under the mouse pointer in the
// waveform view (one hint line) above the time at the pointer.
class StatusBar_item_cursorinfo : public QWidget
{
    Q_OBJECT

public:
    explicit StatusBar_item_cursorinfo(QWidget* parent);

    // Composes the hint line: the record's own text alone, as plain text,
    // when it has one (cut short before its kept end when it does not fit
    // the item's width), else the primary level time, then the other time,
    // the frequency and the duty cycle as long as each fits the item's
    // width; the first part that does not fit ends the line.
    void setHint(const WorkspacePainter::cursor_txt& record);
    void setTime(const QString& text);

    QString hint() const { return hintLabel.text(); }
    // The label that shows the hint line, for tests and look checks.
    const QLabel& hintLine() const { return hintLabel; }
    QString time() const { return timeLabel.text(); }

private:
    // The width the hint label gives the line on screen.
    int shownWidth(const QString& line) const;
    // The record's own text within `room` pixels, its kept end whole.
    QString fittedText(const WorkspacePainter::cursor_txt& record, int room) const;

    QVBoxLayout layout;
    QLabel hintLabel;
    QLabel timeLabel;
};
